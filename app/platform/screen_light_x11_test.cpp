// The on-screen light on an X server of the test's own (Xvfb), with and without a compositing
// manager (xcompmgr, started and ended by the test), read back from the server's root window:
// the band never shows black over the window beneath.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/engine/native_lib.h"
#include "app/platform/screen_light_overlays.h"
#include "app/platform/x11_desktop.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/tray/test_compositor.h"
#include "testing/tray/x_server_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
constexpr QRgb kBackdrop = 0xC0C0C0;
constexpr uint32_t kLight = 0xFF2080E0;
const char kNoCompositor[] = "the desktop has no compositor";

std::string g_missing;

// One colour over the whole screen, under the glow.
class Backdrop : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(kBackdrop));
  }
};

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Pixels 0 to `width` - 1 of row `y` as the server shows them on its root window, as 0xRRGGBB.
QList<QRgb> rootRow(int y, int width) {
  xcb_connection_t* c = connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, int16_t(y), uint16_t(width), 1, ~0u),
      nullptr);
  QList<QRgb> out;
  // A depth-24 screen keeps 32 bits a pixel.
  if (image != nullptr && xcb_get_image_data_length(image) >= width * 4) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    for (int x = 0; x < width; ++x) out << (pixels[x] & 0xFFFFFF);
  }
  std::free(image);
  return out;
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
         std::abs(qBlue(a) - qBlue(b)) <= 4;
}

QRgb scaled(QRgb c, double gain) {
  return qRgb(int(std::lround(qRed(c) * gain)), int(std::lround(qGreen(c) * gain)),
              int(std::lround(qBlue(c) * gain)));
}

}  // namespace

class ScreenLightX11Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    calls_ = reinterpret_cast<lumora_stub_calls_fn>(::dlsym(lib_->library(), "lumora_stub_calls"));
    QVERIFY(calls_ != nullptr);
  }

  void cleanupTestCase() { compositor_.stop(kWaitMs); }

  void theBandShowsNoBlackWithOrWithoutACompositor() {
    QScreen* screen = QGuiApplication::primaryScreen();
    Backdrop backdrop;
    backdrop.setFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(screen->geometry());
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    struct Step {
      const char* what;
      bool compositor;
      double brightness;
      // The light is updated after the compositor's change; otherwise it is left as it was.
      bool updated;
    };
    // One light kept on throughout: it follows the compositor of the moment, updated or not.
    const Step steps[] = {
        {"no compositor", false, 1.0, true},
        {"a compositor started while the light is on", true, 1.0, true},
        {"the compositor stopped while the light is unchanged", false, 1.0, false},
        {"a compositor started while the light is unchanged", true, 1.0, false},
        {"the compositor stopped while the light is on", false, 0.15, true},
        {"brightness 0 without a compositor", false, 0.0, true},
    };
    OverlayManager overlays;
    const QString id = OverlayManager::lightIdFor(screen);
    for (const Step& step : steps) {
      if (step.compositor) {
        if (!lumora::testing::TestCompositor::installed()) {
          QSKIP("xcompmgr is not installed (scripts/setup installs it)");
        }
        QVERIFY(compositor_.start(kWaitMs));
      } else {
        compositor_.stop(kWaitMs);
      }
      QTRY_COMPARE_WITH_TIMEOUT(X11Desktop::composited(), step.compositor, kWaitMs);
      if (step.updated) overlays.update(id, {true, kLight, 110, step.brightness});
      QQuickWindow* overlay = overlays.windowFor(id);
      QVERIFY2(overlay != nullptr, step.what);
      QTRY_COMPARE_WITH_TIMEOUT(overlays.controller(id)->solid(), !step.compositor, kWaitMs);

      const int band =
          int(std::ceil(overlays.controller(id)->currentThickness() * overlay->devicePixelRatio()));
      QVERIFY2(band > 50, step.what);
      const QRgb light = scaled(kLight, VirtualLightController::intensityFor(step.brightness));
      // The light at the outer edge; without a compositor the light up to the inner edge, with
      // one a fade into the backdrop (any blend of the two between); past the band the backdrop.
      // At brightness 0 the backdrop throughout.
      const auto expected = [&](int x) -> std::optional<QRgb> {
        if (x >= band || step.brightness <= 0) return kBackdrop;
        if (x == 0 || !step.compositor) return light;
        if (x == band - 2) return kBackdrop;
        return std::nullopt;
      };
      const int y = screen->geometry().height() / 2;
      QString fault;
      const auto shows = [&] {
        const QList<QRgb> row = rootRow(y, band + 20);
        fault = QStringLiteral("the root window could not be read");
        if (row.isEmpty()) return false;
        for (int x = 0; x < row.size(); ++x) {
          const QRgb p = row[x];
          const bool black = std::max({qRed(p), qGreen(p), qBlue(p)}) < 0x20;
          if (black || (expected(x) && !near(p, *expected(x)))) {
            fault = QStringLiteral("%1: pixel %2 of a %3-pixel band is %4")
                        .arg(step.what)
                        .arg(x)
                        .arg(band)
                        .arg(p, 6, 16, QLatin1Char('0'));
            return false;
          }
        }
        return true;
      };
      QVERIFY2(QTest::qWaitFor(shows, kWaitMs), qPrintable(fault));
      // Said once, however often the band is drawn solid.
      QCOMPARE(QString::fromUtf8(calls()).count(QLatin1String(kNoCompositor)), 1);
    }
    overlays.reconcile({});
  }

 private:
  QByteArray calls() const {
    char* text = calls_();
    const QByteArray out(text);
    std::free(text);
    return out;
  }

  std::unique_ptr<NativeLib> lib_;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora::testing::TestCompositor compositor_;
};

int main(int argc, char** argv) {
  XSession x;
  return lumora::testing::RunOnXServer<QGuiApplication, ScreenLightX11Test>(
      argc, argv, x, g_missing, {"Xvfb"}, "1024x768x24");
}

#include "screen_light_x11_test.moc"
