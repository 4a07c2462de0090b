// A light's row in the light list on the offscreen platform, over lights of the stub engine.
#include <dlfcn.h>

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/controls/tone_segments.h"
#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"
#include "app/stores/light_store.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {

constexpr int32_t kConnectivity = 2, kAvailability = 4, kIsOn = 20;
constexpr int32_t kInt = 1;

QQuickItem* named(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

class LightRowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    entry_ = std::make_unique<ValueEntry>(*lib_);
    void* l = lib_->library();
    reset_ = reinterpret_cast<lumora_stub_reset_fn>(::dlsym(l, "lumora_stub_reset"));
    clear_ = reinterpret_cast<lumora_stub_lights_clear_fn>(::dlsym(l, "lumora_stub_lights_clear"));
    add_ = reinterpret_cast<lumora_stub_light_add_fn>(::dlsym(l, "lumora_stub_light_add"));
    set_ = reinterpret_cast<lumora_stub_light_set_fn>(::dlsym(l, "lumora_stub_light_set"));
    tone_ = reinterpret_cast<lumora_stub_light_tone_fn>(::dlsym(l, "lumora_stub_light_tone"));
  }

  void init() {
    reset_();
    clear_();
  }

  void cleanup() {
    view_.reset();
    store_.reset();
  }

  void theMarkByAvailability_data() {
    QTest::addColumn<int>("availability");
    QTest::addColumn<QString>("shown");  // "" no mark
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("opacity");
    QTest::newRow("available") << 2 << ""
                               << "" << 1.0;
    QTest::newRow("connecting") << 1 << "connecting" << QString::fromUtf8("Wi-Fi, connecting\u2026")
                                << 0.55;
    QTest::newRow("offline") << 0 << "offline"
                             << "Wi-Fi, offline" << 0.55;
  }
  void theMarkByAvailability() {
    QFETCH(int, availability);
    QFETCH(QString, shown);
    QFETCH(QString, label);
    QFETCH(double, opacity);
    QVERIFY(show(false, availability, {}));
    QQuickItem* mark = named(root(), "mark");
    QCOMPARE(mark->isVisible(), !shown.isEmpty());
    if (!shown.isEmpty()) {
      QVERIFY(named(mark, shown)->isVisible());
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(mark);
      QVERIFY(iface != nullptr);
      QCOMPARE(iface->text(QAccessible::Name), label);
    }
    QCOMPARE(named(root(), "name")->opacity(), opacity);
    QCOMPARE(named(root(), "name")->property("text").toString(), QStringLiteral("a"));
  }

  // A scene draft's row leads with its remove button: a white bold minus on a 20-point red
  // circle in a 32-point frame, and only a press on the circle removes the light.
  void theRemoveButtonTakesPressesOnItsCircleOnly_data() {
    QTest::addColumn<QPointF>("offset");  // from the circle's centre
    QTest::addColumn<bool>("removes");
    QTest::newRow("the centre") << QPointF(0, 0) << true;
    QTest::newRow("inside the rim") << QPointF(0, 9) << true;
    QTest::newRow("the square's corner") << QPointF(9, 9) << false;
    QTest::newRow("the frame beside the circle") << QPointF(13, 0) << false;
  }
  void theRemoveButtonTakesPressesOnItsCircleOnly() {
    QFETCH(QPointF, offset);
    QFETCH(bool, removes);
    QVERIFY(show(true, 2, {{"removable", true}}));
    QQuickItem* frame = named(root(), "removeFrame");
    QQuickItem* button = named(root(), "remove");
    QVERIFY(frame->isVisible() && button->isVisible());
    QCOMPARE(frame->width(), 32.0);
    QCOMPARE(QSizeF(button->width(), button->height()), QSizeF(20, 20));
    QCOMPARE(button->mapToItem(frame, QPointF(10, 10)), QPointF(16, frame->height() / 2));
    QCOMPARE(button->property("text").toString(), QString());
    QQuickItem* circle = named(button, "removeCircle");
    QCOMPARE(circle->property("radius").toDouble(), 10.0);
    QCOMPARE(circle->property("color").value<QColor>(), QColor(0xff, 0x3b, 0x30));
    QQuickItem* symbol = named(button, "removeSymbol");
    QCOMPARE(symbol->property("name").toString(), QStringLiteral("minus"));
    QVERIFY(symbol->property("valid").toBool() && symbol->property("bold").toBool());
    QCOMPARE(symbol->property("color").value<QColor>(), QColor(Qt::white));
    QCOMPARE(QSizeF(symbol->width(), symbol->height()), QSizeF(11, 11));
    // Centred, to the pixel.
    const QPointF off = symbol->mapToItem(button, QPointF(5.5, 5.5)) - QPointF(10, 10);
    QVERIFY(std::abs(off.x()) <= 0.5 && std::abs(off.y()) <= 0.5);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Remove a"));
    // The name follows the frame, 10 points on.
    QCOMPARE(named(root(), "name")->mapToItem(frame, QPointF()).x(), 32.0 + 10);

    QSignalSpy removed(root(), SIGNAL(removeRequested()));
    const QPointF at = button->mapToScene(QPointF(10, 10) + offset);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(removed.count(), removes ? 1 : 0);
  }

  void aMemberShowsItsHeaderOnly() {
    QVERIFY(show(true, 2, {{"member", true}}));
    QVERIFY(!named(root(), "tone")->isVisible());
    QVERIFY(!named(root(), "drawer")->isVisible());
    QCOMPARE(named(root(), "name")->mapToItem(root(), QPointF()).x(), 52.0);
  }

  void theDrawerFollowsTheLight_data() {
    QTest::addColumn<bool>("holds");
    QTest::newRow("not held") << false;
    QTest::newRow("held") << true;
  }
  void theDrawerFollowsTheLight() {
    QFETCH(bool, holds);
    QVERIFY(show(true, 2, {}));
    QQuickItem* drawer = named(root(), "drawer");
    QTRY_VERIFY(drawer->height() > 0);
    QVERIFY(named(root(), "Brightness") != nullptr);
    // The hold begins on the open drawer, as a pointer on the row does.
    root()->setProperty("holdsDrawer", holds);
    store_->light("a")->setIsOn(false);
    QTRY_COMPARE(drawer->property("shown").toBool(), holds);
    QTRY_COMPARE(drawer->height() > 0, holds);
  }

  void choosingAToneSwitchesItOnAndOpensTheDrawer() {
    QVERIFY(show(false, 2, {}));
    QQuickItem* drawer = named(root(), "drawer");
    QCOMPARE(drawer->height(), 0.0);
    QQuickItem* colour = named(root(), "segment-Colour");
    QVERIFY(colour != nullptr);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      colour->mapToScene(QPointF(16, 12)).toPoint());
    QVERIFY(store_->light("a")->isOn());
    QTRY_VERIFY(drawer->height() > 0);
    QVERIFY(named(root(), "Hue")->isVisible());
  }

  void theRowIconMarksAndBadgesTheLight_data() {
    QTest::addColumn<int>("availability");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("connectivity");
    QTest::addColumn<bool>("shows");
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("mark");  // "" none
    QTest::addColumn<double>("markSize");
    QTest::addColumn<double>("badge");
    QTest::addColumn<double>("glyph");
    QTest::addColumn<QString>("label");
    const QString connecting = QString::fromUtf8("Wi-Fi, connecting\u2026");
    QTest::newRow("available, on")
        << 2 << true << 1 << true << 32.0 << 1.0 << "" << 0.0 << 15.0 << 9.0 << "Wi-Fi";
    QTest::newRow("offline, off, bluetooth") << 0 << false << 2 << true << 32.0 << 0.55 << "offline"
                                             << 19.2 << 15.0 << 9.0 << "Bluetooth, offline";
    QTest::newRow("offline at 20: a 12 px triangle")
        << 0 << true << 3 << true << 20.0 << 0.55 << "offline" << 12.0 << 9.375 << 5.625
        << "USB, offline";
    QTest::newRow("connecting at 20: the spinner scaled")
        << 1 << true << 1 << true << 20.0 << 0.55 << "connecting" << 0.6875 << 9.375 << 5.625
        << connecting;
    QTest::newRow("availability not shown")
        << 0 << false << 1 << false << 32.0 << 1.0 << "" << 0.0 << 15.0 << 9.0 << "Wi-Fi";
    QTest::newRow("on screen") << 2 << false << 0 << true << 32.0 << 1.0 << "" << 0.0 << 15.0 << 9.0
                               << "On screen";
  }
  void theRowIconMarksAndBadgesTheLight() {
    QFETCH(int, availability);
    QFETCH(bool, on);
    QFETCH(int, connectivity);
    QFETCH(bool, shows);
    QFETCH(double, side);
    QFETCH(double, opacity);
    QFETCH(QString, mark);
    QFETCH(double, markSize);
    QFETCH(double, badge);
    QFETCH(double, glyph);
    QFETCH(QString, label);
    QVERIFY(show(on, availability,
                 {{"showsAvailability", shows}, {"width", side}, {"height", side}},
                 QStringLiteral("LightRowIcon"), connectivity));
    QCOMPARE(named(root(), "typeIcon")->opacity(), opacity);
    QQuickItem* spinner = named(root(), "connecting");
    QQuickItem* warning = named(root(), "offline");
    QCOMPARE(spinner->isVisible(), mark == QLatin1String("connecting"));
    QCOMPARE(warning->isVisible(), mark == QLatin1String("offline"));
    if (mark == QLatin1String("connecting")) QCOMPARE(spinner->scale(), markSize);
    if (mark == QLatin1String("offline")) {
      QCOMPARE(warning->width(), markSize);
      QCOMPARE(warning->property("name").toString(),
               QStringLiteral("exclamationmark.triangle.fill"));
    }
    // The badge sits in the lower-right corner: the accent while on, grey while off.
    QQuickItem* badgeItem = named(root(), "badge");
    QCOMPARE(badgeItem->width(), badge);
    QCOMPARE(badgeItem->x() + badgeItem->width(), side);
    QCOMPARE(badgeItem->y() + badgeItem->height(), side);
    const QColor fill = badgeItem->property("color").value<QColor>();
    const QColor accent = QQmlProperty::read(badgeItem, "palette.highlight").value<QColor>();
    QCOMPARE(fill, on ? accent : QColor::fromRgbF(174 / 255.0, 174 / 255.0, 178 / 255.0));
    QVERIFY(accent != QColor::fromRgbF(174 / 255.0, 174 / 255.0, 178 / 255.0));
    QQuickItem* badgeGlyph = named(root(), "badgeGlyph");
    QCOMPARE(badgeGlyph->property("glyphSize").toDouble(), glyph);
    QCOMPARE(badgeGlyph->property("connectivity").toInt(), connectivity);
    QCOMPARE(badgeGlyph->property("color").value<QColor>(), QColor(Qt::white));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(root());
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->text(QAccessible::Name), label);
  }

  void aRowWithIconsDrawsItsIconInPlaceOfTheMark() {
    QVERIFY(show(false, 0, {{"iconsShown", true}}));
    QVERIFY(named(root(), "rowIcon")->isVisible());
    QVERIFY(!named(root(), "mark")->isVisible());
    QVERIFY(named(named(root(), "rowIcon"), "offline")->isVisible());
    view_.reset();
    store_.reset();
    clear_();
    QVERIFY(show(false, 0, {}));
    QVERIFY(!named(root(), "rowIcon")->isVisible());
    QVERIFY(named(root(), "mark")->isVisible());
  }

 private:
  bool show(bool on, int availability, QVariantMap properties,
            const QString& view = QStringLiteral("LightRow"), int connectivity = 1) {
    const int32_t h = add_("a");
    set_(h, kInt, kIsOn, on ? "1" : "0");
    set_(h, kInt, kAvailability, QByteArray::number(availability).constData());
    set_(h, kInt, kConnectivity, QByteArray::number(connectivity).constData());
    tone_(h, "white", "White", 0);
    tone_(h, "colour", "Colour", 1);
    store_ = std::make_unique<LightStore>(*lib_);
    const LightRef light = store_->light("a");
    if (light == nullptr) return false;
    properties.insert("light", QVariant::fromValue<QObject*>(light.get()));
    if (view == QLatin1String("LightRow"))
      properties.insert("entry", QVariant::fromValue<QObject*>(entry_.get()));
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties(properties);
    view_->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/%1.qml").arg(view)));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    view_->resize(434, 400);
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
  }

  QQuickItem* root() const { return view_->rootObject(); }

  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<ValueEntry> entry_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<QQuickView> view_;
  lumora_stub_reset_fn reset_ = nullptr;
  lumora_stub_lights_clear_fn clear_ = nullptr;
  lumora_stub_light_add_fn add_ = nullptr;
  lumora_stub_light_set_fn set_ = nullptr;
  lumora_stub_light_tone_fn tone_ = nullptr;
};

QTEST_MAIN(LightRowTest)
#include "light_row_test.moc"
