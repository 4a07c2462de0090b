// The log store over a scripted engine answer: decoding, the texts the viewer shows, and which
// of several queries gets to publish.
#include "app/stores/log_store.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace lumora::app;
using Level = NativeLib::LogLevel;

namespace {

// The level fills %1 first, then subcategory and message go into %2 and %3 in a single call, so a
// percent sign in one can't be taken for the other's place. Both are inserted unescaped and so
// must hold no quotes, backslashes or line breaks.
QByteArray entryJson(int level, const QString& message, const QString& subcategory = "") {
  return QStringLiteral(R"({"time":"2026-01-02 03:04:05.006","level":%1,"thread":7,)"
                        R"("category":"app","subcategory":"%2","message":"%3",)"
                        R"("text":"line %3","file":"Lumora-1.log"})")
      .arg(level)
      .arg(subcategory, message)
      .toUtf8();
}

// The total is independent of the number of entries, which lets a test claim 5000 matches while
// listing 120.
QByteArray answerJson(int total, const QList<QByteArray>& entries) {
  QByteArray out = "{\"total\":" + QByteArray::number(total) + ",\"entries\":[";
  for (int i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "]}";
}

// Answers with the search text as the one entry's message and counts the questions.
struct Engine {
  // The store calls the query on a worker thread, so the counter is atomic. It is shared so that a
  // query keeps it alive even after its Engine is gone, as with a temporary Engine().
  std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
  LogStore::Query query() const {
    return [asked = asked](const QString& search, Level level) -> std::optional<QByteArray> {
      ++*asked;
      return answerJson(1, {entryJson(static_cast<int>(level), search)});
    };
  }
};

// Gives the same bytes whatever the search and level are.
LogStore::Query fixed(QByteArray answer) {
  return [answer](const QString&, Level) -> std::optional<QByteArray> { return answer; };
}

}  // namespace

// Loads finish through the event loop, so the tests create the spy before the query and wait on
// published before reading the list.
class LogStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // capNote formats its numbers with the default locale; fixing it makes the expected "5,000" hold
  // on any machine.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void capNoteTellsWhenTheListIsCapped_data() {
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("note");  // empty: absent
    QTest::newRow("capped") << 120 << 5000 << "Showing the newest 120 of 5,000 entries.";
    QTest::newRow("all shown") << 3 << 3 << "";
  }
  void capNoteTellsWhenTheListIsCapped() {
    QFETCH(int, shown);
    QFETCH(int, total);
    QFETCH(QString, note);
    QList<QByteArray> entries;
    for (int i = 0; i < shown; ++i) entries << entryJson(1, "m");
    LogStore store(fixed(answerJson(total, entries)), nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.query();
    QVERIFY(published.wait(5000));
    QCOMPARE(store.entries().size(), shown);
    // Ids count from zero, so the last of 120 entries has id 119.
    QCOMPARE(store.entries().last().id, shown - 1);
    QCOMPARE(store.capNote().has_value(), !note.isEmpty());
    QCOMPARE(store.capNoteText(), note);
  }

  // Each row stops decode at a different check: an unknown level, a missing field, a parse error
  // and a total of the wrong type. In "level 7" the first entry is readable, which shows that it
  // is dropped along with the second.
  void undecodableAnswersPublishAnEmptyList_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("level 7") << answerJson(2, {entryJson(1, "ok"), entryJson(7, "odd")});
    QTest::newRow("missing key") << QByteArray(R"({"total":1,"entries":[{"time":"t"}]})");
    QTest::newRow("not json") << QByteArray("{");
    QTest::newRow("total text") << QByteArray(R"({"total":"1","entries":[]})");
  }
  void undecodableAnswersPublishAnEmptyList() {
    QFETCH(QByteArray, answer);
    LogStore store(fixed(answer), nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.query();
    QVERIFY(published.wait(5000));
    // A failed decode still counts as loaded, so the viewer can tell an empty result from one that
    // hasn't arrived.
    QVERIFY(store.isLoaded());
    QVERIFY(store.entries().isEmpty());
    QCOMPARE(store.total(), 0);
  }

  void noEngineAnswerIsAnEmptyList() {
    LogStore store([](const QString&, Level) { return std::optional<QByteArray>(); }, nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.query();
    QVERIFY(published.wait(5000));
    QVERIFY(store.entries().isEmpty());
    QCOMPARE(store.emptyText(), QString("No log entries"));
  }

  void emptyTextSaysWhetherAFilterIsOn_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("no filter") << "" << 0 << "No log entries";
    QTest::newRow("level") << "" << 1 << "No matching entries";
    QTest::newRow("search") << "hue" << 0 << "No matching entries";
  }
  // emptyText depends on the current search and level alone, so nothing has to be waited for.
  // Level 0 is the default, and setting it again changes nothing.
  void emptyTextSaysWhetherAFilterIsOn() {
    QFETCH(QString, search);
    QFETCH(int, level);
    QFETCH(QString, text);
    LogStore store(Engine().query(), nullptr);
    store.setSearch(search);
    store.setMinLevelNumber(level);
    QCOMPARE(store.emptyText(), text);
  }

  // Both level changes load at once. The second raises the ticket before the first can report
  // back, so the warning answer is dropped even if it arrives last.
  void onlyTheNewestOfTwoQueriesPublishes() {
    Engine engine;
    LogStore store(engine.query(), nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.setMinLevel(Level::warning);
    store.setMinLevel(Level::error);
    QVERIFY(published.wait(5000));
    // Leaves the older load time to finish, so that a second publish would be counted below.
    QTest::qWait(50);
    QCOMPARE(published.size(), 1);
    QCOMPARE(store.entries().at(0).level, Level::error);
  }

  // Debug is the level a store starts with, so the setter returns before it reaches query().
  void theSameLevelAgainAsksNothing() {
    Engine engine;
    LogStore store(engine.query(), nullptr);
    store.setMinLevel(Level::debug);
    QTest::qWait(50);
    QCOMPARE(engine.asked->load(), 0);
  }

  void quickTypingAsksOnceAfterTheLastKey() {
    Engine engine;
    LogStore store(engine.query(), nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.setSearch("h");
    store.setSearch("hu");
    store.setSearch("hue");
    // No key has led to a question yet: each one restarted the 250 ms timer, and the timer can't
    // fire until the event loop runs in wait().
    QCOMPARE(engine.asked->load(), 0);
    QVERIFY(published.wait(5000));
    QCOMPARE(engine.asked->load(), 1);
    QCOMPARE(store.entries().at(0).message, QString("hue"));
  }

  void tagAndFirstLine_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("subcategory");
    QTest::addColumn<QString>("tag");
    QTest::newRow("category alone") << "ble"
                                    << ""
                                    << "ble";
    QTest::newRow("both") << "ble"
                          << "scan" << QString("ble \u203A scan");
    QTest::newRow("subcategory alone") << ""
                                       << "scan"
                                       << "scan";
    QTest::newRow("neither") << ""
                             << ""
                             << "";
  }
  void tagAndFirstLine() {
    QFETCH(QString, category);
    QFETCH(QString, subcategory);
    QFETCH(QString, tag);
    LogEntry e;
    e.category = category;
    e.subcategory = subcategory;
    // Set directly on the entry, since entryJson can't carry a line break.
    e.message = "first\nsecond";
    QCOMPARE(e.tag(), tag);
    QCOMPARE(e.firstLine(), QString("first"));
  }

  void selectionAndClipboardText() {
    LogStore store(fixed(answerJson(3, {entryJson(1, "a"), entryJson(1, "b"), entryJson(1, "c")})),
                   nullptr);
    QSignalSpy published(&store, &LogStore::published);
    store.query();
    QVERIFY(published.wait(5000));
    // The ids are out of order and 9 matches nothing; the result is still "a" then "c", in list
    // order.
    const QList<LogEntry> picked = store.entries(QSet<int>{2, 0, 9});
    QCOMPARE(picked.size(), 2);
    QCOMPARE(LogEntry::clipboardText(picked, true), QString("a\nc"));
    QCOMPARE(LogEntry::clipboardText(picked, false), QString("line a\nline c"));
  }

  // The pattern demands eight and six digits, so a month or an hour without its leading zero would
  // fail.
  void exportFileNamePadsEveryField() {
    const QString name = LogStore::exportFileName();
    QVERIFY2(QRegularExpression(R"(^Lumora-logs-\d{8}-\d{6}\.zip$)").match(name).hasMatch(),
             qPrintable(name));
  }
};

// No window system is needed, but the core application it creates supplies the event loop that the
// timer and the future watchers depend on.
QTEST_GUILESS_MAIN(LogStoreTest)
#include "log_store_test.moc"
