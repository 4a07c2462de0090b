// The form behind the Smart Life (Tuya) pairing page: the four ways to add a light (cloud codes,
// typed device id and key, pasted tinytuya entries, tinytuya's devices file), the user's choice
// in each list, and the lights paired from it while the page lives, so the next light of a list
// is offered next. The Access Secret, the local key and the texts (which hold keys) stay in
// memory here and go only to the engine. Two forms are equal only when they are one object.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "app/addlight/tuya_pair_store.h"

namespace lumora::app {

// One importable list of the page with the user's choice in it.
struct TuyaEntryInput {
  QString text;  // what the entries were read from; empty for the cloud list
  QList<TuyaEntry> entries;
  std::optional<QString> chosenId;
  QString name;  // the name the chosen light gets

  // The first entry with the chosen id, or null.
  const TuyaEntry* chosen() const;
};

class TuyaPairForm : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(lumora::app::TuyaPairStore* store READ store WRITE setStore NOTIFY changed)
  // "cloud", "manual", "paste" or "file".
  Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY changed)
  Q_PROPERTY(QString accessId READ accessId WRITE setAccessId NOTIFY changed)
  Q_PROPERTY(QString accessSecret READ accessSecret WRITE setAccessSecret NOTIFY changed)
  Q_PROPERTY(bool codesFolded READ codesFolded NOTIFY changed)
  Q_PROPERTY(bool focusesAccessId READ focusesAccessId WRITE setFocusesAccessId NOTIFY changed)
  Q_PROPERTY(QString devId READ devId WRITE setDevId NOTIFY changed)
  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString pasteText READ pasteText WRITE setPasteText NOTIFY changed)
  Q_PROPERTY(bool picking READ picking WRITE setPicking NOTIFY changed)
  Q_PROPERTY(bool fileOpened READ fileOpened NOTIFY changed)
  Q_PROPERTY(bool askedCloud READ askedCloud NOTIFY changed)
  Q_PROPERTY(QStringList pairedHere READ pairedHereList NOTIFY changed)
  // Each list's entries as {name, devId, address, paired}, its chosen id ("" for none) and name.
  Q_PROPERTY(QVariantList cloudEntries READ cloudEntries NOTIFY changed)
  Q_PROPERTY(QVariantList pasteEntries READ pasteEntries NOTIFY changed)
  Q_PROPERTY(QVariantList fileEntries READ fileEntries NOTIFY changed)
  Q_PROPERTY(QString cloudChosenId READ cloudChosenId NOTIFY changed)
  Q_PROPERTY(QString pasteChosenId READ pasteChosenId NOTIFY changed)
  Q_PROPERTY(QString fileChosenId READ fileChosenId NOTIFY changed)
  Q_PROPERTY(QString cloudName READ cloudName WRITE setCloudName NOTIFY changed)
  Q_PROPERTY(QString pasteName READ pasteName WRITE setPasteName NOTIFY changed)
  Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY changed)
  // The paste list holds one entry and it is chosen: the page shows its summary.
  Q_PROPERTY(QVariantMap pasteSummary READ pasteSummary NOTIFY changed)
  Q_PROPERTY(bool pasteSummarised READ pasteSummarised NOTIFY changed)
  Q_PROPERTY(bool pasteRejected READ pasteRejected NOTIFY changed)
  Q_PROPERTY(bool fileRejected READ fileRejected NOTIFY changed)
  Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY changed)
  Q_PROPERTY(bool hasChosenEntry READ hasChosenEntry NOTIFY changed)
  Q_PROPERTY(bool chosenEntryPaired READ chosenEntryPaired NOTIFY changed)

 public:
  enum class Tab : uint8_t { cloud, manual, paste, file };
  // A chosen file larger than this gives no text.
  static constexpr qint64 kMaxFileBytes = 1048576;

  explicit TuyaPairForm(QObject* parent = nullptr);
  explicit TuyaPairForm(TuyaPairStore* store, QObject* parent = nullptr);

  TuyaPairStore* store() const { return store_; }
  // Set once, when the page makes the form; it decides the first tab.
  void setStore(TuyaPairStore* store);

  Tab tab() const { return tab_; }
  void setTab(Tab tab);
  QString tabName() const;
  void setTabName(const QString& name);
  QString accessId() const { return accessId_; }
  void setAccessId(const QString& text) { set(accessId_, text); }
  QString accessSecret() const { return accessSecret_; }
  void setAccessSecret(const QString& text) { set(accessSecret_, text); }
  bool codesFolded() const { return codesFolded_; }
  bool focusesAccessId() const { return focusesAccessId_; }
  void setFocusesAccessId(bool on) { set(focusesAccessId_, on); }
  QString devId() const { return devId_; }
  void setDevId(const QString& text) { set(devId_, text); }
  QString key() const { return key_; }
  void setKey(const QString& text) { set(key_, text); }
  QString address() const { return address_; }
  void setAddress(const QString& text) { set(address_, text); }
  QString name() const { return name_; }
  void setName(const QString& text) { set(name_, text); }
  QString pasteText() const { return paste_.text; }
  // Re-reads the entries of the new text and chooses among them.
  void setPasteText(const QString& text);
  bool picking() const { return picking_; }
  void setPicking(bool on) { set(picking_, on); }
  bool fileOpened() const { return fileOpened_; }
  bool askedCloud() const { return askedCloud_; }
  const QSet<QString>& pairedHere() const { return pairedHere_; }
  QStringList pairedHereList() const;

  const TuyaEntryInput& cloud() const { return cloud_; }
  const TuyaEntryInput& paste() const { return paste_; }
  const TuyaEntryInput& file() const { return file_; }
  QVariantList cloudEntries() const { return rows(cloud_); }
  QVariantList pasteEntries() const { return rows(paste_); }
  QVariantList fileEntries() const { return rows(file_); }
  QString cloudChosenId() const { return cloud_.chosenId.value_or(QString()); }
  QString pasteChosenId() const { return paste_.chosenId.value_or(QString()); }
  QString fileChosenId() const { return file_.chosenId.value_or(QString()); }
  QString cloudName() const { return cloud_.name; }
  void setCloudName(const QString& text) { set(cloud_.name, text); }
  QString pasteName() const { return paste_.name; }
  void setPasteName(const QString& text) { set(paste_.name, text); }
  QString fileName() const { return file_.name; }
  void setFileName(const QString& text) { set(file_.name, text); }
  QVariantMap pasteSummary() const;
  bool pasteSummarised() const { return paste_.entries.size() == 1 && paste_.chosen() != nullptr; }

  bool pasteRejected() const;
  bool fileRejected() const { return fileOpened_ && file_.entries.isEmpty(); }
  bool showsTabs() const { return store_ == nullptr || !store_->supportsCloud(); }
  // What the pair button would pair; none on the manual tab and for a light paired here.
  std::optional<TuyaEntry> chosenEntry() const;
  bool hasChosenEntry() const { return chosenEntry().has_value(); }
  bool chosenEntryPaired() const;

  // A row's choice ("cloud", "paste" or "file"); the light's own name comes with it.
  Q_INVOKABLE void choose(const QString& list, const QString& devId);
  Q_INVOKABLE void findLights();
  Q_INVOKABLE void cloudChanged();
  Q_INVOKABLE void showCodes();
  // The file chooser's answer; anything but a local file is an error and changes nothing.
  Q_INVOKABLE void open(const QUrl& chosen);
  Q_INVOKABLE void reread();
  Q_INVOKABLE void pairChosen();
  Q_INVOKABLE void pairManual();
  Q_INVOKABLE void pairAnother(bool search);

  // A list row's detail: the address, marked when the light is already paired.
  Q_INVOKABLE QString entryDetail(const QVariantMap& entry) const;
  Q_INVOKABLE static QString candidateDetail(const QVariantMap& candidate);

  // The text of a chosen file: a regular file of at most kMaxFileBytes bytes in valid UTF-8;
  // anything else (a FIFO, a device, a larger or unreadable file) gives empty text.
  static QString readChosenFile(const QString& path);

 signals:
  void changed();

 private:
  template <class T>
  void set(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
  }
  static QVariantList rows(const TuyaEntryInput& input);
  QList<TuyaEntry> entriesOf(const QString& text) const;
  void chooseInto(TuyaEntryInput& input, const QList<TuyaEntry>& entries);
  void readCloud();
  TuyaEntryInput* input(const QString& list);
  bool cloudFindRunsHere() const;

  QPointer<TuyaPairStore> store_;
  Tab tab_ = Tab::manual;
  QString accessId_, accessSecret_;
  bool codesFolded_ = false;
  TuyaEntryInput cloud_;
  bool focusesAccessId_ = false;
  QString devId_, key_, address_, name_;
  TuyaEntryInput paste_, file_;
  bool fileOpened_ = false;
  bool picking_ = false;
  QSet<QString> pairedHere_;
  std::optional<QString> pairingId_;
  bool askedCloud_ = false;
  bool awaitingFind_ = false;
};

}  // namespace lumora::app
