// The Logs pane: the engine's application log through a fresh LogStore for each pane, a
// selection of entry ids (click, Ctrl-click, Shift-click), copying, export to a ZIP and the way
// to the feedback window. The selection is dropped whenever the listed entries change, since an
// id is only a position in the latest answer.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/stores/log_store.h"

namespace lumora::app {

// The ids of selected entries over the list's order; the anchor is where a Shift-click range
// starts.
class LogSelection {
 public:
  enum class Gesture { click, toggle, extend };
  // `order` is the list's ids, top to bottom.
  void apply(Gesture gesture, int id, const QList<int>& order);
  void clear();
  const QSet<int>& ids() const { return ids_; }
  bool contains(int id) const { return ids_.contains(id); }

 private:
  QSet<int> ids_;
  int anchor_ = -1;
};

class PreferencesLogsViewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the settings window builds the Logs pane")
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(int minLevel READ minLevel WRITE setMinLevel NOTIFY minLevelChanged)
  Q_PROPERTY(QAbstractItemModel* entries READ entries CONSTANT)
  Q_PROPERTY(QString capNote READ capNote NOTIFY published)
  // The overlay's text once loaded with nothing listed; empty otherwise.
  Q_PROPERTY(QString emptyOverlay READ emptyOverlay NOTIFY published)
  Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
  // The one selected entry, which its row shows expanded; -1 otherwise.
  Q_PROPERTY(int expandedId READ expandedId NOTIFY selectionChanged)
  Q_PROPERTY(bool canSendFeedback READ canSendFeedback CONSTANT)

 public:
  struct Ports {
    // Writes the log folder's ZIP to a file-system path; true on success. Runs off the main
    // thread.
    std::function<bool(const QString&)> exportLogs;
    bool feedbackAvailable = false;
    std::function<void()> openFeedback;
  };

  PreferencesLogsViewController(std::unique_ptr<LogStore> store, Ports ports,
                                QObject* parent = nullptr);
  // Over the engine and the feedback window of this app.
  static PreferencesLogsViewController* create(QObject* parent);

  LogStore& store() { return *store_; }
  QString search() const { return store_->search(); }
  void setSearch(const QString& text) { store_->setSearch(text); }
  int minLevel() const { return store_->minLevelNumber(); }
  void setMinLevel(int level) { store_->setMinLevelNumber(level); }
  QAbstractItemModel* entries() const;
  QString capNote() const { return store_->capNoteText(); }
  QString emptyOverlay() const;
  Q_INVOKABLE bool isSelected(int id) const { return selection_.contains(id); }
  int selectionCount() const { return int(selection_.ids().size()); }
  int expandedId() const;
  const LogSelection& selection() const { return selection_; }
  bool canSendFeedback() const { return ports_.feedbackAvailable; }
  // Named by the time the save panel opens.
  Q_INVOKABLE QString exportFileName() const { return LogStore::exportFileName(); }

  // The pane came on screen, or Refresh: a query at once.
  Q_INVOKABLE void refresh();
  // A click on a row: Qt.ShiftModifier extends from the anchor, Qt.ControlModifier toggles.
  Q_INVOKABLE void select(int id, int modifiers);
  // A right-click: an unselected row becomes the selection, so the menu acts on what it shows.
  Q_INVOKABLE void selectForMenu(int id);
  // The selected entries' texts (or messages), newest first, on the clipboard.
  Q_INVOKABLE void copy(bool messagesOnly) const;
  Q_INVOKABLE QString message(int id) const;
  // "Thread N · file", or the file alone for thread 0.
  Q_INVOKABLE QString detailLine(int id) const;
  // Starts the export off the main thread; exportFinished reports back on it.
  Q_INVOKABLE void exportTo(const QUrl& file);
  Q_INVOKABLE void sendFeedback() const;

 signals:
  void searchChanged();
  void minLevelChanged();
  void published();
  void selectionChanged();
  void exportFinished(bool ok);

 private:
  void entriesArrived();
  const LogEntry* entry(int id) const;

  std::unique_ptr<LogStore> store_;
  Ports ports_;
  LogSelection selection_;
  QList<LogEntry> shown_;
};

}  // namespace lumora::app
