/*
 * Puts a log list on screen and acts on the rows chosen in it. Each list the store publishes
 * passes through entriesArrived(), which settles the selection before QML hears of the new list.
 * Clicks become gestures on LogSelection, whose ids then decide what is expanded, counted and
 * copied. The engine and the feedback window are reached through the functions in Ports, which
 * create() fills in. The constructor starts no query itself; refresh() does.
 */
#include "app/settings/log_viewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

#include "app/engine/native_lib.h"
#include "app/settings/settings_section.h"
#include "app/stores/app_windows.h"
#include "app/stores/feedback_store.h"

namespace lumora::app {
namespace {

// Evaluated for its side effect of registering the pane; the constructor mentions it so that it
// counts as used.
const bool registered = [] {
  registeredSettingsPanes().insert(SettingsSection::logs);
  return true;
}();

}  // namespace

// Click and toggle move the anchor, while extend leaves it, so repeated Shift-clicks pivot on the
// same row. With the order 5, 4, 3, 2, a click on 4 and a Shift-click on 2 select 4, 3 and 2; a
// further Shift-click on 5 replaces that with 5 and 4.
void LogSelection::apply(Gesture gesture, int id, const QList<int>& order) {
  switch (gesture) {
    case Gesture::click:
      ids_ = {id};
      anchor_ = id;
      return;
    case Gesture::toggle:
      // remove() returns false for an id that was not selected, which is then added. Either way
      // the row becomes the anchor, even when it was just deselected.
      if (!ids_.remove(id)) ids_.insert(id);
      anchor_ = id;
      return;
    case Gesture::extend: {
      const qsizetype from = order.indexOf(anchor_);
      const qsizetype to = order.indexOf(id);
      // An anchor that is not in the list, such as -1 after clear(), gives no range, so the
      // gesture acts as a plain click and sets a new anchor.
      if (from < 0 || to < 0) {
        apply(Gesture::click, id, order);
        return;
      }
      ids_.clear();
      for (qsizetype i = std::min(from, to); i <= std::max(from, to); ++i) ids_.insert(order[i]);
      return;
    }
  }
}

void LogSelection::clear() {
  ids_.clear();
  anchor_ = -1;
}

PreferencesLogsViewController::PreferencesLogsViewController(std::unique_ptr<LogStore> store,
                                                             Ports ports, QObject* parent)
    : QObject(parent), store_(std::move(store)), ports_(std::move(ports)) {
  (void)registered;
  connect(store_.get(), &LogStore::searchChanged, this, &PreferencesLogsViewController::searchChanged);
  connect(store_.get(), &LogStore::minLevelChanged, this,
          &PreferencesLogsViewController::minLevelChanged);
  // Not forwarded directly like the two signals above, because the selection has to be settled
  // first.
  connect(store_.get(), &LogStore::published, this, [this] { entriesArrived(); });
}

PreferencesLogsViewController* PreferencesLogsViewController::create(QObject* parent) {
  const NativeLib& lib = FeedbackStore::shared().lib();
  const auto& t = lib.table();
  Ports ports;
  ports.exportLogs = [](const QString& path) { return NativeLib::exportLogs(path) == 1; };
  // Needs the window, the loaded library and all three entry points. It is worked out once, which
  // suits the CONSTANT property canSendFeedback.
  ports.feedbackAvailable = FeedbackWindowController::shared().hasWindow() && lib.isLoaded() &&
                            t.lm_feedback_send != nullptr && t.lm_feedback_state != nullptr &&
                            t.lm_feedback_email_valid != nullptr;
  ports.openFeedback = [] { FeedbackWindowController::shared().present(true); };
  return new PreferencesLogsViewController(std::make_unique<LogStore>(), std::move(ports), parent);
}

QAbstractItemModel* PreferencesLogsViewController::entries() const {
  return qobject_cast<QAbstractItemModel*>(store_->entryModel());
}

QString PreferencesLogsViewController::emptyOverlay() const {
  return store_->isLoaded() && store_->entries().isEmpty() ? store_->emptyText() : QString();
}

int PreferencesLogsViewController::expandedId() const {
  // A QSet has no order, so begin() identifies the entry only because there is exactly one.
  return selection_.ids().size() == 1 ? *selection_.ids().begin() : -1;
}

void PreferencesLogsViewController::entriesArrived() {
  // The same list again keeps the selection; any difference drops it.
  if (store_->entries() != shown_) {
    // Remembered for comparison with the next published list.
    shown_ = store_->entries();
    if (!selection_.ids().isEmpty()) {
      selection_.clear();
      emit selectionChanged();
    }
  }
  emit published();
}

void PreferencesLogsViewController::refresh() { store_->query(); }

void PreferencesLogsViewController::select(int id, int modifiers) {
  QList<int> order;
  for (const LogEntry& e : store_->entries()) order << e.id;
  // Ignores an id that is no longer listed, so the selection can't gain an entry that copy() would
  // not find.
  if (!order.contains(id)) return;
  // Shift wins when both modifiers are held.
  const auto gesture = (modifiers & Qt::ShiftModifier) != 0     ? LogSelection::Gesture::extend
                       : (modifiers & Qt::ControlModifier) != 0 ? LogSelection::Gesture::toggle
                                                                : LogSelection::Gesture::click;
  selection_.apply(gesture, id, order);
  emit selectionChanged();
}

void PreferencesLogsViewController::selectForMenu(int id) {
  // A row already inside the selection leaves it whole, so a menu opened on one of three selected
  // rows acts on all three.
  if (!selection_.contains(id)) select(id, Qt::NoModifier);
}

void PreferencesLogsViewController::copy(bool messagesOnly) const {
  QGuiApplication::clipboard()->setText(
      LogEntry::clipboardText(store_->entries(selection_.ids()), messagesOnly));
}

// Null when the id is not listed. Use the pointer at once and don't keep it, since the list may be
// replaced; the callers here copy the strings out straight away.
const LogEntry* PreferencesLogsViewController::entry(int id) const {
  for (const LogEntry& e : store_->entries()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

QString PreferencesLogsViewController::message(int id) const {
  const LogEntry* e = entry(id);
  return e != nullptr ? e->message : QString();
}

QString PreferencesLogsViewController::detailLine(int id) const {
  const LogEntry* e = entry(id);
  if (e == nullptr) return {};
  // The file name is inserted last, so a "%1" inside it is not taken for a placeholder.
  if (e->thread >= 1) return QStringLiteral("Thread %1 \u00b7 %2").arg(e->thread).arg(e->file);
  return e->file;
}

void PreferencesLogsViewController::exportTo(const QUrl& file) {
  // Any other URL starts nothing and emits no exportFinished.
  if (!file.isLocalFile()) return;
  const QString path = file.toLocalFile();
  // A copy, so that the worker never reads a member of this object, which may be destroyed while
  // the file is being written.
  const auto write = ports_.exportLogs;
  QPointer<PreferencesLogsViewController> self(this);
  QThreadPool::globalInstance()->start([write, path, self] {
    const bool ok = write && write(path);
    // Posted to the application object because the pane may be gone by now. The pointer is tested
    // on the main thread just before emitting, and a missing export function reports false.
    QMetaObject::invokeMethod(
        qApp, [self, ok] { if (self != nullptr) emit self->exportFinished(ok); },
        Qt::QueuedConnection);
  });
}

void PreferencesLogsViewController::sendFeedback() const {
  if (ports_.feedbackAvailable && ports_.openFeedback) ports_.openFeedback();
}

}  // namespace lumora::app
