// The Logs pane: the selection's gestures, which reloads keep it, copying, and, drawn offscreen,
// the search's pause before it queries, Refresh at once, the empty text and the export's path to
// the stub engine with its failure alert.
#include <dlfcn.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/engine/native_lib.h"
#include "app/settings/feedback_window.h"
#include "app/settings/log_viewer.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using Gesture = LogSelection::Gesture;

namespace {

// One log entry as JSON. arg() fills every %3, so entryJson(1, "newest") has the message "newest"
// and the text "line newest". The message is not escaped, so it must hold no quote or backslash.
QByteArray entryJson(int level, const QString& message, int thread = 7) {
  return QStringLiteral(R"({"time":"2026-01-02 03:04:05.006","level":%1,"thread":%2,)"
                        R"("category":"app","subcategory":"","message":"%3",)"
                        R"("text":"line %3","file":"Lumora-1.log"})")
      .arg(level)
      .arg(thread)
      .arg(message)
      .toUtf8();
}

// The comma goes before each entry but the first; an empty list gives a total of 0 and an empty
// array.
QByteArray answerJson(const QList<QByteArray>& entries) {
  QByteArray out = "{\"total\":" + QByteArray::number(entries.size()) + ",\"entries\":[";
  for (int i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}";
}

// The engine's answer as the test sets it, and the searches it was asked for.
struct ScriptedLog {
  // Guards answer and asked, so a query may run on another thread while the test changes or reads
  // them.
  std::mutex mu;
  QByteArray answer = answerJson({});
  QStringList asked;

  // The level filter is ignored and an answer always comes, so this never plays a failing engine.
  // Each call is recorded, which lets the tests count queries.
  LogStore::Query query() {
    return [this](const QString& search, NativeLib::LogLevel) -> std::optional<QByteArray> {
      std::lock_guard lock(mu);
      asked << search;
      return answer;
    };
  }
  void set(const QByteArray& next) {
    std::lock_guard lock(mu);
    answer = next;
  }
  QStringList searches() {
    std::lock_guard lock(mu);
    return asked;
  }
};

// A QSet has no fixed order, so the ids are sorted before comparing.
QList<int> sorted(const QSet<int>& ids) {
  QList<int> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

class SettingsLogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Looks the helpers up in the library the app itself has loaded, so that answers set here are
    // the ones the app gets.
    void* library = NativeLib::shared().library();
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(library, "lumora_stub_answer"));
    args_ = reinterpret_cast<lumora_stub_telemetry_args_fn>(
        ::dlsym(library, "lumora_stub_telemetry_args"));
    QVERIFY(answer_ && args_);
  }

  // The view's root object points at the viewer, so the view is destroyed first.
  void cleanup() {
    view_.reset();
    viewer_.reset();
  }

  void theSelectionsGestures_data() {
    QTest::addColumn<QList<int>>("gestures");  // pairs: gesture, id
    QTest::addColumn<QList<int>>("expected");
    const int click = int(Gesture::click), toggle = int(Gesture::toggle),
              extend = int(Gesture::extend);
    QTest::newRow("click") << QList<int>{click, 2, click, 3} << QList<int>{3};
    // Selected after each step: 1; 1 and 3; 1, 3 and 4; 3 and 4.
    QTest::newRow("ctrl-click adds and removes")
        << QList<int>{click, 1, toggle, 3, toggle, 4, toggle, 1} << QList<int>{3, 4};
    QTest::newRow("shift-click down") << QList<int>{click, 1, extend, 3} << QList<int>{1, 2, 3};
    // The ctrl-click moves the anchor to 2, and extending replaces the selection by the range from
    // there to 0, so row 4 is dropped.
    QTest::newRow("shift-click up from a ctrl-click")
        << QList<int>{click, 4, toggle, 2, extend, 0} << QList<int>{0, 1, 2};
    // With nothing clicked before, extending acts as a plain click.
    QTest::newRow("shift-click without an anchor") << QList<int>{extend, 2} << QList<int>{2};
  }
  void theSelectionsGestures() {
    QFETCH(QList<int>, gestures);
    QFETCH(QList<int>, expected);
    LogSelection selection;
    const QList<int> order{0, 1, 2, 3, 4};
    for (int i = 0; i + 1 < gestures.size(); i += 2) {
      selection.apply(Gesture(gestures[i]), gestures[i + 1], order);
    }
    QCOMPARE(sorted(selection.ids()), expected);
  }

  void aReloadKeepsTheSelectionOnlyForTheSameList() {
    ScriptedLog log;
    log.set(answerJson({entryJson(1, "newest"), entryJson(2, "middle"), entryJson(3, "oldest")}));
    viewer_ = std::make_unique<PreferencesLogsViewController>(
        std::make_unique<LogStore>(log.query(), nullptr), PreferencesLogsViewController::Ports{});
    viewer_->refresh();
    QTRY_COMPARE(viewer_->store().entries().size(), 3);
    viewer_->select(0, Qt::NoModifier);
    // A row is expanded only while it is the single selected one; -1 means none.
    QCOMPARE(viewer_->expandedId(), 0);
    viewer_->select(2, Qt::ControlModifier);
    QCOMPARE(viewer_->expandedId(), -1);
    // Two rows: both full texts, newest first; or their messages.
    viewer_->copy(false);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("line newest\nline oldest"));
    viewer_->copy(true);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("newest\noldest"));
    // Created after the first load, so it counts reloads only. An unchanged reload publishes too,
    // and waiting for it proves that the selection survived a finished reload and not one still
    // pending.
    QSignalSpy published(viewer_.get(), &PreferencesLogsViewController::published);
    viewer_->refresh();
    QTRY_COMPARE(published.size(), 1);
    QCOMPARE(viewer_->selectionCount(), 2);
    // One changed field anywhere empties it.
    log.set(answerJson({entryJson(1, "newest"), entryJson(2, "middle"), entryJson(3, "oldest", 8)}));
    // Only the thread of the last entry differs, 8 in place of 7; the messages and the count are
    // the same.
    viewer_->refresh();
    QTRY_COMPARE(published.size(), 2);
    QCOMPARE(viewer_->selectionCount(), 0);
    QCOMPARE(viewer_->detailLine(2), QString("Thread 8 \u00b7 Lumora-1.log"));
    log.set(answerJson({entryJson(1, "no thread", 0)}));
    viewer_->refresh();
    QTRY_COMPARE(published.size(), 3);
    // Thread 0 leaves out the thread part and its dot.
    QCOMPARE(viewer_->detailLine(0), QString("Lumora-1.log"));
  }

  void oneSelectedRowExpandsAndEachRowSpeaksItsLine() {
    ScriptedLog log;
    log.set(answerJson({entryJson(3, "newest"), entryJson(0, "oldest", 0)}));
    show(log);
    QTRY_COMPARE(logRows().size(), 2);
    const QList<QQuickItem*> rows = logRows();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(rows[0]);
    QVERIFY(first != nullptr);
    QCOMPARE(first->role(), QAccessible::ListItem);
    // Level, category and message; the empty subcategory leaves no gap. Level 3 is spoken as ERR.
    QCOMPARE(first->text(QAccessible::Name), QString("ERR app newest"));
    QVERIFY(!FindItem(rows[0], "logMessage")->isVisible());
    viewer_->select(1, Qt::NoModifier);
    QTRY_VERIFY(FindItem(rows[1], "logMessage")->isVisible());
    QCOMPARE(FindItem(rows[1], "logDetail")->property("text").toString(), QString("Lumora-1.log"));
    QVERIFY(!FindItem(rows[0], "logMessage")->isVisible());
    // Shift extends from row 1 to row 0; with two selected neither is expanded.
    viewer_->select(0, Qt::ShiftModifier);
    QTRY_VERIFY(!FindItem(rows[1], "logMessage")->isVisible());
    QVERIFY(!FindItem(rows[0], "logMessage")->isVisible());
  }

  void typingQueriesOnceAfterAPauseAndRefreshAtOnce() {
    ScriptedLog log;
    show(log);
    QTRY_COMPARE(log.searches(), QStringList{""});  // coming on screen
    QTRY_COMPARE(item("emptyText")->property("text").toString(), QString("No log entries"));
    QQuickItem* search = item("searchLogs");
    search->forceActiveFocus();
    QElapsedTimer sinceLastKey;
    for (char c : {'a', 'b', 'c'}) {
      QTest::keyClick(view_.get(), c);
      // Restarted at each key, so it ends up measuring from the c.
      sinceLastKey.start();
    }
    // No query for a or ab: each key starts the pause again.
    QTRY_COMPARE(log.searches(), (QStringList{"", "abc"}));
    // A lower bound only, since a slow machine may take longer. An earlier query would mean that
    // the pause was cut short.
    QVERIFY2(sinceLastKey.elapsed() >= 240, qPrintable(QString::number(sinceLastKey.elapsed())));
    QTRY_COMPARE(item("emptyText")->property("text").toString(), QString("No matching entries"));
    // Refresh during the pause queries at once and the paused one never runs.
    QTest::keyClick(view_.get(), 'd');
    QMetaObject::invokeMethod(item("Refresh"), "clicked");
    QTRY_COMPARE(log.searches(), (QStringList{"", "abc", "abcd"}));
    // Gives a pause still running the time to end and show up as a fourth query.
    QTest::qWait(400);
    QCOMPARE(log.searches(), (QStringList{"", "abc", "abcd"}));
  }

  void theExportPassesThePlainPathAndAFailureSaysSo_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("alert");
    QTest::newRow("written") << "1" << false;
    QTest::newRow("failed") << "0" << true;
  }
  void theExportPassesThePlainPathAndAFailureSaysSo() {
    QFETCH(QString, answer);
    QFETCH(bool, alert);
    // The stub's answer is set before the export starts; 1 stands for success and 0 for failure.
    answer_("lm_logs_export", answer.toUtf8().constData());
    ScriptedLog log;
    show(log, PreferencesLogsViewController::create(nullptr));
    QSignalSpy finished(viewer_.get(), &PreferencesLogsViewController::exportFinished);
    // The space and the umlauts would be percent-encoded in a URL, so a path passed on undecoded
    // would differ from this one.
    const QString path = QStringLiteral("/tmp/Lumora logs/Protokoll für Jürgen.zip");
    viewer_->exportTo(QUrl::fromLocalFile(path));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), !alert);
    // Index 0 is the first argument of the call. The buffer is the caller's to free, so it is
    // copied first.
    char* raw = args_("lm_logs_export", 0);
    QVERIFY(raw != nullptr);
    const QString got = QString::fromUtf8(raw);
    ::free(raw);
    QCOMPARE(got, path);
    // The alert is a popup: an object of the pane, not an item of the scene.
    QObject* failed = view_->rootObject()->findChild<QObject*>("exportFailed");
    QVERIFY(failed != nullptr);
    QTRY_COMPARE(failed->property("visible").toBool(), alert);
    QCOMPARE(failed->property("title").toString(), QString("Couldn't export the logs."));
  }

  void sendFeedbackOpensTheFeedbackWindowWithLogsTicked() {
    viewer_.reset(PreferencesLogsViewController::create(nullptr));
    // The stub binds the feedback functions and this app has the window.
    QVERIFY(viewer_->canSendFeedback());
    viewer_->sendFeedback();
    // The form and the window are reached through the app's own window class, so the shared
    // controller is cast to it.
    auto* feedback = dynamic_cast<FeedbackWindow*>(&FeedbackWindowController::shared());
    QVERIFY(feedback != nullptr && feedback->form() != nullptr);
    QVERIFY(feedback->form()->includeLogs());
    feedback->window()->close();
    // The window may go only after close() has returned, so wait for that before the test ends.
    QTRY_VERIFY(feedback->window() == nullptr);
  }

 private:
  // Takes ownership of a viewer passed in; without one it builds a viewer over the scripted log.
  // Drawing the pane is what starts the first query.
  void show(ScriptedLog& log, PreferencesLogsViewController* viewer = nullptr) {
    viewer_.reset(viewer != nullptr
                      ? viewer
                      : new PreferencesLogsViewController(
                            std::make_unique<LogStore>(log.query(), nullptr),
                            PreferencesLogsViewController::Ports{}));
    view_ = std::make_unique<QQuickView>();
    view_->resize(600, 420);
    QVERIFY(lumora::testing::ShowView(*view_,
                                      QUrl("qrc:/qt-project.org/imports/Lumora/Settings/LogsView.qml"),
                                      {{"viewer", QVariant::fromValue<QObject*>(viewer_.get())}}));
  }
  // The list's rows, top first.
  QList<QQuickItem*> logRows() const {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(view_->contentItem(), all);
    QList<QQuickItem*> rows;
    for (QQuickItem* i : all) {
      if (i->objectName() == "logRow") rows << i;
    }
    // The order in which a scene holds its items need not be the order on screen, so sort by
    // position.
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return rows;
  }
  QQuickItem* item(const char* name) const {
    return FindItem(view_->contentItem(), QString::fromLatin1(name));
  }

  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_telemetry_args_fn args_ = nullptr;
  std::unique_ptr<PreferencesLogsViewController> viewer_;
  std::unique_ptr<QQuickView> view_;
};

int main(int argc, char** argv) {
  // Set before the first NativeLib::shared(), so that the stub is loaded.
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QGuiApplication app(argc, argv);
  SettingsLogsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_logs_test.moc"
