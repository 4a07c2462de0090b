// The amaran, Godox and amaran-cloud pages the way a user works them, by pointer and keys on an
// X server of the test's own with a tray, over the real engine with its mock lights and mock
// pairing on (nothing is contacted): each flow ends with its new lights in the flyout.
#include <QApplication>
#include <QQuickItem>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_window.h"
#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/qt/quick_items.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 15000;

XSession* g_session = nullptr;
std::string g_missing;

AddLightWindow& addLight() {
  return static_cast<AddLightWindow&>(AddLightWindowController::shared());
}

}  // namespace

class MeshPairingEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(NativeLib::shared(), *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    NativeLib::shared().table().lm_mock_pairing_set(1);
    QTRY_VERIFY_WITH_TIMEOUT(delegate_->tray()->geometry().width() > 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!delegate_->store().lights().isEmpty(), kWaitMs);
  }

  // Each flow starts from the flyout, without a window left by an earlier one.
  void init() {
    if (addLight().hasWindow()) addLight().window()->close();
    QTRY_VERIFY(!addLight().hasWindow());
  }

  void cleanupTestCase() {
    if (addLight().hasWindow()) addLight().window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delegate_.reset();
  }

  void anAmaranLightIsScannedAndPaired() {
    openBrand("brand_amaran");
    const int before = lightCount();
    click(window(), "scanButton");
    QQuickItem* card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (card = lumora::testing::FindShownItem(window(), "candidateCard")) != nullptr, kWaitMs);
    QList<QQuickItem*> rows;
    QTRY_VERIFY_WITH_TIMEOUT((rows = choiceRows(card)).size() == 2, kWaitMs);
    QCOMPARE(rows.first()->property("detail").toString(), QStringLiteral("Signal -42 dBm"));
    QTRY_VERIFY_WITH_TIMEOUT(card->isEnabled(), kWaitMs);
    clickUntil(rows.first(), [this] {
      return lumora::testing::FindShownItem(window(), "pairedStep") != nullptr;
    });
    QTRY_COMPARE_WITH_TIMEOUT(lightCount(), before + 1, kWaitMs);
    finishAndSeeFlyout(before + 1);
  }

  void aGodoxLightGoesStraightToItsModelAndPairs() {
    openBrand("brand_godox");
    const int before = lightCount();
    click(window(), "scanButton");
    QTRY_VERIFY_WITH_TIMEOUT(lumora::testing::FindShownItem(window(), "modelStep") != nullptr,
                             kWaitMs);
    clickUntil(shown(window(), "finishButton"), [this] {
      return lumora::testing::FindShownItem(window(), "pairedStep") != nullptr;
    });
    QTRY_VERIFY_WITH_TIMEOUT(hasLightNamed(QStringLiteral("Mock Godox")), kWaitMs);
    QCOMPARE(lightCount(), before + 1);
    finishAndSeeFlyout(before + 1);
  }

  void cloudLightsAreImportedBySigningIn() {
    openWay("wayCloud");
    const int before = lightCount();
    click(window(), "emailField");
    QVERIFY(g_session->xdotool({"type", "me@example.com"}));
    click(window(), "passwordField");
    QVERIFY(g_session->xdotool({"type", "not-a-real-password"}));
    click(window(), "regionPicker");
    QQuickItem* us = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((us = itemWithText(addLight().window()->contentItem(),
                                                QStringLiteral("US / Rest of world"))) != nullptr,
                             kWaitMs);
    clickItem(us);
    QTRY_COMPARE_WITH_TIMEOUT(
        lumora::testing::FindShownItem(window(), "regionPicker")->property("currentIndex").toInt(),
        1, kWaitMs);  // below the prompt; the divider is no entry
    click(window(), "signInButton");
    QQuickItem* title = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (title = lumora::testing::FindShownItem(window(), "accountTitle")) != nullptr, kWaitMs);
    QCOMPARE(title->property("title").toString(), QStringLiteral("Imported 3 lights"));
    QCOMPARE(lumora::testing::FindShownItem(window(), "accountStatus")->property("note").toString(),
             QStringLiteral("Mock pairing is on. No light was contacted."));
    QTRY_COMPARE_WITH_TIMEOUT(
        importedRows(lumora::testing::FindShownItem(window(), "importedLights")), 3, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(lightCount(), before + 3, kWaitMs);
    finishAndSeeFlyout(before + 3);
  }

 private:
  QQuickItem* window() const {
    return addLight().window() != nullptr ? addLight().window()->contentItem() : nullptr;
  }
  int lightCount() const { return static_cast<int>(delegate_->store().lights().size()); }
  bool hasLightNamed(const QString& prefix) const {
    for (const LightRef& light : delegate_->store().lights()) {
      if (light->name().startsWith(prefix)) return true;
    }
    return false;
  }
  static QList<QQuickItem*> choiceRows(QQuickItem* card) {
    QList<QQuickItem*> all, rows;
    lumora::testing::CollectItems(card, all);
    for (QQuickItem* item : all) {
      if (item->objectName().startsWith("candidate-") && item->isVisible()) rows << item;
    }
    return rows;
  }
  // The imported lights' names shown in the card.
  static int importedRows(QQuickItem* card) {
    if (card == nullptr) return 0;
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(card, all);
    int n = 0;
    for (QQuickItem* item : all)
      n += item->inherits("QQuickText") &&
                   item->property("text").toString().startsWith("Mock amaran Verge Max")
               ? 1
               : 0;
    return n;
  }
  static QQuickItem* itemWithText(QQuickItem* root, const QString& text) {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(root, all);
    for (QQuickItem* item : all) {
      if (item->isVisible() && item->property("text").toString() == text &&
          item->metaObject()->indexOfProperty("highlighted") >= 0) {
        return item;
      }
    }
    return nullptr;
  }
  void openFlyout() {
    if (delegate_->flyout()->isOpen()) return;
    QVERIFY(lumora::testing::OpenFlyoutFromTray(*g_session, *delegate_));
  }
  // The flyout's "Add a light" opens the window on its hub; then the way.
  void openWay(const char* way) {
    openFlyout();
    click(delegate_->flyout()->contentItem(), "addLight");
    QTRY_VERIFY_WITH_TIMEOUT(addLight().hasWindow() && addLight().window()->isExposed(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!delegate_->flyout()->isOpen(), kWaitMs);
    QCOMPARE(addLight().navigation()->depth(), 0);
    click(window(), way);
    QTRY_COMPARE_WITH_TIMEOUT(addLight().navigation()->depth(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!addLight().navigation()->sliding(), kWaitMs);
  }
  void openBrand(const char* brand) {
    openWay("wayPair");
    click(window(), brand);
    QTRY_COMPARE_WITH_TIMEOUT(addLight().navigation()->depth(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!addLight().navigation()->sliding(), kWaitMs);
  }
  // "Finish" closes the window; the flyout lists the new lights.
  void finishAndSeeFlyout(int lights) {
    // On a loaded machine the page may still be settling, so a missed click is tried again.
    const auto closed = [&] { return !addLight().hasWindow(); };
    for (int attempt = 0; attempt < 3 && !closed(); ++attempt) {
      click(window(), "stepButton", "Finish");
      if (QTest::qWaitFor(closed, 5000)) break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(closed(), kWaitMs);
    openFlyout();
    QTRY_VERIFY_WITH_TIMEOUT(rowsInFlyout() >= lights, kWaitMs);
  }
  int rowsInFlyout() const {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(delegate_->flyout()->contentItem(), all);
    int n = 0;
    for (QQuickItem* item : all) n += item->objectName().startsWith("row-") ? 1 : 0;
    return n;
  }
  QQuickItem* shown(QQuickItem* root, const char* name) {
    QQuickItem* item = nullptr;
    [&] {
      QTRY_VERIFY_WITH_TIMEOUT(
          (item = lumora::testing::FindShownItem(root, QString::fromLatin1(name))) != nullptr &&
              item->isEnabled(),
          kWaitMs);
    }();
    return item;
  }
  // A click that a layout still settling under load may miss is tried again, a few times.
  template <class Done>
  void clickUntil(QQuickItem* item, Done done) {
    for (int attempt = 0; attempt < 3 && !done(); ++attempt) {
      QTest::qWait(100);
      clickItem(item);
      if (QTest::qWaitFor(done, 5000)) break;
    }
    QVERIFY(done());
  }

  void clickItem(QQuickItem* item) {
    QVERIFY(item != nullptr);
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QVERIFY(g_session->click(at.x(), at.y()));
  }
  // The visible, enabled item of that name (and text, when given).
  void click(QQuickItem* root, const char* name, const QString& text = {}) {
    QQuickItem* item = nullptr;
    const auto find = [&] {
      QList<QQuickItem*> all;
      lumora::testing::CollectItems(root, all);
      for (QQuickItem* i : all) {
        if (i->objectName() == QLatin1String(name) && i->isVisible() && i->isEnabled() &&
            (text.isEmpty() || i->property("text").toString() == text)) {
          return i;
        }
      }
      return static_cast<QQuickItem*>(nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT((item = find()) != nullptr, kWaitMs);
    clickItem(item);
  }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<MeshPairingEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "mesh_pairing_engine_test.moc"
