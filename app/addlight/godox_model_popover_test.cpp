// The Godox page's model popover over a catalogue longer than its list, on the stub engine: each
// opening brings the chosen model to the middle of the list, and a model chosen with the arrow
// keys stays the page's choice when Esc or a click outside closes the popover, and is the one
// "Finish" pairs.
#include <dlfcn.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/godox_pairing_store.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

class GodoxModelPopoverTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The page reads the shared store, which binds the shared engine: the stub.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    void* lib = NativeLib::shared().library();
    QVERIFY(lib != nullptr);
    get(lib, answer_, "lumora_stub_answer");
    get(lib, calls_, "lumora_stub_calls");
    get(lib, fire_, "lumora_stub_godox_fire");
    // Forty rows, the last the catch-all; the store reads them once.
    QStringList names;
    QStringList summaries;
    for (int i = 0; i < 39; ++i) {
      names << QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0'));
      summaries << QStringLiteral("5600K");
    }
    names << QStringLiteral("Other Godox light");
    summaries << QStringLiteral("2800–6500K");
    answer_("lm_godox_model_count", "40");
    answer_("lm_godox_model_name", names.join('|').toUtf8().constData());
    answer_("lm_godox_model_summary", summaries.join('|').toUtf8().constData());
    QCOMPARE(GodoxPairingStore::shared().modelCount(), 40);
  }

  void eachOpeningCentresTheChoiceAndAKeyedChoiceOutlivesTheClose() {
    view_ = std::make_unique<QQuickView>();
    QVERIFY(lumora::testing::ShowView(
        *view_,
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/GodoxPairPanel.qml")),
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&nav_)}}));
    QMetaObject::invokeMethod(FindItem(root(), "scanButton"), "activated");
    // One light, detected as the 31st model.
    answer_("lm_godox_pairing_busy", "0");
    answer_("lm_godox_candidate_count", "1");
    answer_("lm_godox_candidate_id", "DEV1");
    answer_("lm_godox_candidate_name", "GD_LED");
    answer_("lm_godox_candidate_rssi", "-48");
    answer_("lm_godox_candidate_model", "30");
    fire_(1);
    QTRY_VERIFY(FindItem(root(), "modelStep")->isVisible());
    QCOMPARE(title(), QStringLiteral("Godox M30"));

    for (int opening = 0; opening < 2; ++opening) {
      QQuickItem* popup = openPopover();
      QVERIFY(popup != nullptr);
      QTRY_VERIFY2(centred(popup, QStringLiteral("Godox M30")), "M30 not in the list's middle");
      QTest::keyClick(view_.get(), Qt::Key_Escape);
      QTRY_VERIFY(!popup->isVisible());
      QCOMPARE(title(), QStringLiteral("Godox M30"));
    }

    QQuickItem* popup = openPopover();
    QTRY_VERIFY(centred(popup, QStringLiteral("Godox M30")));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(title(), QStringLiteral("Godox M32"));
    // Once more, closed by a click outside it.
    popup = openPopover();
    QTRY_VERIFY(centred(popup, QStringLiteral("Godox M32")));
    QTest::keyClick(view_.get(), Qt::Key_Down);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(title(), QStringLiteral("Godox M33"));
    QQuickItem* finish = FindItem(FindItem(root(), "finishButton"), "stepButton");
    QVERIFY(finish->isEnabled());
    click(finish);
    QVERIFY2(calls().contains(QStringLiteral("lm_godox_provision(DEV1|")) &&
                 calls().contains(QStringLiteral("|33)")),
             qPrintable(calls()));
  }

 private:
  template <class F>
  void get(void* lib, F& fn, const char* name) {
    fn = reinterpret_cast<F>(::dlsym(lib, name));
    QVERIFY2(fn != nullptr, name);
  }
  QQuickItem* root() const { return view_->rootObject(); }
  QString title() const {
    return FindItem(root(), "modelButtonTitle")->property("text").toString();
  }
  QString calls() const {
    char* text = calls_();
    const QString out = QString::fromUtf8(text);
    ::free(text);
    return out;
  }
  QQuickItem* openPopover() {
    click(FindItem(root(), "modelButton"));
    QQuickItem* popup = nullptr;
    if (!QTest::qWaitFor([&] {
          popup = FindItem(view_->contentItem(), "popupChooser");
          return popup != nullptr && popup->isVisible();
        })) {
      return nullptr;
    }
    return popup;
  }
  // The row titled `title` sits in the middle of the visible list, within half a row.
  static bool centred(QQuickItem* popup, const QString& title) {
    QQuickItem* list = FindItem(popup, QStringLiteral("modelList"));
    QQuickItem* row = FindItem(popup, QStringLiteral("model-") + title);
    if (list == nullptr || row == nullptr || !row->isVisible()) return false;
    const double rowMiddle = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
    return std::abs(rowMiddle - list->height() / 2) < row->height() / 2;
  }
  void click(QQuickItem* item) { lumora::testing::ClickCentre(*view_, item); }

  AddLightNavigation nav_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
  lumora_stub_godox_fire_fn fire_ = nullptr;
};

QTEST_MAIN(GodoxModelPopoverTest)
#include "godox_model_popover_test.moc"
