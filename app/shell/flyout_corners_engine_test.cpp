// The flyout's rounded corners on an X server of the test's own with the XEmbed tray trayer, with
// and without a compositing manager (xcompmgr, started and ended by the test), read back from the
// server's root window: just outside each corner the desktop shows, never black.
#include <xcb/xcb.h>

#include <QApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/platform/x11_desktop.h"
#include "app/shell/app_delegate.h"
#include "testing/tray/test_compositor.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
constexpr QRgb kDesktop = 0x3070A0;

XSession* g_session = nullptr;
std::string g_missing;

// The desktop: one colour over the whole screen, below every other window.
class Desktop : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(kDesktop));
  }
};

// The pixel at `at` as the server shows it on its root window, as 0xRRGGBB; none when it cannot
// be read.
std::optional<QRgb> rootPixel(QPoint at) {
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_image_reply_t* image =
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(at.x()),
                                        int16_t(at.y()), 1, 1, ~0u),
                          nullptr);
  std::optional<QRgb> out;
  // A depth-24 screen keeps 32 bits a pixel.
  if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
    out = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(image)) & 0xFFFFFF;
  }
  std::free(image);
  return out;
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
         std::abs(qBlue(a) - qBlue(b)) <= 4;
}

}  // namespace

class FlyoutCornersEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    if (!lumora::testing::TestCompositor::installed()) {
      QSKIP("xcompmgr is not installed (scripts/setup installs it)");
    }
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    desktop_.setFlags(Qt::FramelessWindowHint);
    desktop_.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desktop_));
    // Under the tray, which takes the clicks.
    desktop_.lower();
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
  }

  void cleanupTestCase() {
    delegate_.reset();
    compositor_.stop(kWaitMs);
  }

  void theDesktopShowsJustOutsideEachCorner() {
    struct Row {
      const char* what;
      bool compositor;
    };
    // Each opening follows the compositor of the moment.
    const Row rows[] = {
        {"no compositor", false},
        {"a compositor started since the last opening", true},
        {"the compositor stopped since the last opening", false},
    };
    for (const Row& row : rows) {
      if (row.compositor) {
        QVERIFY(compositor_.start(kWaitMs));
      } else {
        compositor_.stop(kWaitMs);
      }
      QTRY_COMPARE_WITH_TIMEOUT(X11Desktop::composited(), row.compositor, kWaitMs);
      QVERIFY2(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_), row.what);
      FlyoutWindow* flyout = delegate_->flyout();
      QVERIFY(QTest::qWaitForWindowExposed(flyout));
      // Cut to its rounded rectangle only where the corners could not be see-through.
      QCOMPARE(flyout->mask().isEmpty(), row.compositor);

      const QRect frame = flyout->geometry();
      QVERIFY2(QGuiApplication::primaryScreen()->geometry().contains(frame), row.what);
      // Three pixels inward from the corner along the diagonal, all outside the curve. The corner
      // pixel itself is not among them: the flyout's top row can lie on the tray's strip.
      const struct {
        QPoint corner;
        QPoint inward;
      } corners[] = {{frame.topLeft(), {1, 1}},
                     {frame.topRight(), {-1, 1}},
                     {frame.bottomLeft(), {1, -1}},
                     {frame.bottomRight(), {-1, -1}}};
      QString fault;
      const auto shows = [&] {
        // The flyout itself is drawn: its middle is not the desktop.
        const std::optional<QRgb> middle = rootPixel(frame.center());
        if (!middle || near(*middle, kDesktop)) {
          fault = QStringLiteral("%1: the flyout is not drawn").arg(row.what);
          return false;
        }
        for (const auto& c : corners) {
          for (int step = 1; step <= 3; ++step) {
            const QPoint at = c.corner + c.inward * step;
            const std::optional<QRgb> p = rootPixel(at);
            if (!p || !near(*p, kDesktop)) {
              fault = QStringLiteral("%1: the pixel at %2, %3 outside a corner is %4")
                          .arg(row.what)
                          .arg(at.x())
                          .arg(at.y())
                          .arg(p.value_or(0), 6, 16, QLatin1Char('0'));
              return false;
            }
          }
        }
        return true;
      };
      QVERIFY2(QTest::qWaitFor(shows, kWaitMs), qPrintable(fault));
      flyout->close(QStringLiteral("the next row"));
    }
  }

 private:
  QTemporaryDir dir_;
  Desktop desktop_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
  lumora::testing::TestCompositor compositor_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<FlyoutCornersEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "flyout_corners_engine_test.moc"
