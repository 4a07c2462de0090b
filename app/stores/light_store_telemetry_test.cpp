// The light store's construction starts error reporting, crash diagnostics and the backend
// session, in that place of its sequence, against the stub engine. One process: each of the
// three runs once per launch.
#include <dlfcn.h>

#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "app/platform/crash_diagnostics.h"
#include "app/platform/crash_handler.h"
#include "app/stores/light_store.h"
#include "testing/app_engine/stub_telemetry.h"

using namespace lumora::app;
using lumora::testing::StubTelemetry;

class LightStoreTelemetryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The shared objects use the XDG folders: this test's own.
    qputenv("XDG_STATE_HOME", home_.filePath("state").toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
  }

  void constructionStartsReportingFirstAndTheSessionLast() {
    NativeLib lib({LUMORA_STUB_ENGINE});
    QVERIFY(lib.isLoaded());
    StubTelemetry stub(lib.library());
    stub.reset();
    stub.answer("lm_setting_get_bool", "1");  // consent on, onboarding finished
    stub.answer("lm_light_count", "0");
    {
      LightStore store(lib);
      CrashDiagnostics::shared().spoolPass().waitForFinished();
    }
    QCOMPARE(*stub.args("lm_sentry_init"), QStringList{""});
    const auto calls =
        reinterpret_cast<lumora_stub_calls_fn>(::dlsym(lib.library(), "lumora_stub_calls"));
    char* all = calls();
    const QStringList order = QString::fromUtf8(all).split(',');
    std::free(all);
    const auto at = [&order](const QString& name) { return order.indexOf(name); };
    QVERIFY(at("lm_sentry_init") >= 0);
    QVERIFY(at("lm_sentry_init") < at("lm_set_change_callback"));
    QVERIFY(at("lm_seed_mock_lights") < at("lm_orvex_configure"));
    QVERIFY(at("lm_orvex_configure") < at("lm_orvex_checkin"));
    QCOMPARE(stub.args("lm_orvex_configure")->at(0), QString("3"));
    // The handler writes into the spool under the tests' own state folder.
    QVERIFY(crash::RecordPath().startsWith(CrashDiagnostics::defaultSpoolDir() + "/"));
    QVERIFY(CrashDiagnostics::defaultSpoolDir().startsWith(home_.path()));
    QVERIFY(CrashDiagnostics::shared().consentSince());
    // A second store in the same launch starts none of them again.
    stub.reset();
    { LightStore again(lib); }
    QCOMPARE(stub.count("lm_orvex_configure"), 0);
    QCOMPARE(stub.count("lm_sentry_capture_crash"), 0);
  }

 private:
  QTemporaryDir home_;
};

QTEST_GUILESS_MAIN(LightStoreTelemetryTest)
#include "light_store_telemetry_test.moc"
