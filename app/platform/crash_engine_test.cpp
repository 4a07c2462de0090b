// A crash of the app reaches the real engine's error report at the next start, and one that the
// engine reported itself is not sent again. The child that crashes runs over the stub engine;
// the next start binds the built engine, with error reporting on and the report endpoint at a
// closed loopback port, so the event waits in the engine's cache folder, where it is read.
// The engine is built once per process: every test runs in a process of its own.
#include <QDateTime>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/platform/crash_diagnostics.h"
#include "app/platform/crash_handler.h"
#include "app/platform/crash_test_child.h"

using namespace lumora::app;

namespace {

// The cached envelopes of the engine's error reports, read whole.
QByteArray cachedReports(const QString& folder) {
  QByteArray all;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
    QFile file(f.filePath());
    if (file.open(QIODevice::ReadOnly)) all += file.readAll();
  }
  return all;
}

}  // namespace

class CrashEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void aCrashReachesTheEnginesErrorReport() {
    crashChild("null");
    const NativeLib& lib = bind();
    QCOMPARE(forward(lib).forwarded, 1);
    const QByteArray cached = cachedReports(dir_.filePath("sentry"));
    QVERIFY2(cached.contains("MetricKit crash (signal 11)"), cached.left(2000).constData());
    QVERIFY(cached.contains("SIGSEGV (SEGV_MAPERR) at 0x0"));
    QVERIFY(cached.contains("\"fatal\""));
  }

  void aCrashTheEngineReportedItselfIsNotSentAgain() {
    const CrashRecord record = crashChild("abort");
    // As the engine's own crash capture leaves it: the process and the moment, in seconds.
    QFile reported(dir_.filePath("sentry-reported-crashes.txt"));
    QVERIFY(reported.open(QIODevice::WriteOnly));
    reported.write(
        QByteArray::number(record.pid) + " " +
        QByteArray::number(static_cast<qlonglong>(
            std::chrono::duration_cast<std::chrono::seconds>(record.crashed.time_since_epoch())
                .count())) +
        "\n");
    reported.close();
    const NativeLib& lib = bind();
    const CrashSpoolResult result = forward(lib);
    QCOMPARE(result.forwarded, 0);
    QCOMPARE(result.skipped, 1);
    QVERIFY(!cachedReports(dir_.filePath("sentry")).contains("MetricKit crash"));
  }

 private:
  CrashRecord crashChild(const QByteArray& how) {
    if (!lumora::app::testing::CrashChild(how, spool(), defaults(), true)) {
      qFatal("the child did not crash");
    }
    const QStringList files = QDir(spool()).entryList({"*.crash"}, QDir::Files);
    if (files.size() != 1) qFatal("expected one crash record, found %d", int(files.size()));
    QFile file(QDir(spool()).filePath(files.first()));
    file.open(QIODevice::ReadOnly);
    const auto record = CrashRecord::parse(file.readAll());
    if (!record) qFatal("the crash record does not read");
    return *record;
  }

  const NativeLib& bind() {
    qputenv("LUMORA_SETTINGS_PATH", dir_.filePath("settings.json").toUtf8());
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
    if (!lib_->isLoaded()) qFatal("%s", qPrintable(lib_->statusText()));
    const auto& t = lib_->table();
    // A loopback port that was free a moment ago and that nothing listens on now.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("no free loopback port");
    const QByteArray dsn = "http://00000000000000000000000000000000@127.0.0.1:" +
                           QByteArray::number(probe.serverPort()) + "/7";
    probe.close();
    t.lm_setting_set_string("Sentry_Dsn", dsn.constData());
    t.lm_setting_set_bool("Privacy_ErrorReporting", 1);
    lib_->sentryInit(QString());
    if (t.lm_sentry_is_enabled() != 1) qFatal("error reporting did not start");
    return *lib_;
  }

  CrashSpoolResult forward(const NativeLib& lib) {
    CrashDiagnostics next(
        {spool(), defaults(), QString::fromLatin1(lumora::app::testing::kCrashChildBuild)});
    next.start(lib);
    next.spoolPass().waitForFinished();
    return next.spoolPass().result();
  }

  QString spool() const { return dir_.filePath("Crashes"); }
  QString defaults() const { return dir_.filePath("defaults.ini"); }

  QTemporaryDir dir_;
  std::unique_ptr<NativeLib> lib_;
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("LUMORA_CRASH_CHILD")) {
    return lumora::app::testing::RunCrashChild(LUMORA_STUB_ENGINE);
  }
  QCoreApplication app(argc, argv);
  CrashEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "crash_engine_test.moc"
