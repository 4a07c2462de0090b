// The amaran account page over the vendor-cloud store and the stub engine, on the offscreen
// platform: sign-in needs all three fields, a sign-in seen on the page titles it with the
// engine's result (the mock ending split off into the note), a refresh with the same number of
// lights keeps that title, another number returns it to "Welcome back!", as does opening the page
// while signed in.
#include "app/addlight/amaran_account.h"

#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

namespace {
constexpr char kMock[] = "Mock pairing is on. No light was contacted.";
}

class AmaranAccountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(count_, "lumora_stub_count");
    get(fire_, "lumora_stub_sidus_fire");
  }
  void init() { reset_(); }
  void cleanup() {
    view_.reset();
    store_.reset();
  }

  void theMockEndingIsSplitOff_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("mock");
    QTest::newRow("plain") << "Imported 3 lights"
                           << "Imported 3 lights" << false;
    QTest::newRow("mock") << QString("Imported 3 lights ") + kMock << "Imported 3 lights" << true;
    QTest::newRow("mock alone") << QString(kMock) << "" << true;
  }
  void theMockEndingIsSplitOff() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QFETCH(bool, mock);
    bool had = false;
    QCOMPARE(AmaranAccount::shownMessage(message, &had), shown);
    QCOMPARE(had, mock);
  }

  void aSignInOnThePageTitlesItUntilTheCountChanges() {
    QVERIFY(show());
    QVERIFY(FindItem(root(), "signInForm")->isVisible());
    QQuickItem* button = FindItem(root(), "signInButton");
    FindItem(root(), "emailField")->setProperty("text", "me@example.com");
    FindItem(root(), "passwordField")->setProperty("text", "secret");
    QVERIFY(!button->isEnabled());  // no region yet
    // The system blue, not the desktop's accent.
    QCOMPARE(button->property("color").value<QColor>(), QColor(0, 122, 255));
    // "Select your region…", then the three regions (the divider under the first is no entry).
    QQuickItem* picker = FindItem(root(), "regionPicker");
    QCOMPARE(picker->property("count").toInt(), 4);
    picker->setProperty("currentIndex", 1);
    QVERIFY(button->isEnabled());
    picker->setProperty("currentIndex", 0);
    QVERIFY(!button->isEnabled());
    picker->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(button, "activated");
    QCOMPARE(count_("lm_sidus_sign_in"), 1);
    QCOMPARE(root()->property("region").toInt(), 1);  // Europe
    QVERIFY(store_->busy());

    account(true, QString("Imported 3 lights ") + kMock, "1\tA\n2\tB\n3\tC");
    QVERIFY(!store_->busy());
    QVERIFY(FindItem(root(), "signedIn")->isVisible());
    QCOMPARE(title(), QStringLiteral("Imported 3 lights"));
    QCOMPARE(note(), QString::fromLatin1(kMock));

    account(true, "Refreshed 3 lights", "1\tA\n2\tB\n3\tC");
    QCOMPARE(title(), QStringLiteral("Imported 3 lights"));
    QCOMPARE(note(), QStringLiteral("Refreshed 3 lights"));

    account(true, "Refreshed 2 lights", "1\tA\n2\tB");
    QCOMPARE(title(), QStringLiteral("Welcome back!"));
    QCOMPARE(note(), QStringLiteral("Refreshed 2 lights"));
  }

  void aPageOpenedWhileSignedInWelcomesBack() {
    answer_("lm_sidus_is_signed_in", "1");
    answer_("lm_sidus_last_message", "Imported 1 lights");
    QVERIFY(show());
    QVERIFY(FindItem(root(), "signedIn")->isVisible());
    QCOMPARE(title(), QStringLiteral("Welcome back!"));
    QCOMPARE(note(), QStringLiteral("Imported 1 lights"));
    // No lights: only the two help cards.
    QVERIFY(!FindItem(root(), "importedLights")->isVisible());
    QVERIFY(FindItem(root(), "sidus.notResponding")->isVisible());
  }

  // The status line keeps the height of two lines, empty or not, and cuts a longer text there.
  void theStatusLineHoldsTwoLines() {
    answer_("lm_sidus_is_signed_in", "1");
    QVERIFY(show());
    QQuickItem* status = FindItem(root(), "accountStatus");
    QQuickItem* text = FindItem(status, "statusText");
    const double empty = status->height();
    QVERIFY(empty > 12 + 20);
    QString longer;
    for (int i = 0; i < 40; ++i) longer += QStringLiteral("Refreshed lights again ");
    for (const QString& message : {QStringLiteral("Refreshed 2 lights"), longer}) {
      account(true, message, "");
      QCOMPARE(status->height(), empty);
      QVERIFY(text->property("lineCount").toInt() <= 2);
    }
    QVERIFY(text->property("truncated").toBool());
  }

  // The light list is as tall as its lights until the signed-in column, which ends 60 points
  // above the page's bottom, runs out of room; then it scrolls.
  void theLightListGrowsUntilTheColumnReachesItsEnd_data() {
    QTest::addColumn<int>("lights");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("one light") << 1 << false;
    QTest::newRow("fifteen lights") << 15 << true;
  }
  void theLightListGrowsUntilTheColumnReachesItsEnd() {
    QFETCH(int, lights);
    QFETCH(bool, scrolls);
    QByteArray rows;
    for (int i = 0; i < lights; ++i) rows += "1\tLight " + QByteArray::number(i) + "\n";
    answer_("lm_sidus_is_signed_in", "1");
    answer_("lm_sidus_imported_lights", rows.constData());
    QVERIFY(show());
    QQuickItem* list = FindItem(root(), "lightsScroll");
    QQuickItem* column = FindItem(root(), "signedIn");
    const auto end = [&] { return column->mapToItem(root(), QPointF(0, column->height())).y(); };
    QTRY_VERIFY(list->property("contentHeight").toDouble() > lights * 34);
    const double content = list->property("contentHeight").toDouble();
    if (scrolls) {
      QTRY_COMPARE(end(), 520.0 - 60);
      QVERIFY(list->height() < content);
    } else {
      QTRY_COMPARE(list->height(), content);
      QVERIFY(end() < 520.0 - 60);
    }
  }

 private:
  template <class F>
  void get(F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(lib_->library(), name));
    QVERIFY(fn != nullptr);
  }
  // The engine's account after an operation, and its status notification.
  void account(bool signedIn, const QString& message, const char* lights) {
    answer_("lm_sidus_is_signed_in", signedIn ? "1" : "0");
    answer_("lm_sidus_email", "me@example.com");
    answer_("lm_sidus_last_message", message.toUtf8().constData());
    answer_("lm_sidus_imported_lights", lights);
    QSignalSpy refreshed(store_.get(), &SidusStore::changed);
    fire_(1);
    QVERIFY(refreshed.wait(2000));
  }
  bool show() {
    store_ = std::make_unique<SidusStore>(*lib_);
    view_ = std::make_unique<QQuickView>();
    return lumora::testing::ShowView(
        *view_,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/AmaranAccountPanel.qml")),
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&nav_)},
         {QStringLiteral("sidus"), QVariant::fromValue<QObject*>(store_.get())}});
  }
  QQuickItem* root() const { return view_->rootObject(); }

  QString title() const { return FindItem(root(), "accountTitle")->property("title").toString(); }
  QString note() const { return FindItem(root(), "accountStatus")->property("note").toString(); }

  std::unique_ptr<NativeLib> lib_;
  AddLightNavigation nav_;
  std::unique_ptr<SidusStore> store_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_sidus_fire_fn fire_ = nullptr;
};

QTEST_MAIN(AmaranAccountTest)
#include "amaran_account_test.moc"
