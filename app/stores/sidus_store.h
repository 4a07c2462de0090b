// The amaran vendor-cloud account ("Sidus Link") as the app shows it: signed in or not, the
// account's e-mail, the engine's last error and result, the imported lights, and a busy mark a
// caller sets before it starts a sign-in or refresh, which the engine's status notification
// clears. One shared store. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct ImportedLight {
  int32_t icon = 0;
  QString name;
  friend bool operator==(const ImportedLight&, const ImportedLight&) = default;

  // The engine's list: one "icon<TAB>name" line per light; a line that does not start with a
  // number of 0 or more and a tab is a name alone (icon 0). Never fails.
  static QList<ImportedLight> parse(QStringView text);
};

class SidusStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SidusStore)
  QML_UNCREATABLE("the app owns the vendor-cloud store")
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
  Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY changed)
  // Each {icon, name}, in the engine's order.
  Q_PROPERTY(QVariantList importedLights READ importedLightRows NOTIFY changed)
  Q_PROPERTY(int importedCount READ importedCount NOTIFY changed)
  Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)

 public:
  static SidusStore& shared();
  // Reads the engine once, then follows its status notifications.
  explicit SidusStore(const NativeLib& lib, QObject* parent = nullptr);
  ~SidusStore() override;

  bool isSignedIn() const { return account_.signedIn; }
  QString email() const { return account_.email; }
  QString lastError() const { return account_.lastError; }
  QString resultMessage() const { return account_.lastMessage; }
  const QList<ImportedLight>& importedLights() const { return lights_; }
  QVariantList importedLightRows() const;
  int importedCount() const { return static_cast<int>(lights_.size()); }
  bool busy() const { return busy_; }
  void setBusy(bool busy);

  // Sign-in and refresh mark the store busy; without the engine they do nothing, since no
  // notification would clear the mark.
  Q_INVOKABLE void signIn(const QString& email, const QString& password, int region);
  Q_INVOKABLE void refresh();
  void refreshFromNative();

  // The engine's notification, on any engine thread: only queues the refresh.
  static void nativeStatusCallback();

 signals:
  void changed();

 private:
  const NativeLib& lib_;
  NativeLib::SidusAccount account_;
  QList<ImportedLight> lights_;
  bool busy_ = false;
};

}  // namespace lumora::app
