// The telemetry, error-report and feedback wrappers of the binder against the stub engine.
#include <sys/syscall.h>
#include <unistd.h>

#include <QtTest>
#include <memory>
#include <thread>

#include "app/engine/native_lib.h"
#include "testing/app_engine/stub_telemetry.h"

using namespace lumora::app;
using lumora::testing::StubTelemetry;
using Clock = std::chrono::system_clock;

namespace {

// Milliseconds count from 1970 and may be negative, which lets a row place a time before the
// epoch.
Clock::time_point at(int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); }

}  // namespace

class NativeLibTelemetryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // One binder serves most tests. The stub is built from its library handle, so the load is
    // checked first; a failure here makes Qt Test skip the tests.
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<StubTelemetry>(lib_->library());
  }
  // Qt Test runs this before every test and every data row, so counts, recorded arguments and
  // scripted answers from one row do not reach the next.
  void init() { stub_->reset(); }

  // With no library open, a wrapper has no function to call: it must return quietly, answer false,
  // or hand back an entry that tests as false.
  void withoutAnEngineNothingIsCalledAndNothingOffered() {
    NativeLib none({"/nonexistent/libLumora.Native.so"});
    QVERIFY(!none.isLoaded());
    none.orvexConfigure(3, "en", "os", "model", "model", "X64");
    none.sentryInit("");
    none.feedbackSend("a@b.c", "hi", "");
    QVERIFY(!none.feedbackEmailValid("a@b.c"));
    QVERIFY(!none.sentryCaptureCrashEntry());
    QVERIFY(!none.sentryCrashWasReportedEntry());
  }

  // Here the binder does load, so a check of isLoaded() alone would not protect these calls. Each
  // optional function needs a check of its own.
  void anEngineWithoutTheFamiliesOffersNeitherEntry() {
    NativeLib required({LUMORA_STUB_ENGINE_REQUIRED});
    QVERIFY(required.isLoaded());
    required.orvexConfigure(3, "en", "os", "model", "model", "X64");
    required.feedbackSend("a@b.c", "hi", "");
    QVERIFY(!required.feedbackEmailValid("a@b.c"));
    QVERIFY(!required.sentryCaptureCrashEntry());
    QVERIFY(!required.sentryCrashWasReportedEntry());
  }

  void configurePassesTheSixValuesInOrder() {
    lib_->orvexConfigure(3, "de", "Debian GNU/Linux 12; kernel 6.1.0", "LENOVO 20XW", "LENOVO 20XW",
                         "X64");
    QCOMPARE(stub_->count("lm_orvex_configure"), 1);
    QCOMPARE(*stub_->args("lm_orvex_configure"),
             (QStringList{"3", "de", "Debian GNU/Linux 12; kernel 6.1.0", "LENOVO 20XW",
                          "LENOVO 20XW", "X64"}));
  }

  // A null QString still takes its place as an argument and arrives as an empty text, and
  // non-ASCII text arrives unchanged.
  void emptyTextsGoInAsEmptyStrings() {
    lib_->sentryInit(QString());
    lib_->feedbackSend("a@b.c", "Größe ✓", QString());
    QCOMPARE(*stub_->args("lm_sentry_init"), QStringList{""});
    QCOMPARE(*stub_->args("lm_feedback_send"), (QStringList{"a@b.c", "Größe ✓", ""}));
  }

  // Any non-zero answer counts as valid, so 7 gives true. The crash-report question further down
  // is stricter.
  void emailValidityIsTheEnginesAnswer_data() {
    QTest::addColumn<QString>("answer");  // empty: not scripted, the stub answers 0
    QTest::addColumn<bool>("valid");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("other non-zero") << "7" << true;
    QTest::newRow("unscripted") << "" << false;
  }
  void emailValidityIsTheEnginesAnswer() {
    QFETCH(QString, answer);
    QFETCH(bool, valid);
    if (!answer.isEmpty()) stub_->answer("lm_feedback_email_valid", answer.toUtf8().constData());
    QCOMPARE(lib_->feedbackEmailValid("someone@example.org"), valid);
    QCOMPARE(*stub_->args("lm_feedback_email_valid"), QStringList{"someone@example.org"});
  }

  // A returned id is engine memory that must be freed once after it is copied; a null answer
  // leaves nothing to free.
  void captureReturnsTheEventIdAndReleasesIt_data() {
    QTest::addColumn<QString>("answer");  // empty: the engine answers null
    QTest::newRow("event id") << "0123456789abcdef0123456789abcdef";
    QTest::newRow("null") << "";
  }
  void captureReturnsTheEventIdAndReleasesIt() {
    QFETCH(QString, answer);
    if (!answer.isEmpty()) stub_->answer("lm_sentry_capture_crash", answer.toUtf8().constData());
    const auto capture = lib_->sentryCaptureCrashEntry();
    QVERIFY(capture);
    // Counting from here leaves only the frees made by the capture itself in the difference below.
    const int freedBefore = stub_->count("lm_string_free");
    QCOMPARE((*capture)("title", "reason", "detail\nline"), answer);
    QCOMPARE(*stub_->args("lm_sentry_capture_crash"),
             (QStringList{"title", "reason", "detail\nline"}));
    QCOMPARE(stub_->count("lm_string_free") - freedBefore, answer.isEmpty() ? 0 : 1);
  }

  // The engine takes whole seconds, so the begin is rounded down and the end up. 10200 ms to 10700
  // ms becomes 10 to 11; rounding both down would leave an empty window, 10 to 10.
  void theCrashWindowNeverShrinks_data() {
    QTest::addColumn<int64_t>("beginMs");
    QTest::addColumn<int64_t>("endMs");
    QTest::addColumn<QStringList>("passed");
    QTest::newRow("10.2 to 10.7") << int64_t{10200} << int64_t{10700}
                                  << QStringList{"42", "10", "11"};
    QTest::newRow("whole seconds")
        << int64_t{10000} << int64_t{12000} << QStringList{"42", "10", "12"};
    // Rounding goes by floor and ceiling, not towards zero: -1500 ms becomes -2, where truncation
    // would give -1 and cut off the first half second. -200 ms rounds up to 0.
    QTest::newRow("before 1970") << int64_t{-1500} << int64_t{-200} << QStringList{"42", "-2", "0"};
  }
  void theCrashWindowNeverShrinks() {
    QFETCH(int64_t, beginMs);
    QFETCH(int64_t, endMs);
    QFETCH(QStringList, passed);
    const auto reported = lib_->sentryCrashWasReportedEntry();
    QVERIFY(reported);
    (*reported)(42, at(beginMs), at(endMs));
    QCOMPARE(*stub_->args("lm_sentry_crash_was_reported"), passed);
  }

  // Only exactly 1 means reported. An answer such as 2 or -1 must not pass as a yes.
  void reportedOnlyWhenTheEngineAnswersOne_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("reported");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("-1") << "-1" << false;
  }
  void reportedOnlyWhenTheEngineAnswersOne() {
    QFETCH(QString, answer);
    QFETCH(bool, reported);
    stub_->answer("lm_sentry_crash_was_reported", answer.toUtf8().constData());
    QCOMPARE((*lib_->sentryCrashWasReportedEntry())(1, at(0), at(1000)), reported);
  }

  // The entries are fetched on the main thread and then run on a worker, which shows that they
  // need no call through the binder at that time.
  void theEntriesRunOnAnyThreadWithoutTheBinder() {
    const auto capture = lib_->sentryCaptureCrashEntry();
    const auto reported = lib_->sentryCrashWasReportedEntry();
    // Written by the worker and read only after join(), so the plain variable needs no lock.
    int64_t worker = 0;
    std::thread([&] {
      worker = static_cast<int64_t>(::syscall(SYS_gettid));
      (*capture)("t", "r", "d");
      (*reported)(1, at(0), at(1000));
    }).join();
    QCOMPARE(stub_->thread("lm_sentry_capture_crash", 0), worker);
    QCOMPARE(stub_->thread("lm_sentry_crash_was_reported", 0), worker);
    // Neither touched the binder there, so nothing was logged as an off-thread call.
    QCOMPARE(stub_->count("lm_log_write"), 0);
  }

 private:
  // Members are destroyed in reverse order, so the stub access goes before the binder whose
  // library it was built on.
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<StubTelemetry> stub_;
};

QTEST_GUILESS_MAIN(NativeLibTelemetryTest)
#include "native_lib_telemetry_test.moc"
