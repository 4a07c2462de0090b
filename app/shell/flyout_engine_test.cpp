// The flyout the way a user works it, on an X server of the test's own with the XEmbed tray
// trayer and real pointer and key input (xdotool), over the real engine with its mock lights.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;
QString g_settings;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Where an item's point lies on the screen.
QPoint onScreen(QQuickItem* item, QPointF local) { return item->mapToGlobal(local).toPoint(); }

}  // namespace

class FlyoutEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    // The four mock lights, beside the on-screen light of the test's screen.
    QTRY_COMPARE_WITH_TIMEOUT(delegate_->store().lights().size(), qsizetype(5), kWaitMs);
  }

  void cleanupTestCase() { delegate_.reset(); }

  void aToneTheSliderAndAnExactValueOnMockRgbww() {
    // Open the flyout from the tray.
    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
    FlyoutWindow* flyout = delegate_->flyout();
    QTRY_VERIFY_WITH_TIMEOUT(flyout->isOpen() && flyout->isActive(), kWaitMs);
    QQuickItem* content = flyout->contentItem();

    // Four rows with the mock names.
    QStringList names;
    for (const char* id : {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}) {
      QQuickItem* row = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((row = named(content, QStringLiteral("row-") + id)) != nullptr,
                               kWaitMs);
      names << named(row, "name")->property("text").toString();
    }
    QCOMPARE(names, QStringList({"Mock dimmer", "Mock warm panel", "Mock RGBWW", "Mock mixer"}));

    // A tone switches it on and opens its drawer.
    const LightRef light = delegate_->store().light("mock-rgbww");
    QVERIFY(light != nullptr && !light->tones().isEmpty());
    if (light->isOn()) light->setIsOn(false);
    QQuickItem* row = named(content, "row-mock-rgbww");
    QQuickItem* drawer = named(row, "drawer");
    QTRY_COMPARE_WITH_TIMEOUT(drawer->height(), 0.0, kWaitMs);
    QQuickItem* segment = named(row, QStringLiteral("segment-") + light->tones().first().label);
    QVERIFY(segment != nullptr);
    click(onScreen(segment, QPointF(16, 12)));
    QTRY_VERIFY_WITH_TIMEOUT(light->isOn(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(drawer->height() > 0 && drawer->property("progress") == 1.0, kWaitMs);

    // A drag of its Brightness slider moves the value shown, and the engine counts the use.
    QQuickItem* brightness = named(row, "Brightness");
    QQuickItem* track = named(brightness, "track");
    QQuickItem* label = named(brightness, "valueLabel");
    QTRY_VERIFY_WITH_TIMEOUT(track->width() > 100, kWaitMs);
    const QString before = label->property("text").toString();
    const QPoint from = onScreen(track, QPointF(track->width() * 0.2, track->height() / 2));
    const QPoint to = onScreen(track, QPointF(track->width() * 0.8, track->height() / 2));
    QVERIFY(
        g_session->xdotool({"mousemove", number(from.x()), number(from.y()), "mousedown", "1"}));
    for (int i = 1; i <= 8; ++i) {
      const QPoint at = from + (to - from) * i / 8;
      QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y())}));
    }
    QVERIFY(g_session->xdotool({"mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(label->property("text").toString() != before, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(usage("light.mock-rgbww.usage.brightness") >= 1, kWaitMs);

    // Typing 55 into the value entry sets 55.
    QQuickItem* value = named(brightness, "valueText");
    click(onScreen(value, QPointF(value->width() / 2, value->height() / 2)));
    QQuickItem* field = named(brightness, "valueField");
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), kWaitMs);
    QVERIFY(g_session->xdotool({"key", "ctrl+a", "BackSpace"}));
    QVERIFY(g_session->xdotool({"type", "55"}));
    QVERIFY(g_session->xdotool({"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(light->brightness(), 55.0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QStringLiteral("55%"), kWaitMs);
  }

 private:
  void click(QPoint at) {
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }

  // A usage counter from the settings file, 0 while it is not there.
  static qint64 usage(const QString& key) {
    QFile file(g_settings);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    return all.value(key).toString().toLongLong();
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<FlyoutEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing, &g_settings);
}

#include "flyout_engine_test.moc"
