// The Hue, Home Assistant, Elgato and Razer pages on the offscreen platform, over the stub engine
// as the app's own engine: the steps each engine state shows, what the buttons send, and the
// cancel when a page leaves the stack or its window closes.
#include <dlfcn.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/add_light_window.h"
#include "app/addlight/elgato_setup_store.h"
#include "app/addlight/ha_pair_store.h"
#include "app/addlight/hue_pair_store.h"
#include "app/addlight/razer_pair_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/fake_reduce_motion.h"

using namespace lumora::app;

class PairingPagesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(NativeLib::shared().isLoaded());
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(count_, "lumora_stub_count");
    get(calls_, "lumora_stub_calls");
    get(fire_, "lumora_stub_pairing_fire");
    // The shared stores register as their pages first use them.
    HuePairStore::shared();
    HaPairStore::shared();
    ElgatoSetupStore::shared();
    RazerPairStore::shared();
  }
  void init() {
    reset_();
    // Every store back to the engine's idle and empty values.
    for (const char* family : {"hue", "ha", "elgato", "razer"}) fire_(family, 1);
    QTRY_COMPARE(count_("lm_razer_pair_busy"), 1);
    QTRY_COMPARE(count_("lm_elgato_setup_state"), 1);
    QTRY_COMPARE(count_("lm_ha_pair_state"), 1);
    QTRY_COMPARE(count_("lm_hue_pair_state"), 1);
    QCOMPARE(HuePairStore::shared().stateName(), QStringLiteral("idle"));
    reset_();
  }
  void cleanup() { page_.reset(); }

  void hueCardHeightFollowsItsCandidatesAndAFailure_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("bridges");
    QTest::addColumn<double>("scrollHeight");
    QTest::newRow("two found: natural") << "2" << 2 << -1.0;
    QTest::newRow("three found") << "2" << 3 << 141.0;
    QTest::newRow("two after a failure") << "6" << 2 << 105.0;
    QTest::newRow("one after a failure: natural") << "6" << 1 << -1.0;
  }
  void hueCardHeightFollowsItsCandidatesAndAFailure() {
    QFETCH(QString, state);
    QFETCH(int, bridges);
    QFETCH(double, scrollHeight);
    load("HuePairPanel");
    answer_("lm_hue_pair_state", state.toLatin1().constData());
    answer_("lm_hue_pair_candidate_count", QByteArray::number(bridges).constData());
    answer_("lm_hue_pair_candidate_name", "Hue Bridge|Attic|Garage");
    answer_("lm_hue_pair_candidate_address", "10.0.0.2|10.0.0.3|10.0.0.4");
    answer_("lm_hue_pair_candidate_paired", "1|0|0");
    fire_("hue", 1);
    QQuickItem* card = item("bridgeCard");
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(card->property("scrollHeight").toDouble(), scrollHeight);
    if (scrollHeight > 0) QCOMPARE(card->height(), scrollHeight);
    QQuickItem* first = item("bridgeRow0");
    QCOMPARE(first->property("detail").toString(), QStringLiteral("10.0.0.2 · already paired"));
  }

  void hueConnectSendsTheAddressTrimmedOfSpacesAndTabs() {
    load("HuePairPanel");
    QCOMPARE(count_("lm_hue_pair_search"), 1);
    QQuickItem* connect = item("connectButton");
    page_->setProperty("address", QStringLiteral("  \t "));
    QVERIFY(!connect->isEnabled());
    page_->setProperty("address", QStringLiteral(" 10.0.0.2\t"));
    QVERIFY(connect->isEnabled());
    QMetaObject::invokeMethod(connect, "clicked");
    QVERIFY2(calls().contains("lm_hue_pair_begin(10.0.0.2)"), qPrintable(calls()));
    // Return in the field does the same.
    QMetaObject::invokeMethod(item("addressField"), "accepted");
    QCOMPARE(count_("lm_hue_pair_begin"), 2);
  }

  void hueConnectStillWorksWhileSearching() {
    load("HuePairPanel");
    answer_("lm_hue_pair_state", "1");
    answer_("lm_hue_pair_candidate_count", "1");
    answer_("lm_hue_pair_candidate_name", "Hue Bridge");
    answer_("lm_hue_pair_candidate_address", "10.0.0.2");
    fire_("hue", 1);
    QTRY_VERIFY(item("bridgeCard")->isVisible());
    QVERIFY(!item("bridgeCard")->isEnabled());
    QVERIFY(!item("searchAgain")->isEnabled());
    page_->setProperty("address", QStringLiteral("10.0.0.9"));
    QQuickItem* connect = item("connectButton");
    QVERIFY(connect->isEnabled());
    QMetaObject::invokeMethod(connect, "clicked");
    QVERIFY2(calls().contains("lm_hue_pair_begin(10.0.0.9)"), qPrintable(calls()));
  }

  void hueButtonStepAndPairedStep() {
    load("HuePairPanel");
    answer_("lm_hue_pair_state", "4");
    answer_("lm_hue_pair_message", "Press the round button on top of Hue Bridge.");
    fire_("hue", 1);
    QTRY_VERIFY(item("buttonStep")->isVisible());
    QVERIFY(!item("chooseStep")->isVisible());
    QMetaObject::invokeMethod(item("cancelButton"), "activated");
    QCOMPARE(count_("lm_hue_pair_cancel"), 1);
    answer_("lm_hue_pair_state", "5");
    fire_("hue", 1);
    QTRY_VERIFY(item("pairedStep")->isVisible());
    QCOMPARE(item("pairedStep")->property("name").toString(), QStringLiteral("Hue Bridge"));
    QVERIFY(!item("footer")->childItems().first()->isVisible());
  }

  void hueStateNineShowsTheChooseStep() {
    load("HuePairPanel");
    answer_("lm_hue_pair_state", "9");
    fire_("hue", 1);
    QTest::qWait(10);
    QVERIFY(item("chooseStep")->isVisible());
    QVERIFY(!item("buttonStep")->isVisible());
  }

  void pagesThatStartAFlowCancelItWhenTheyLeaveTheStack_data() {
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("hue") << "hue" << "lm_hue_pair_search" << "lm_hue_pair_cancel";
    QTest::newRow("home assistant") << "homeassistant" << "lm_ha_pair_search"
                                    << "lm_ha_pair_cancel";
    QTest::newRow("elgato") << "elgato" << "" << "lm_elgato_setup_cancel";
  }
  void pagesThatStartAFlowCancelItWhenTheyLeaveTheStack() {
    QFETCH(QString, brand);
    QFETCH(QString, search);
    QFETCH(QString, cancel);
    AddLightWindow window;
    lumora::testing::FakeReduceMotion motion(true);
    window.present();
    QVERIFY(window.navigation() != nullptr);
    window.navigation()->push(QStringLiteral("brand"), brand);
    window.navigation()->finishSlide();
    if (!search.isEmpty()) QTRY_COMPARE(count_(search.toLatin1().constData()), 1);
    QTest::qWait(10);
    QCOMPARE(count_(cancel.toLatin1().constData()), 0);
    window.navigation()->back();
    window.navigation()->finishSlide();
    QTRY_COMPARE(count_(cancel.toLatin1().constData()), 1);
    // Once more, and this time the window closes under the page.
    window.navigation()->push(QStringLiteral("brand"), brand);
    window.navigation()->finishSlide();
    QTest::qWait(10);
    QCOMPARE(count_(cancel.toLatin1().constData()), 1);
    window.window()->close();
    QTRY_COMPARE(count_(cancel.toLatin1().constData()), 2);
    QTRY_VERIFY(!window.hasWindow());
  }

  void homeAssistantNextTakesThePaddedAddressTrimmed() {
    load("HomeAssistantPairPanel");
    QCOMPARE(count_("lm_ha_pair_search"), 1);
    QQuickItem* next = item("nextButton");
    page_->setProperty("typed", QStringLiteral(" \n "));
    QVERIFY(!next->isEnabled());
    answer_("lm_ha_token_page", "http://homeassistant.local:8123/profile/security");
    page_->setProperty("typed", QStringLiteral("  homeassistant.local:8123 \n"));
    QMetaObject::invokeMethod(item("addressField"), "accepted");
    QVERIFY(item("tokenStep")->isVisible());
    QVERIFY(!item("chooseStep")->isVisible());
    QCOMPARE(page_->property("chosen").toString(), QStringLiteral("homeassistant.local:8123"));
    QVERIFY2(calls().contains("lm_ha_token_page(homeassistant.local:8123)"), qPrintable(calls()));
    QVERIFY(item("tokenLink")->isVisible());
    QCOMPARE(item("tokenField")->property("echoMode").toInt(), 2);  // TextInput.Password
  }

  void homeAssistantTokenGoesUnchangedAndBackKeepsTheFields() {
    load("HomeAssistantPairPanel");
    page_->setProperty("typed", QStringLiteral("ha.local"));
    QMetaObject::invokeMethod(item("nextButton"), "clicked");
    QVERIFY(item("tokenStep")->isVisible());
    QVERIFY(!item("tokenLink")->isVisible());  // the engine gave no token page
    QQuickItem* connect = item("connectButton");
    page_->setProperty("token", QStringLiteral("   "));
    QVERIFY(!connect->isEnabled());
    page_->setProperty("token", QStringLiteral("abc.def\n"));
    QVERIFY(connect->isEnabled());
    QMetaObject::invokeMethod(connect, "activated");
    QVERIFY2(calls().contains("lm_ha_pair_begin(ha.local|abc.def\n)"), qPrintable(calls()));
    answer_("lm_ha_pair_state", "3");
    answer_("lm_ha_pair_message", "Signing in…");
    fire_("ha", 1);
    QTRY_VERIFY(!connect->isEnabled());
    QVERIFY(item("backButton")->isEnabled());
    QCOMPARE(item("tokenStatus")->findChild<QQuickItem*>(QStringLiteral("statusText"))
                 ->property("text").toString(),
             QStringLiteral("Signing in…"));
    QMetaObject::invokeMethod(item("backButton"), "clicked");
    QCOMPARE(count_("lm_ha_pair_cancel"), 1);
    QVERIFY(item("chooseStep")->isVisible());
    QCOMPARE(page_->property("typed").toString(), QStringLiteral("ha.local"));
    QCOMPARE(page_->property("token").toString(), QStringLiteral("abc.def\n"));
  }

  void homeAssistantRowChoosesAConnectedServerToo() {
    load("HomeAssistantPairPanel");
    answer_("lm_ha_pair_state", "2");
    answer_("lm_ha_pair_candidate_count", "3");
    answer_("lm_ha_pair_candidate_name", "Home|Cabin|Office");
    answer_("lm_ha_pair_candidate_url", "http://a:8123|http://b:8123|http://c:8123");
    answer_("lm_ha_pair_candidate_paired", "1|0|0");
    fire_("ha", 1);
    QTRY_VERIFY(item("serverCard")->isVisible());
    QCOMPARE(item("serverCard")->height(), 141.0);
    QCOMPARE(item("serverRow0")->property("detail").toString(),
             QStringLiteral("http://a:8123 · already connected"));
    QMetaObject::invokeMethod(item("serverRow0"), "clicked");
    QCOMPARE(page_->property("chosen").toString(), QStringLiteral("http://a:8123"));
    QCOMPARE(count_("lm_ha_pair_begin"), 0);
  }

  void elgatoStepsFollowTheEngine() {
    load("ElgatoPairPanel");
    QCOMPARE(count_("lm_elgato_setup_search"), 0);  // nothing starts on its own
    QVERIFY(item("scanButton")->isVisible());
    QMetaObject::invokeMethod(item("scanButton"), "activated");
    QCOMPARE(detail(), QStringLiteral("In your Wi-Fi settings, join the light's network, named "
                                      "like “Elgato Key Light Neo A82F”. Choose it from the "
                                      "list, not New Accessory."));
    answer_("lm_elgato_setup_state", "2");
    fire_("elgato", 1);
    QTRY_VERIFY(item("credentials")->isVisible());
    QCOMPARE(detail(),
             QStringLiteral("Found an Elgato light. Enter the Wi-Fi network it should join."));
    QQuickItem* next = item("continueButton");
    QVERIFY(!next->isEnabled());
    page_->setProperty("ssid", QStringLiteral("Home"));
    QVERIFY(next->isEnabled());
    QMetaObject::invokeMethod(next, "activated");
    QVERIFY2(calls().contains("lm_elgato_setup_provision(Home|)"), qPrintable(calls()));
    QCOMPARE(ElgatoSetupStore::shared().stateName(), QStringLiteral("provisioning"));
    answer_("lm_elgato_setup_state", "4");
    answer_("lm_elgato_setup_message", "Elgato Key Light Neo A82F");
    fire_("elgato", 1);
    QTRY_COMPARE(detail(), QStringLiteral("Sent. The light is moving to Home. Rejoin it from your "
                                          "Wi-Fi settings."));
    answer_("lm_elgato_setup_state", "9");
    fire_("elgato", 1);
    QTRY_VERIFY(item("scanButton")->isVisible());
  }

  void razerStepsFindDetectWifiAndTryAgain() {
    load("RazerAddPanel");
    QCOMPARE(page_->property("step").toString(), QStringLiteral("find"));
    QMetaObject::invokeMethod(item("startButton"), "activated");
    QCOMPARE(count_("lm_razer_pair_scan"), 1);
    answer_("lm_razer_pair_found", "Desk Chroma");
    fire_("razer", 1);
    QTRY_COMPARE(page_->property("step").toString(), QStringLiteral("detected"));
    QMetaObject::invokeMethod(item("continueButton"), "activated");
    QCOMPARE(page_->property("step").toString(), QStringLiteral("wifi"));
    // No networks listed: a typed name, an empty password included.
    QVERIFY(item("networkField")->isVisible());
    QQuickItem* finish = item("finishButton");
    QVERIFY(!finish->isEnabled());
    item("networkField")->setProperty("text", QStringLiteral("Home"));
    QMetaObject::invokeMethod(item("networkField"), "textEdited");
    page_->setProperty("wifiPassword", QStringLiteral("p@ss"));
    QVERIFY(finish->isEnabled());
    QMetaObject::invokeMethod(finish, "activated");
    QCOMPARE(page_->property("step").toString(), QStringLiteral("sent"));
    QVERIFY2(calls().contains("lm_razer_pair_provision(Home|p@ss)"), qPrintable(calls()));
    answer_("lm_razer_pair_busy", "1");
    fire_("razer", 1);
    QTest::qWait(10);
    QCOMPARE(item("sentText")->property("title").toString(), QStringLiteral("Joining your Wi-Fi"));
    answer_("lm_razer_pair_busy", "0");
    answer_("lm_razer_pair_error", "The light didn't connect.");
    fire_("razer", 1);
    QTRY_VERIFY(item("tryAgainButton")->isVisible());
    QMetaObject::invokeMethod(item("tryAgainButton"), "activated");
    QCOMPARE(page_->property("step").toString(), QStringLiteral("wifi"));
    QCOMPARE(page_->property("ssid").toString(), QStringLiteral("Home"));
    QCOMPARE(page_->property("wifiPassword").toString(), QStringLiteral("p@ss"));
  }

  void razerPickerStandsForTheEmptyNameAndAnEmptyFoundNamePairs() {
    answer_("lm_razer_pair_network_count", "2");
    answer_("lm_razer_pair_network_get", "Home|Office");
    fire_("razer", 1);
    QTRY_COMPARE(RazerPairStore::shared().networks().size(), 2);
    load("RazerAddPanel");
    page_->setProperty("step", QStringLiteral("wifi"));
    QQuickItem* picker = item("networkPicker");
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Select Wi-Fi network…"));
    QVERIFY(!item("finishButton")->isEnabled());
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
    QCOMPARE(page_->property("ssid").toString(), QStringLiteral("Office"));
    QVERIFY(item("finishButton")->isEnabled());
    QMetaObject::invokeMethod(item("finishButton"), "activated");
    answer_("lm_razer_pair_network_count", nullptr);
    fire_("razer", 1);
    QTRY_VERIFY(item("pairedStep")->isVisible());
    QCOMPARE(item("pairedStep")->property("name").toString(),
             QStringLiteral("Razer Key Light Chroma"));
  }

 private:
  template <class F>
  void get(F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(NativeLib::shared().library(), name));
    QVERIFY2(fn != nullptr, name);
  }
  QString calls() {
    char* text = calls_();
    const QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }
  void load(const char* page) {
    component_ = std::make_unique<QQmlComponent>(
        &engine_, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/%1.qml")
                           .arg(QLatin1String(page))));
    QVERIFY2(component_->isReady(), qPrintable(component_->errorString()));
    page_.reset(component_->createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&navigation_)}}));
    QVERIFY2(page_ != nullptr, qPrintable(component_->errorString()));
  }
  // Through the visual tree too: a repeater's rows are not its page's QObject children.
  static QQuickItem* named(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
      if (QQuickItem* found = named(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* item(const char* name) {
    QQuickItem* found = named(qobject_cast<QQuickItem*>(page_.get()), QLatin1String(name));
    if (found == nullptr) qFatal("no item %s", name);
    return found;
  }
  QString detail() { return item("stepText")->property("detail").toString(); }

  QQmlEngine engine_;
  AddLightNavigation navigation_;
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<QObject> page_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_pairing_fire_fn fire_ = nullptr;
};

int main(int argc, char** argv) {
  // The app's own engine binding is the stub.
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QGuiApplication app(argc, argv);
  PairingPagesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "pairing_pages_test.moc"
