// The Looks tab the way a user works it, on an X server of the test's own with the XEmbed tray
// trayer and real pointer input (xdotool), over the real engine with its mock lights and the
// simulated face: the set-up steps, a measurement with its tiles and progress, then the strip
// of ready-made looks, where a click applies a look.
#include <QApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "app/stores/looks_lighting_store.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kMeasureMs = 90000;

XSession* g_session = nullptr;
std::string g_missing;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name && root->isVisible()) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

// The first shown item whose name starts with `prefix`.
QQuickItem* namedLike(QQuickItem* root, const QString& prefix) {
  if (root->objectName().startsWith(prefix) && root->isVisible()) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = namedLike(child, prefix)) return found;
  }
  return nullptr;
}

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

QPoint centreOf(QQuickItem* item) {
  return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

}  // namespace

class LooksTabEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    QVERIFY(LightingStore::shared().hasPane());
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->store().lights().size() >= 4, kWaitMs);
  }

  void cleanupTestCase() { delegate_.reset(); }

  void measuringThenApplyingALook() {
    click(delegate_->tray()->geometry().center());
    FlyoutWindow* flyout = delegate_->flyout();
    QTRY_VERIFY_WITH_TIMEOUT(flyout->isOpen() && flyout->isActive(), kWaitMs);
    QQuickItem* content = flyout->contentItem();
    QQuickItem* tab = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tab = named(content, "tab-looks")) != nullptr, kWaitMs);
    click(centreOf(tab));
    LooksLightingStore* store = LooksLightingStore::installed();
    QVERIFY(store != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(store->looksStep() == LooksStep::welcome, kWaitMs);
    store->sendWord(QStringLiteral("source"), QStringLiteral("Simulated"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(store->state().source, QStringLiteral("Simulated"), kWaitMs);

    // 1. "Next", then "Start measuring": the tiles and the progress show.
    press(content, "footerPrimary", QStringLiteral("Next"));
    QTRY_VERIFY_WITH_TIMEOUT(store->looksStep() == LooksStep::getReady, kWaitMs);
    // The camera picture reports its size, so the engine places its light discs; its view is
    // not in the pane yet, so the test stands in for it.
    store->sendWord(QStringLiteral("flyoutSize"), QStringLiteral("418.0"), 235.125);
    press(content, "footerPrimary", QStringLiteral("Start measuring"));
    QTRY_VERIFY_WITH_TIMEOUT(named(content, "measureProgress") != nullptr, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(namedLike(content, "measureTile-") != nullptr, kWaitMs);

    // 2. The measurement ends on the lighting step with its strip of looks.
    QTRY_VERIFY_WITH_TIMEOUT(store->looksStep() == LooksStep::lighting, kMeasureMs);
    QTRY_VERIFY_WITH_TIMEOUT(named(content, "presetStrip") != nullptr, kWaitMs);

    // 3. An available look: "Applying", then selected.
    QString id;
    for (const LightingCard& card : store->state().cards) {
      if (card.isAvailable && !card.isSelected) {
        id = card.id;
        break;
      }
    }
    QVERIFY(!id.isEmpty());
    QQuickItem* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = named(content, "lookCard-" + id)) != nullptr, kWaitMs);
    QQuickItem* target = named(card, "leftHalf");
    if (target == nullptr || !target->isEnabled()) target = named(card, "rightHalf");
    if (target == nullptr) target = named(card, "lookButton");
    QVERIFY(target != nullptr);
    bool applying = false;
    auto cardOf = [&]() -> LightingCard {
      for (const LightingCard& c : store->state().cards) {
        if (c.id == id) return c;
      }
      return {};
    };
    QMetaObject::Connection seen = connect(store, &LooksLightingStore::stateChanged, this,
                                           [&] { applying = applying || cardOf().isApplying; });
    click(centreOf(target));
    QTRY_VERIFY_WITH_TIMEOUT(cardOf().isSelected, kMeasureMs);
    disconnect(seen);
    QVERIFY(applying);
  }

 private:
  void click(QPoint at) {
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }

  // Clicks the shown, enabled button of that name once it reads `title`.
  void press(QQuickItem* content, const char* name, const QString& title) {
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = named(content, name)) != nullptr &&
                                 button->property("text").toString() == title &&
                                 button->isEnabled(),
                             kWaitMs);
    // The step's content may still be sliding in.
    QTest::qWait(300);
    click(centreOf(button));
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  qputenv("LUMORA_FAKE_CAMERAS", "1");
  return lumora::testing::RunOnTrayWithMockLights<LooksTabEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "looks_tab_engine_test.moc"
