// The Smart Life pairing page and its key guide on the offscreen platform over the stub engine:
// which tabs an engine gets, the unsupported sentence, the focus moves, candidates filling the
// device ID, the list heights, the guide's folding and its way back to the codes, and the
// cancels when the page goes away.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <functional>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/network_subnet_store.h"
#include "app/addlight/tuya_pair_form.h"
#include "app/addlight/tuya_pair_store.h"
#include "app/stores/sidus_store.h"
#include "testing/app_engine/stub_tuya_controls.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using lumora::testing::FindVisibleItem;

namespace {

// Ends in a slash because the tests append a bare file name, as in kModule + "TuyaPairPanel.qml".
const QString kModule = QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/");

}  // namespace

// Each test starts from the library, navigation and window that init() makes, removes engine
// functions if it needs to, and only then calls open(), which builds the store and the page. stub_
// plays the engine's side: it sets what the store will read, and fire() announces it. The store
// picks that up through a call posted to the main thread, so checks after fire() wait with QTRY
// macros.
class TuyaPairPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // A new library object for each test, so an entry set to null through tableForTests() is
    // dropped with it and doesn't reach the next test.
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    QVERIFY(stub_.bind(lib_->library()));
    nav_ = std::make_unique<AddLightNavigation>();
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(640, 520);
  }
  // Users go before what they use. Destroying the page calls the store's cancels, which need both
  // the store and the library, and the store's destructor still reads the function table, so lib_
  // goes last.
  void cleanup() {
    guide_.reset();
    panel_.reset();
    window_.reset();
    nav_.reset();
    store_.reset();
    lib_.reset();
  }

  void withEveryCloudFunctionThePageOpensOnTheCodes() {
    open();
    QVERIFY(!item("tabBar")->isVisible());
    QVERIFY(item("cloudTab")->isVisible());
    QTRY_VERIFY(item("accessIdField")->hasActiveFocus());
    // Opening the page starts one search by itself, even when it opens on the cloud codes.
    QCOMPARE(stub_.count("lm_tuya_pair_search"), 1);
  }

  void withoutTheCloudTheTabBarOffersTheOtherThreeWays() {
    // Without this entry supportsCloud() is false while pairingAvailable() still holds, which is
    // the case showsTabs() answers with true. It must be cleared before open(), because the form
    // decides its first tab when it gets the store.
    lib_->tableForTests().lm_tuya_cloud_find = nullptr;
    open();
    auto* bar = item("tabBar");
    QVERIFY(bar->isVisible());
    QStringList titles;
    for (QQuickItem* child : bar->findChildren<QQuickItem*>()) {
      // The tab button's C++ class is private to Qt Quick Controls, so it is recognised by class
      // name instead of a cast.
      if (child->inherits("QQuickTabButton")) titles << child->property("text").toString();
    }
    QCOMPARE(titles, (QStringList{"Enter manually", "Paste from tinytuya", "Open devices.json"}));
    QCOMPARE(bar->property("currentIndex").toInt(), 0);
    QVERIFY(item("manualTab")->isVisible());
    QVERIFY(!item("cloudTab")->isVisible());
    // The bar has no cloud tab, so its index is one less than the Tab value: index 2 is Tab::file,
    // which is 3 in the enum.
    bar->setProperty("currentIndex", 2);
    QCOMPARE(form()->tab(), TuyaPairForm::Tab::file);
    QVERIFY(item("fileTab")->isVisible());
  }

  void withoutTheCallbackOnlyTheSentenceShows() {
    // pairingAvailable() requires this entry, so cloud and entry support fall with it. showsTabs()
    // is still true for such a store, so the hidden tab bar checked below can't follow from
    // showsTabs() alone.
    lib_->tableForTests().lm_tuya_pair_set_callback = nullptr;
    open();
    QVERIFY(item("unsupported")->isVisible());
    for (const char* hidden : {"tabBar", "cloudTab", "manualTab", "pasteTab", "fileTab",
                               "pairedStep"}) {
      QVERIFY2(!item(hidden)->isVisible(), hidden);
    }
    QCOMPARE(stub_.count("lm_tuya_pair_search"), 0);
  }

  void returnInTheAccessIdMovesOnOrFinds() {
    open();
    QTRY_VERIFY(item("accessIdField")->hasActiveFocus());
    // The Access ID stays empty in this test. What changes what Return does is the secret: while
    // it is empty the focus moves there and no find starts, and once it is filled the same key
    // starts the find.
    QTest::keyClick(window_.get(), Qt::Key_Return);
    QTRY_VERIFY(item("accessSecretField")->hasActiveFocus());
    QCOMPARE(stub_.count("lm_tuya_cloud_find"), 0);
    for (const char c : QByteArray("s3cret")) QTest::keyClick(window_.get(), c);
    QCOMPARE(form()->accessSecret(), QStringLiteral("s3cret"));
    item("accessIdField")->forceActiveFocus();
    QTest::keyClick(window_.get(), Qt::Key_Return);
    QCOMPARE(stub_.count("lm_tuya_cloud_find"), 1);
    QTRY_VERIFY(item("cloudStatus")->isVisible());
    QCOMPARE(item("statusText", item("cloudStatus"))->property("text").toString(),
             QStringLiteral("Asking Tuya for your lights…"));
  }

  // The lights column is empty in every row, so no row delivers a light, and the final check can
  // expect the code fields to stay open.
  void theCloudStatusTakesTheOutcomesTone_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("lights");
    QTest::addColumn<QString>("tone");
    QTest::newRow("none") << 0 << "" << "quiet";
    QTest::newRow("no lights") << 5 << "" << "caution";
    QTest::newRow("wrong codes") << 2 << "" << "error";
    QTest::newRow("unknown") << 12 << "" << "error";
  }
  void theCloudStatusTakesTheOutcomesTone() {
    QFETCH(int, problem);
    QFETCH(QString, lights);
    QFETCH(QString, tone);
    open();
    // An outcome from before this form asked shows nothing.
    stub_.cloud(2, problem, "The engine's text.", lights.toUtf8().constData());
    stub_.fire(1);
    // The store takes this outcome in, but no find was pending, so cloudFindsEnded() stays 0. That
    // is why the count after the real find is exactly 1.
    QTRY_VERIFY(store_->hasCloudOutcome());
    QVERIFY(!item("cloudStatus")->isVisible());
    form()->findLights();
    stub_.cloud(2, problem, "The engine's text.", lights.toUtf8().constData());
    stub_.fire(1);
    QTRY_COMPARE(store_->cloudFindsEnded(), 1);
    auto* status = item("cloudStatus");
    QTRY_VERIFY(status->isVisible());
    QCOMPARE(status->property("line").toMap().value("tone").toString(), tone);
    QCOMPARE(item("statusText", status)->property("text").toString(),
             QStringLiteral("The engine's text."));
    QVERIFY(item("accessIdField")->isVisible());  // the codes stay
  }

  void aCandidateFillsAnEmptyDeviceIdOnly() {
    lib_->tableForTests().lm_tuya_cloud_find = nullptr;
    open();
    // dev-x has its third field set and dev-u its fourth, so both are passed over, and dev-free,
    // last in the list, is the one that fills the empty device ID.
    stub_.candidates("dev-x|10.0.0.3|1|0\ndev-u|10.0.0.4|0|1\ndev-free|10.0.0.5|0|0");
    stub_.set(2, "Found 3 lights.", "");
    stub_.fire(1);
    QTRY_COMPARE(form()->devId(), QStringLiteral("dev-free"));
    QTRY_COMPARE(rows("candidateRow").size(), 3);
    QVERIFY(!rows("candidateRow").at(1)->isEnabled());  // not supported
    // Three rows get the height that two entries have in the paste list, 2 * 70 + 1 = 141.
    QTRY_COMPARE(item("candidateCard")->height(), 141.0);
    QCOMPARE(rows("candidateRow").at(2)->property("selection").toString(),
             QStringLiteral("selected"));

    form()->setDevId(QStringLiteral("typed-id"));
    stub_.candidates("dev-new|10.0.0.6|0|0");
    stub_.fire(1);
    // Waiting for the single row proves the new candidates have arrived. Without it the next check
    // could pass just because nothing had been refreshed yet.
    QTRY_COMPARE(rows("candidateRow").size(), 1);
    QCOMPARE(form()->devId(), QStringLiteral("typed-id"));
  }

  void twoEntriesKeepTheirHeightAndThreeScroll() {
    lib_->tableForTests().lm_tuya_cloud_find = nullptr;
    open();
    form()->setTab(TuyaPairForm::Tab::paste);
    // The second field is the name, shown as the summary title further down, and the third is the
    // address, which may be empty as it is for B.
    form()->setPasteText(QStringLiteral("@a|A|10.0.0.1|0\n@b|B||0\n"));
    // Looked up inside pasteList, so a card with the same object name elsewhere on the page can't
    // be measured by mistake.
    auto* card = item("entryCard", item("pasteList"));
    QVERIFY(item("pasteList")->isVisible());
    QTRY_COMPARE(card->height(), 2 * 70.0 + 1);
    form()->setPasteText(QStringLiteral("@a|A|10.0.0.1|0\n@b|B||0\n@c|C||0\n"));
    QTRY_COMPARE(rows("entryRow").size(), 3);
    // The third entry adds a row but no height: the card stays at the 141 of two entries.
    QTRY_COMPARE(card->height(), 141.0);
    // One entry reads as its summary instead.
    form()->setPasteText(QStringLiteral("@a|A|10.0.0.1|0\n"));
    QVERIFY(item("pasteSummary")->isVisible());
    QVERIFY(!item("pasteList")->isVisible());
    QCOMPARE(item("summaryTitle")->property("text").toString(), QStringLiteral("A"));
  }

  void theGuideFoldsAndEnterTheCodesLandsOnTheCodes() {
    open();
    // A find that worked folds the codes into the project card.
    form()->setAccessId(QStringLiteral("id-1"));
    form()->setAccessSecret(QStringLiteral("secret"));
    form()->findLights();
    stub_.cloud(2, 0, "Found 1 light.", "@dev-a|Lamp|10.0.0.1|0");
    stub_.fire(1);
    QTRY_VERIFY(form()->codesFolded());
    QVERIFY(item("projectCard")->isVisible());
    QVERIFY(!item("accessIdField")->isVisible());

    // Only the platform link gets an answer, so guideUrl() is empty for tinytuya. The guide must
    // then show the platform button and hide the tinytuya link.
    stub_.answer("lm_link_tuya_guide:platform", "https://platform.example.com/");
    // The pair page lies under the guide, so going back from the guide leaves a depth of 1.
    nav_->push(AddLightView::Page::of(AddLightView::Page::Kind::pair));
    nav_->push(QStringLiteral("tuyaGuide"), {}, form());
    QCOMPARE(nav_->depth(), 2);
    QCOMPARE(nav_->pageRows().last().toMap().value("form").value<QObject*>(), form());
    QQmlComponent component(&engine_, QUrl(kModule + "TuyaKeyGuidePage.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    guide_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(nav_.get())},
         {QStringLiteral("form"), QVariant::fromValue<QObject*>(form())}})));
    QVERIFY2(guide_ != nullptr, qPrintable(component.errorString()));
    const auto body = [&](int n) { return item(qPrintable(QStringLiteral("stepBody%1").arg(n)), guide_.get()); };
    QVERIFY(body(1)->property("visible").toBool());
    QVERIFY(!body(2)->property("visible").toBool());
    QVERIFY(!body(3)->property("visible").toBool());
    QVERIFY(item("platformButton", guide_.get())->property("visible").toBool());
    QVERIFY(!item("tinyTuyaLink", guide_.get())->property("visible").toBool());
    // Steps fold independently: opening the third leaves the first open, and a second click closes
    // the third again.
    click(item("stepHeader3", guide_.get()));
    QVERIFY(body(3)->property("visible").toBool());
    QVERIFY(body(1)->property("visible").toBool());
    click(item("stepHeader3", guide_.get()));
    QVERIFY(!body(3)->property("visible").toBool());
    click(item("stepHeader3", guide_.get()));

    QMetaObject::invokeMethod(item("enterCodesButton", guide_.get()), "activated");
    QCOMPARE(nav_->depth(), 1);
    QCOMPARE(form()->tab(), TuyaPairForm::Tab::cloud);
    QVERIFY(!form()->codesFolded());
    QTRY_VERIFY(item("accessIdField")->hasActiveFocus());
  }

  void theStackShowsBothGuidesWithTheForm() {
    open();
    // Both stores are declared before the view that points at them, so the view is destroyed
    // first.
    NetworkSubnetStore subnets(*lib_);
    SidusStore sidus(*lib_);
    QQmlComponent component(&engine_, QUrl(kModule + "AddLightView.qml"));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(nav_.get())},
         {QStringLiteral("subnets"), QVariant::fromValue<QObject*>(&subnets)},
         {QStringLiteral("sidus"), QVariant::fromValue<QObject*>(&sidus)}})));
    QVERIFY2(view != nullptr, qPrintable(component.errorString()));
    nav_->push(QStringLiteral("tuyaGuide"), {}, form());
    QTRY_VERIFY(FindItem(view.get(), "enterCodesButton") != nullptr);
    // The guide's way back reaches the page's own form.
    form()->setTab(TuyaPairForm::Tab::manual);
    QMetaObject::invokeMethod(FindItem(view.get(), "enterCodesButton"), "activated");
    QCOMPARE(form()->tab(), TuyaPairForm::Tab::cloud);
    QCOMPARE(nav_->depth(), 0);
    nav_->finishSlide();
    nav_->push(QStringLiteral("tinyTuyaGuide"));
    QTRY_VERIFY(FindVisibleItem(view.get(), "text", QStringLiteral("Get the key with tinytuya")));
  }

  void leavingThePageCancelsPairingThenTheFind() {
    open();
    // Taken after open() and compared as a difference, so cancels made while opening don't count.
    const int before = stub_.count("lm_tuya_pair_cancel");
    panel_.reset();
    QCOMPARE(stub_.count("lm_tuya_pair_cancel"), before + 1);
    const QString all = stub_.calls();
    // The call log is in order, so positions show the sequence. A cloud cancel that never happened
    // gives -1 and fails this check too.
    QVERIFY(all.lastIndexOf(QStringLiteral("lm_tuya_pair_cancel")) <
            all.lastIndexOf(QStringLiteral("lm_tuya_cloud_cancel")));
    QVERIFY(all.lastIndexOf(QStringLiteral("lm_tuya_pair_cancel")) >
            all.lastIndexOf(QStringLiteral("lm_tuya_pair_search")));
  }

 private:
  // Builds the store over the function table as the test has left it, so changes to the table
  // belong before this call.
  void open() {
    store_ = std::make_unique<TuyaPairStore>(*lib_);
    QQmlComponent component(&engine_, QUrl(kModule + "TuyaPairPanel.qml"));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    panel_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(nav_.get())},
         {QStringLiteral("pair"), QVariant::fromValue<QObject*>(store_.get())}})));
    QVERIFY2(panel_ != nullptr, qPrintable(component.errorString()));
    // This sets only the visual parent; panel_ keeps ownership, which lets a test destroy the page
    // while the window stays.
    panel_->setParentItem(window_->contentItem());
    window_->show();
    window_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  // The page makes its own form, so the pointer is good only while panel_ lives.
  TuyaPairForm* form() const {
    return qobject_cast<TuyaPairForm*>(panel_->property("form").value<QObject*>());
  }
  // Finds hidden items as well, so visibility is for the caller to check. A missing name ends the
  // whole run through qFatal, so the result is never null.
  QQuickItem* item(const char* name, QQuickItem* in = nullptr) const {
    auto* found = (in != nullptr ? in : panel_.get())->findChild<QQuickItem*>(QLatin1String(name));
    if (found == nullptr) qFatal("no item %s", name);
    return found;
  }
  // By the item tree: a repeater's rows are not the QObject children of the page.
  static void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out) {
    for (QQuickItem* child : from->childItems()) {
      if (child->objectName() == name && child->isVisible()) out.push_back(child);
      collect(child, name, out);
    }
  }
  QList<QQuickItem*> rows(const char* name) const {
    QList<QQuickItem*> out;
    collect(panel_.get(), QLatin1String(name), out);
    // Sorted from top to bottom on screen, so at(1) is the second row the user sees, whatever the
    // order of the child items.
    std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
      return a->mapToScene({}).y() < b->mapToScene({}).y();
    });
    return out;
  }
  // Raises the signal by name without a mouse event, so it also works on the guide, which is in no
  // window.
  void click(QQuickItem* target) { QMetaObject::invokeMethod(target, "clicked"); }

  std::unique_ptr<NativeLib> lib_;
  lumora::testing::StubTuyaControls stub_;
  std::unique_ptr<TuyaPairStore> store_;
  // One engine serves all tests. It is declared before panel_ and guide_, so it outlives the items
  // created from it.
  QQmlEngine engine_;
  std::unique_ptr<AddLightNavigation> nav_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> panel_;
  std::unique_ptr<QQuickItem> guide_;
};

// The test class has Q_OBJECT in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(TuyaPairPanelTest)
#include "tuya_pair_panel_test.moc"
