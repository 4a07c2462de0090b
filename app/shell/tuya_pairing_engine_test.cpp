// Smart Life pairing from the cloud codes as a user meets it: on an X server of the test's own
// with real pointer and key input (xdotool), over the real engine with its mock lights and its
// mock pairing flow. Wrong codes stay open with the error in red; good codes fold into the
// project card and list the account's lights; "Pair" pairs the chosen one, which the light list
// then holds; "Pair another light" offers the next.
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_window.h"
#include "app/addlight/tuya_pair_form.h"
#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/shell/app_delegate.h"
#include "testing/qt/fake_reduce_motion.h"
#include "testing/qt/quick_items.h"
#include "testing/tray/tray_engine_test_main.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;

XSession* g_session = nullptr;
std::string g_missing;

std::string number(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

AddLightWindow& controller() {
  return static_cast<AddLightWindow&>(AddLightWindowController::shared());
}

}  // namespace

class TuyaPairingEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    NativeLib& lib = NativeLib::shared();
    QVERIFY2(lib.isLoaded(), qPrintable(lib.statusText()));
    QVERIFY(lib.table().lm_setting_set_bool != nullptr);
    lib.table().lm_setting_set_bool("Debug_MockPairing", 1);
    autostart_ = std::make_unique<XdgAutostart>(dir_.filePath("autostart"), "/bin/true");
    delegate_ = std::make_unique<AppDelegate>(lib, *autostart_);
    delegate_->didFinishLaunching({"--on-demand"});
    QTRY_VERIFY_WITH_TIMEOUT(!delegate_->store().lights().isEmpty(), kWaitMs);
    motion_ = std::make_unique<lumora::testing::FakeReduceMotion>(true);
  }

  void cleanupTestCase() {
    if (controller().hasWindow()) controller().window()->close();
    QTRY_VERIFY(!controller().hasWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delegate_.reset();
  }

  void theCloudCodesPairALightAndOfferTheNext() {
    controller().present();
    QVERIFY(controller().hasWindow());
    QVERIFY(QTest::qWaitForWindowExposed(controller().window()));
    click("wayPair");
    QTRY_VERIFY_WITH_TIMEOUT(FindItem(root(), "brand_tuya") != nullptr, kWaitMs);
    QTRY_VERIFY(!controller().navigation()->sliding());
    // Smart Life is the last card: scroll the picker down to it with the wheel.
    QQuickItem* tuya = FindItem(root(), "brand_tuya");
    const QPointF grid = FindItem(root(), "brandScroll")->mapToGlobal(QPointF(100, 100));
    QVERIFY(g_session->xdotool({"mousemove", number(grid.x()), number(grid.y()), "click",
                                "--repeat", "5", "5"}));
    QTRY_VERIFY_WITH_TIMEOUT(tuya->mapToItem(root(), QPointF(0, tuya->height())).y() <
                                 root()->height(),
                             kWaitMs);
    clickItem(tuya);
    QTRY_COMPARE_WITH_TIMEOUT(controller().navigation()->depth(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(shown("accessIdField"), kWaitMs);
    QTRY_VERIFY(!controller().navigation()->sliding());

    // 1. Wrong codes: the error in red, and the codes stay.
    click("accessIdField");
    type("mock-access-id");
    click("accessSecretField");
    type("wrong");
    key("Return");
    QQuickItem* status = FindItem(root(), "cloudStatus");
    QVERIFY(status != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(status->isVisible() && statusColour(status) == QColor("red"),
                             kWaitMs);
    QVERIFY(!FindItem(status, "statusText")->property("text").toString().isEmpty());
    QVERIFY(shown("accessIdField"));

    // 2. Other codes fold into the project card and list the account's lights.
    click("accessSecretField");
    key("ctrl+a");
    type("right");
    key("Return");
    QTRY_VERIFY_WITH_TIMEOUT(shown("projectCard"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(), (QStringList{"Corner lamp", "Desk strip"}), kWaitMs);
    QCOMPARE(chosenTitle(), QStringLiteral("Corner lamp"));

    // 3. "Pair" pairs it; the light list gains it.
    clickItem(FindItem(FindItem(root(), "entryPairButton"), "stepButton"));
    QTRY_VERIFY_WITH_TIMEOUT(shown("pairedStep"), kWaitMs);
    QQuickItem* paired = FindItem(root(), "pairedStep");
    QVERIFY(lumora::testing::FindVisibleItem(paired, "text", QStringLiteral("Light paired")));
    QTRY_VERIFY_WITH_TIMEOUT(hasLight(QStringLiteral("Mock Corner lamp")), kWaitMs);

    // 4. "Pair another light" offers the next light of the list.
    QQuickItem* another =
        lumora::testing::FindVisibleItem(paired, "text", QStringLiteral("Pair another light"));
    QVERIFY(another != nullptr);
    clickItem(another);
    QTRY_VERIFY_WITH_TIMEOUT(!shown("pairedStep"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(chosenTitle(), QStringLiteral("Desk strip"), kWaitMs);
  }

 private:
  QQuickItem* root() const { return controller().window()->contentItem(); }
  bool shown(const char* name) const {
    QQuickItem* item = FindItem(root(), QLatin1String(name));
    return item != nullptr && item->isVisible();
  }
  static QColor statusColour(QQuickItem* status) {
    QQuickItem* text = FindItem(status, "statusText");
    return text != nullptr ? text->property("color").value<QColor>() : QColor();
  }
  QList<QQuickItem*> rows() const {
    QList<QQuickItem*> all;
    lumora::testing::CollectItems(FindItem(root(), "cloudList"), all);
    QList<QQuickItem*> out;
    for (QQuickItem* item : all) {
      if (item->objectName() == QLatin1String("entryRow")) out << item;
    }
    return out;
  }
  QStringList rowTitles() const {
    QStringList out;
    if (FindItem(root(), "cloudList") == nullptr) return out;
    for (QQuickItem* row : rows()) out << row->property("title").toString();
    return out;
  }
  QString chosenTitle() const {
    if (FindItem(root(), "cloudList") == nullptr) return {};
    for (QQuickItem* row : rows()) {
      if (row->property("selection").toString() == QLatin1String("selected")) {
        return row->property("title").toString();
      }
    }
    return {};
  }
  bool hasLight(const QString& name) {
    for (const auto& light : delegate_->store().lights()) {
      if (light->name() == name) return true;
    }
    return false;
  }
  void click(const char* name) {
    QQuickItem* item = FindItem(root(), QLatin1String(name));
    QVERIFY2(item != nullptr, name);
    clickItem(item);
  }
  // Waits until a laid-out item stops moving: a row places its children a frame later.
  static bool settled(QQuickItem* item) {
    QPointF at = item->mapToGlobal(QPointF(0, 0));
    return QTest::qWaitFor(
        [&] {
          QTest::qWait(100);
          const QPointF now = item->mapToGlobal(QPointF(0, 0));
          const bool still = now == at;
          at = now;
          return still;
        },
        kWaitMs);
  }
  void clickItem(QQuickItem* item) {
    QVERIFY(item != nullptr);
    QVERIFY(settled(item));
    const QPointF at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    QVERIFY(g_session->xdotool({"mousemove", number(at.x()), number(at.y()), "click", "1"}));
  }
  void type(const char* text) {
    QVERIFY(g_session->xdotool({"type", "--delay", "20", text}));
    QTest::qWait(100);
  }
  void key(const char* name) { QVERIFY(g_session->xdotool({"key", name})); }

  QTemporaryDir dir_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<lumora::testing::FakeReduceMotion> motion_;
};

int main(int argc, char** argv) {
  return lumora::testing::RunOnTrayWithMockLights<TuyaPairingEngineTest>(
      argc, argv, LUMORA_NATIVE_LIBRARY, g_session, g_missing);
}

#include "tuya_pairing_engine_test.moc"
