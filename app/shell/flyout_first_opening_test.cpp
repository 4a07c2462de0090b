// The flyout before its first opening, drawn by Qt Quick's software renderer on an X server of the
// test's own with the XEmbed tray trayer, over the stub engine with four lights: the closed flyout
// is laid out and drawn off screen once the lights are listed and again when one more comes, its
// window never mapped, and the first click then opens it under the icon.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kLights = 4;

XSession* g_session = nullptr;
std::string g_missing;

// Every item under `root` named `name` whose text is `text`.
int textItems(QQuickItem* root, const QString& name, const QString& text) {
  int n = root->objectName() == name && root->property("text").toString() == text ? 1 : 0;
  for (QQuickItem* child : root->childItems()) n += textItems(child, name, text);
  return n;
}

// Whether an X window was ever mapped, seen from a connection of the test's own, so a mapping
// and unmapping between two looks still counts.
class MapWatch {
 public:
  explicit MapWatch(xcb_window_t window) : c_(xcb_connect(nullptr, nullptr)), window_(window) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, window_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
  }
  ~MapWatch() { xcb_disconnect(c_); }
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool everMapped() {
    // A round trip first, so every event the server sent before it has arrived.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) mapped_ = true;
      free(event);
    }
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr);
    if (a != nullptr && a->map_state != XCB_MAP_STATE_UNMAPPED) mapped_ = true;
    free(a);
    return mapped_;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_;
  bool mapped_ = false;
};

}  // namespace

class FlyoutFirstOpeningTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    NativeLib& lib = NativeLib::shared();
    QVERIFY(lib.isLoaded());
    void* l = lib.library();
    const auto sym = [l](const char* n) { return ::dlsym(l, n); };
    reinterpret_cast<lumora_stub_lights_clear_fn>(sym("lumora_stub_lights_clear"))();
    add_ = reinterpret_cast<lumora_stub_light_add_fn>(sym("lumora_stub_light_add"));
    row_ = reinterpret_cast<lumora_stub_nav_row_fn>(sym("lumora_stub_nav_row"));
    fire_ = reinterpret_cast<lumora_stub_fire_fn>(sym("lumora_stub_fire"));
    QVERIFY(add_ != nullptr && row_ != nullptr && fire_ != nullptr);
    for (int i = 0; i < kLights; ++i) {
      const std::string id = "light-" + std::to_string(i);
      add_(id.c_str());
      row_(id.c_str(), 0);
    }
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(lib, *autostart_);
    // An --on-demand launch opens nothing: the flyout stays closed until the click.
    delegate_->didFinishLaunching({"--on-demand"});
    QVERIFY(!delegate_->tray()->usesStatusNotifier());
    // Built now, as a click would build it, so the watch and the counter see every drawing.
    FlyoutWindow* flyout = delegate_->flyout();
    QCOMPARE(flyout->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    watch_ = std::make_unique<MapWatch>(static_cast<xcb_window_t>(flyout->winId()));
    connect(
        flyout, &QQuickWindow::afterRendering, flyout, [this] { ++drawings_; },
        Qt::DirectConnection);
  }

  void cleanupTestCase() {
    watch_.reset();
    delegate_.reset();
  }

  void theClosedFlyoutIsDrawnAgainWhenALightComesWithoutShowing() {
    QTRY_COMPARE_WITH_TIMEOUT(delegate_->store().lights().size(), qsizetype(kLights), kWaitMs);
    FlyoutWindow* flyout = delegate_->flyout();
    QTRY_VERIFY_WITH_TIMEOUT(drawings_ > 0, kWaitMs);
    // A light found while the flyout is closed gets its row laid out and drawn before a click.
    const int before = drawings_;
    const int32_t handle = add_("light-new");
    row_("light-new", 0);
    fire_(1, 0, 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(delegate_->store().lights().size(), qsizetype(kLights + 1), kWaitMs);
    QVERIFY(handle >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(textItems(flyout->contentItem(), "name", "light-new") > 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(drawings_ > before, kWaitMs);
    QVERIFY(!flyout->isVisible());
    QVERIFY(!flyout->isOpen());
    QVERIFY(!watch_->everMapped());
  }

  void theFirstClickOpensItUnderTheIcon() {
    QTRY_VERIFY_WITH_TIMEOUT(iconEmbedded(), kWaitMs);
    const QPoint at = delegate_->tray()->geometry().center();
    QVERIFY(g_session->xdotool(
        {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}));
    FlyoutWindow* flyout = delegate_->flyout();
    QTRY_VERIFY_WITH_TIMEOUT(flyout->isOpen() && flyout->isExposed(), kWaitMs);
    const QRect icon = delegate_->tray()->geometry();
    const QRect available = flyout->screen()->availableGeometry();
    QCOMPARE(flyout->width(), 450);
    QVERIFY(available.contains(flyout->geometry()));
    QCOMPARE(flyout->y(), icon.bottom() + 1);
    QCOMPARE(flyout->x(), std::max(available.left() + 8, icon.center().x() - 225));
    flyout->close(QStringLiteral("the test ends"));
  }

 private:
  bool iconEmbedded() const {
    const QRect g = delegate_->tray()->geometry();
    return g.isValid() && g.width() > 1 && g.height() > 1;
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<MapWatch> watch_;
  std::atomic<int> drawings_{0};
  lumora_stub_light_add_fn add_ = nullptr;
  lumora_stub_nav_row_fn row_ = nullptr;
  lumora_stub_fire_fn fire_ = nullptr;
};

int main(int argc, char** argv) {
  // Before the first window: the flyout is drawn by the software renderer.
  qputenv("QT_QUICK_BACKEND", "software");
  return lumora::testing::RunOnTrayWithMockLights<FlyoutFirstOpeningTest>(
      argc, argv, LUMORA_STUB_ENGINE, g_session, g_missing);
}

#include "flyout_first_opening_test.moc"
