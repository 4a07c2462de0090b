// The pickers whose first entry stands for no choice, with a divider under it (the amaran account
// page's region, the Razer page's Wi-Fi network), in a shown window on the offscreen platform and
// used by keys alone or by the mouse: the divider never becomes the value, Down from the first
// entry lands on the first choice, Return in the open list picks and does nothing else, and the
// Razer page keeps the network it shows.
#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/razer_pair_store.h"
#include "app/stores/sidus_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

namespace {

const QStringList kNetworks = {QStringLiteral("Home"), QStringLiteral("Office"),
                               QStringLiteral("Cabin")};
const QStringList kRegions = {QStringLiteral("US / Rest of world"), QStringLiteral("Europe"),
                              QStringLiteral("China")};

}  // namespace

class DividedPickerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The pages read the shared stores, which bind the shared engine: the stub.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    QVERIFY(NativeLib::shared().isLoaded());
    get(reset_, "lumora_stub_reset");
    get(answer_, "lumora_stub_answer");
    get(count_, "lumora_stub_count");
    get(fire_, "lumora_stub_pairing_fire");
    RazerPairStore::shared();
  }
  void init() { reset_(); }
  void cleanup() {
    view_.reset();
    sidus_.reset();
  }

  // Each action is followed by the choice it leaves (-1: none). "Space" opens the list, "Return"
  // picks the highlighted entry, "divider" clicks the divider in the open list, "click N" the
  // entry N (the entry for none is 0).
  void theDividerIsNeverTheValue_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QList<int>>("choices");
    for (const char* page : {"amaran", "razer"}) {
      const auto row = [page](const char* name) {
        return &(QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(page, name))) << page);
      };
      *row("keys from none") << -1 << QStringList{"Down", "Down", "Up", "Up", "Up"}
                             << QList<int>{0, 1, 0, -1, -1};
      *row("keys back from a choice")
          << 1 << QStringList{"Up", "Up", "Down"} << QList<int>{0, -1, 0};
      *row("highlight and Return from none")
          << -1 << QStringList{"Space", "Down", "Return"} << QList<int>{-1, -1, 0};
      *row("highlight and Return over the divider, both ways")
          << 0 << QStringList{"Space", "Up", "Down", "Up", "Return"} << QList<int>{0, 0, 0, 0, -1};
      *row("the mouse on the divider")
          << 1 << QStringList{"Space", "divider", "divider", "click 3"} << QList<int>{1, 1, 1, 2};
    }
  }
  void theDividerIsNeverTheValue() {
    QFETCH(QString, page);
    QFETCH(int, start);
    QFETCH(QStringList, actions);
    QFETCH(QList<int>, choices);
    const bool razer = page == QStringLiteral("razer");
    QVERIFY(razer ? showRazer(start) : showAmaran(start));
    QQuickItem* picker = FindItem(root(), razer ? "networkPicker" : "regionPicker");
    QCOMPARE(picker->property("choice").toInt(), start);
    QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    picker->forceActiveFocus();
    QTRY_VERIFY(picker->hasActiveFocus());
    QObject* list = picker->property("popup").value<QObject*>();
    const QStringList& names = razer ? kNetworks : kRegions;

    for (int i = 0; i < actions.size(); ++i) {
      const QString& action = actions[i];
      if (action == QStringLiteral("Space")) {
        QTest::keyClick(view_.get(), Qt::Key_Space);
        QTRY_VERIFY(list->property("opened").toBool());
      } else if (action == QStringLiteral("divider") ||
                 action.startsWith(QStringLiteral("click"))) {
        const int at = action == QStringLiteral("divider") ? 0 : action.section(' ', 1).toInt();
        QQuickItem* entry = FindItem(
            view_->contentItem(), (razer ? "networkEntry" : "regionEntry") + QString::number(at));
        QVERIFY(entry != nullptr && entry->isVisible());
        // The divider is the band under the entry for none.
        const QPointF point = action == QStringLiteral("divider")
                                  ? QPointF(entry->width() / 2, entry->height() - 4)
                                  : QPointF(entry->width() / 2, entry->height() / 2);
        QTest::mouseClick(view_.get(), Qt::LeftButton, {}, entry->mapToScene(point).toPoint());
      } else {
        QTest::keyClick(view_.get(), action == QStringLiteral("Up")     ? Qt::Key_Up
                                     : action == QStringLiteral("Down") ? Qt::Key_Down
                                                                        : Qt::Key_Return);
      }
      const int choice = picker->property("choice").toInt();
      QVERIFY2(choice == choices[i],
               qPrintable(QStringLiteral("after %1 (%2): %3").arg(action).arg(i).arg(choice)));
      const QString shown = choice >= 0 ? names[choice] : QString();
      if (choice >= 0) QCOMPARE(picker->property("currentText").toString(), shown);
      // The divider has no text: neither the value nor the highlight in the open list is it.
      QVERIFY(!picker->property("currentText").toString().isEmpty());
      if (list->property("visible").toBool()) {
        QString highlighted;
        QMetaObject::invokeMethod(picker, "textAt", Q_RETURN_ARG(QString, highlighted),
                                  Q_ARG(int, picker->property("highlightedIndex").toInt()));
        QVERIFY2(!highlighted.isEmpty(), qPrintable(action));
      }
      // What the page holds is what the picker shows; Return in the list starts nothing.
      if (razer) {
        QCOMPARE(root()->property("ssid").toString(), shown);
        QCOMPARE(root()->property("step").toString(), QStringLiteral("wifi"));
        QCOMPARE(count_("lm_razer_pair_provision"), 0);
      } else {
        QCOMPARE(root()->property("region").toInt(), choice);
        QCOMPARE(count_("lm_sidus_sign_in"), 0);
      }
    }
  }

  // The network list read again (the same names in another order, or one more) keeps the chosen
  // network shown and held.
  void theRazerPageKeepsItsNetworkWhenTheListIsReadAgain() {
    QVERIFY(showRazer(1));
    QQuickItem* picker = FindItem(root(), "networkPicker");
    for (const char* networks : {"Cabin|Office|Home", "Attic|Cabin|Office|Home"}) {
      const int count = QString::fromLatin1(networks).count('|') + 1;
      answer_("lm_razer_pair_network_count", QByteArray::number(count).constData());
      answer_("lm_razer_pair_network_get", networks);
      fire_("razer", 1);
      QTRY_COMPARE(RazerPairStore::shared().networks().size(), count);
      QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Office"));
      QCOMPARE(root()->property("ssid").toString(), QStringLiteral("Office"));
    }
  }

 private:
  template <class F>
  void get(F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(NativeLib::shared().library(), name));
    QVERIFY2(fn != nullptr, name);
  }

  // The Razer page on its Wi-Fi step, the light having listed three networks; `start` the one
  // chosen, -1 for none.
  bool showRazer(int start) {
    answer_("lm_razer_pair_network_count", "3");
    answer_("lm_razer_pair_network_get", "Home|Office|Cabin");
    fire_("razer", 1);
    if (!QTest::qWaitFor([] { return RazerPairStore::shared().networks() == kNetworks; }, 5000)) {
      return false;
    }
    if (!show(QStringLiteral("RazerAddPanel"), {})) return false;
    root()->setProperty("step", QStringLiteral("wifi"));
    root()->setProperty("ssid", start >= 0 ? kNetworks[start] : QString());
    return true;
  }

  // The amaran sign-in form with e-mail and password typed, so that only the region is missing;
  // `start` the region chosen, -1 for none.
  bool showAmaran(int start) {
    sidus_ = std::make_unique<SidusStore>(NativeLib::shared());
    if (!show(QStringLiteral("AmaranAccountPanel"),
              {{QStringLiteral("sidus"), QVariant::fromValue<QObject*>(sidus_.get())}})) {
      return false;
    }
    FindItem(root(), "emailField")->setProperty("text", QStringLiteral("me@example.com"));
    FindItem(root(), "passwordField")->setProperty("text", QStringLiteral("secret"));
    QQuickItem* picker = FindItem(root(), "regionPicker");
    int at = 0;
    if (start >= 0) {
      QMetaObject::invokeMethod(picker, "find", Q_RETURN_ARG(int, at),
                                Q_ARG(QString, kRegions[start]));
    }
    picker->setProperty("currentIndex", at);
    return true;
  }

  bool show(const QString& page, QVariantMap properties) {
    properties.insert(QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&nav_));
    view_ = std::make_unique<QQuickView>();
    return lumora::testing::ShowView(
        *view_,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/%1.qml").arg(page)),
        properties);
  }
  QQuickItem* root() const { return view_->rootObject(); }

  AddLightNavigation nav_;
  std::unique_ptr<SidusStore> sidus_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_pairing_fire_fn fire_ = nullptr;
};

QTEST_MAIN(DividedPickerTest)
#include "divided_picker_test.moc"
