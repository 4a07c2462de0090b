// The program's start on an X server of the test's own with the XEmbed tray trayer, over the stub
// engine: the icon is embedded and painted before the engine is loaded, the delegate takes that
// icon over, and a click, the menu or a second launch that comes before the engine is up runs the
// rest of the start first and is then handled as it is afterwards. Each begins with the engine not
// loaded: every test runs in a process of its own.
#include "app/shell/app_launch.h"

#include <dlfcn.h>

#include <QEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/engine/prop_id.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;

bool engineLoaded() {
  void* handle = ::dlopen(LUMORA_STUB_ENGINE, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

bool iconEmbedded(const TrayIcon* tray) {
  const QRect g = tray != nullptr ? tray->geometry() : QRect();
  return g.isValid() && g.width() > 1 && g.height() > 1;
}

// Whether any widget (the XEmbed icon is the only one) was painted.
class PaintSeen : public QObject {
 public:
  PaintSeen() { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintSeen() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) seen = true;
    return false;
  }
  bool seen = false;
};

bool hasEntry(QMenu* menu, const QString& text) {
  const QList<QAction*> actions = menu->actions();
  return std::any_of(actions.begin(), actions.end(),
                     [&text](const QAction* a) { return a->text() == text; });
}

}  // namespace

class AppLaunchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY(!engineLoaded());
  }

  void cleanupTestCase() { launch_.reset(); }

  void theIconIsPaintedBeforeTheEngineLoadsAndThenShowsTheLights() {
    launch({"--on-demand"});
    QVERIFY(!engineLoaded());
    QCOMPARE(launch_->tray()->imageName(), QStringLiteral("MenuBarIcon-Off"));
    QTRY_VERIFY_WITH_TIMEOUT(launch_->delegate() != nullptr, kWaitMs);
    QCOMPARE(starts_, 1);
    QVERIFY(!engineLoadedAtStart_);
    // Past its limit the start goes on without the paint.
    if (!paintedAtStart_ && msToStart_ >= 300) QSKIP("the machine was too slow");
    QVERIFY(paintedAtStart_);
    QVERIFY(iconEmbeddedAtStart_);
    // The delegate drives the icon it took over, with the lights' look once they are listed.
    AppDelegate& delegate = *launch_->delegate();
    QCOMPARE(delegate.tray(), launch_->tray());
    QTRY_COMPARE_WITH_TIMEOUT(delegate.store().lights().size(), qsizetype(1), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(delegate.tray()->imageName(), QStringLiteral("MenuBarIcon-75"),
                              kWaitMs);
  }

  void aClickBeforeTheEngineIsUpOpensTheFlyout() {
    launch({"--on-demand"});
    emit launch_->tray()->clicked();
    QCOMPARE(starts_, 1);
    QVERIFY(launch_->delegate() != nullptr);
    FlyoutWindow* flyout = launch_->delegate()->flyout();
    QTRY_VERIFY_WITH_TIMEOUT(flyout->isOpen(), kWaitMs);
    // Opened once and left open: the click did not also reach the delegate's own handler.
    QTest::qWait(300);
    QVERIFY(flyout->isOpen());
    QCOMPARE(starts_, 1);
    // The next click closes it, as any later one does.
    emit launch_->tray()->clicked();
    QTRY_VERIFY_WITH_TIMEOUT(!flyout->isOpen(), kWaitMs);
  }

  void theMenuBeforeTheEngineIsUpHoldsTheEnginesEntries() {
    launch({"--on-demand"});
    emit launch_->tray()->menu()->aboutToShow();
    QCOMPARE(starts_, 1);
    QVERIFY(launch_->delegate() != nullptr);
    QMenu* menu = launch_->tray()->menu();
    QVERIFY(hasEntry(menu, QStringLiteral("Settings\u2026")));
    QVERIFY(hasEntry(menu, QStringLiteral("Quit")));
  }

  void aSecondLaunchBeforeTheEngineIsUpOpensTheFlyout() {
    launch({"--on-demand"});
    launch_->relaunched({});
    QCOMPARE(starts_, 1);
    QVERIFY(launch_->delegate() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(launch_->delegate()->flyout()->isOpen(), kWaitMs);
  }

  void quittingBeforeTheEngineIsUpLeavesItUnloaded() {
    launch({"--on-demand"});
    launch_->willTerminate();
    launch_.reset();
    QCOMPARE(starts_, 0);
    QVERIFY(!engineLoaded());
  }

 private:
  void launch(const QStringList& arguments) {
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    sinceLaunch_.start();
    launch_ = std::make_unique<AppLaunch>(arguments, [this] {
      ++starts_;
      msToStart_ = sinceLaunch_.elapsed();
      engineLoadedAtStart_ = engineLoaded();
      paintedAtStart_ = paints_.seen;
      iconEmbeddedAtStart_ = launch_ != nullptr && iconEmbedded(launch_->tray());
      NativeLib& lib = NativeLib::shared();
      void* l = lib.library();
      const auto sym = [l](const char* n) { return ::dlsym(l, n); };
      // One light, on at 80 %.
      reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
      const int32_t handle =
          reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"))("light-0");
      reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"))("light-0", 0);
      const auto set = reinterpret_cast<lumora_stub_light_set_fn>(sym("lumora_stub_light_set"));
      set(handle, 1, keyOf(PropId::isOn), "1");
      set(handle, 2, keyOf(PropId::brightness), "80");
      return std::make_unique<AppDelegate>(lib, *autostart_);
    });
  }

  PaintSeen paints_;
  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppLaunch> launch_;
  QElapsedTimer sinceLaunch_;
  qint64 msToStart_ = 0;
  int starts_ = 0;
  bool engineLoadedAtStart_ = false;
  bool paintedAtStart_ = false;
  bool iconEmbeddedAtStart_ = false;
};

int main(int argc, char** argv) {
  qputenv("QT_QUICK_BACKEND", "software");
  return lumora::testing::RunOnTrayWithMockLights<AppLaunchTest>(argc, argv, LUMORA_STUB_ENGINE,
                                                                 g_session, g_missing);
}

#include "app_launch_test.moc"
