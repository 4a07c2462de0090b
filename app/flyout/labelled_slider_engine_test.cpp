// The labelled slider and its exact-value entry on the offscreen platform, typing the way a user
// does, with the real engine reading what was typed.
#include <QAccessible>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/controls/value_entry.h"
#include "app/engine/native_lib.h"

using namespace lumora::app;

#include "testing/qt/quick_items.h"

namespace {

using lumora::testing::FindItem;

// The middle of the item in window coordinates, rounded to whole pixels as the mouse events need.
QPoint centreOf(QQuickItem* item) {
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The owner's model: it takes every write and shows it back.
class WriteRecorder : public QObject {
  Q_OBJECT
 public:
  // Both pointers are borrowed and used by record() without a check, so show() sets them before it
  // connects the signal.
  QList<double>* writes = nullptr;
  QObject* slider = nullptr;
 public slots:
  void record(double value) {
    *writes << value;
    // Showing the write back keeps the slider's value equal to the last one written, until a test
    // sets another value itself.
    slider->setProperty("value", value);
  }
};

}  // namespace

// The tests click, type and drag in a real window, and the recorder collects what the slider
// writes in writes_. Most checks come down to whether a gesture wrote nothing or exactly one
// value, and which.
class LabelledSliderEngineTest : public QObject {
  Q_OBJECT

 private slots:
  // Takes the process-wide library, so main() has to set the environment before this first use.
  // When loading fails, the library's own status text is printed as the reason.
  void initTestCase() {
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    entry_ = std::make_unique<ValueEntry>(NativeLib::shared());
  }

  void cleanup() {
    view_.reset();
    // The default locale belongs to the whole process; without this the German rows would change
    // how later rows read their numbers.
    QLocale::setDefault(QLocale::c());
  }

  // Halves round away from zero: 2.5 opens as 3 and -2.5 as -3. A value with no 64-bit integer
  // form opens an empty field; 1e19 is past the limit of about 9.22e18.
  void theTextTheEntryOpensWith_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("draft");
    QTest::newRow("rounded") << 37.6 << "38";
    QTest::newRow("a half, up") << 2.5 << "3";
    QTest::newRow("a half below zero, away from it") << -2.5 << "-3";
    QTest::newRow("not a number") << qQNaN() << "";
    QTest::newRow("infinite") << qInf() << "";
    QTest::newRow("beyond a 64-bit integer") << 1e19 << "";
  }
  void theTextTheEntryOpensWith() {
    QFETCH(double, value);
    QFETCH(QString, draft);
    QCOMPARE(ValueEntry::openingDraft(value), draft);
  }

  void typingAnExactValue_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("keys");      // typed after clearing the field; "" types nothing
    QTest::addColumn<QVariant>("written");  // null: nothing written
    const QVariant none;
    // The draft shows 38 for a value of 37.6. Closing it untouched must not write, or merely
    // looking at the entry would round the value; typing the same 38 is an edit and writes 38.
    QTest::newRow("opened and closed unchanged") << 37.6 << 1.0 << 100.0 << "C"
                                                 << "" << none;
    QTest::newRow("restored to what it opened with") << 37.6 << 1.0 << 100.0 << "C"
                                                     << "38" << QVariant(38.0);
    // Numbers outside the range are clamped, not refused: 0 becomes 1 and 150 becomes 100.
    QTest::newRow("below the range") << 50.0 << 1.0 << 100.0 << "C"
                                     << "0" << QVariant(1.0);
    QTest::newRow("above the range") << 50.0 << 1.0 << 100.0 << "C"
                                     << "150" << QVariant(100.0);
    // In German the comma is the decimal separator, so "12,5" writes 12.5. The full stop groups
    // thousands there, and "12.5" is refused rather than read as 125.
    QTest::newRow("comma locale, comma") << 50.0 << 0.0 << 100.0 << "de_DE"
                                         << "12,5" << QVariant(12.5);
    QTest::newRow("comma locale, full stop") << 50.0 << 0.0 << 100.0 << "de_DE"
                                             << "12.5" << none;
    // The escape takes exactly four hex digits, so the text is the typographic minus U+2212
    // followed by "20". It has to read the same as the ASCII hyphen in the next row.
    QTest::newRow("minus sign") << 0.0 << -50.0 << 50.0 << "C" << QString::fromUtf8("\u221220")
                                << QVariant(-20.0);
    QTest::newRow("hyphen-minus") << 0.0 << -50.0 << 50.0 << "C"
                                  << "-20" << QVariant(-20.0);
    // From here on the text is refused as a whole: a plus sign, a separator with no digit on one
    // side, or a unit writes nothing, and no part of the number is used.
    QTest::newRow("plus sign") << 0.0 << -50.0 << 50.0 << "C"
                               << "+20" << none;
    QTest::newRow("starts with the separator") << 0.0 << -50.0 << 50.0 << "C"
                                               << ".5" << none;
    QTest::newRow("ends with the separator") << 0.0 << -50.0 << 50.0 << "C"
                                             << "5." << none;
    QTest::newRow("a unit") << 10.0 << 0.0 << 100.0 << "C"
                            << "20%" << none;
  }
  void typingAnExactValue() {
    QFETCH(double, start);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, locale);
    QFETCH(QString, keys);
    QFETCH(QVariant, written);
    // Set before the slider is built, so that the field opens and reads its text under the row's
    // locale.
    QLocale::setDefault(QLocale(locale));
    QVERIFY(show({{"value", start}, {"from", from}, {"to", to}, {"title", "Brightness"}}));
    QVERIFY(openEntry());
    QQuickItem* field = FindItem(root(), "valueField");
    QCOMPARE(field->property("text").toString(), ValueEntry::openingDraft(start));
    // A row without keys leaves the opening draft alone, so Return meets a field nobody has
    // edited.
    if (!keys.isEmpty()) {
      clearField();
      type(keys);
    }
    // Return closes the field in each row, including those whose text is refused.
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QVERIFY(!field->isVisible());
    // With nothing written this compares two null variants. The size check after it rules out a
    // double write, such as one from Return and another from the field losing focus as it closes.
    QCOMPARE(writes_.isEmpty() ? QVariant() : QVariant(writes_.last()), written);
    QVERIFY(writes_.size() <= 1);
  }

  // Escape has to drop the draft for good: the focus change that follows must not bring the 70
  // back. The second half types the same text and leaves by focus alone, which does commit.
  void escapeThenFocusLossWritesNothing() {
    QVERIFY(show({{"value", 40.0}, {"from", 1.0}, {"to", 100.0}, {"title", "Brightness"}}));
    QVERIFY(openEntry());
    clearField();
    type("70");
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    QQuickItem* field = FindItem(root(), "valueField");
    QVERIFY(!field->isVisible());
    // Focus leaves the field.
    root()->forceActiveFocus();
    // Lets queued events run, so that a late write would be in the list before it is checked.
    QCoreApplication::processEvents();
    QVERIFY(writes_.isEmpty());
    // Focus loss while editing commits.
    QVERIFY(openEntry());
    clearField();
    type("70");
    root()->forceActiveFocus();
    // The exact list also covers the first half: had the escaped 70 been written at any point,
    // there would be two entries.
    QTRY_COMPARE(writes_, QList<double>{70.0});
  }

  void whileDraggingTheValueFollowsTheHand_data() {
    QTest::addColumn<QVariantList>("ramp");
    QTest::newRow("plain track") << QVariantList{};
    QTest::newRow("ramp track") << QVariantList{QColor(Qt::red), QColor(Qt::blue)};
  }
  void whileDraggingTheValueFollowsTheHand() {
    QFETCH(QVariantList, ramp);
    QVERIFY(show(
        {{"value", 20.0}, {"from", 0.0}, {"to", 100.0}, {"title", "Brightness"}, {"ramp", ramp}}));
    QQuickItem* track = FindItem(root(), "track");
    // The ramp is drawn under the knob only when there is one.
    QCOMPARE(FindItem(root(), "ramp") != nullptr, !ramp.isEmpty());
    if (!ramp.isEmpty()) {
      // Red at its left end, blue at its right end.
      QQuickItem* bar = FindItem(root(), "ramp");
      // Reads the colour drawn at a fraction of the bar's width, halfway down. The grabbed image
      // is in device pixels, so the scene point is scaled: at a ratio of 2, (10, 12) is read at
      // (20, 24).
      const auto at = [&](double fraction) {
        const QPointF p = bar->mapToScene(QPointF(bar->width() * fraction, bar->height() / 2));
        const QImage image = view_->grabWindow();
        return image.pixelColor((p * image.devicePixelRatio()).toPoint());
      };
      // Polled until the first frame is drawn. Sampling at 2% and 98% keeps off the edges; an even
      // blend has red near 250 and blue near 5 at the first point, well within the limits.
      QTRY_VERIFY(at(0.02).red() > 200 && at(0.02).blue() < 60);
      QVERIFY(at(0.98).blue() > 200 && at(0.98).red() < 60);
    }
    QQuickItem* text = FindItem(root(), "valueText");
    const QPoint left =
        track->mapToScene(QPointF(track->width() * 0.2, track->height() / 2)).toPoint();
    const QPoint right =
        track->mapToScene(QPointF(track->width() * 0.8, track->height() / 2)).toPoint();
    QTest::mousePress(view_.get(), Qt::LeftButton, {}, left);
    // Moves in ten steps with the button held, as a hand would; the tenth lands exactly on the
    // right point. That is near 80 on the 0 to 100 scale, so asking for more than 60 leaves room
    // for the knob's insets.
    for (int i = 1; i <= 10; ++i) {
      QTest::mouseMove(view_.get(), left + (right - left) * i / 10);
    }
    QVERIFY(!writes_.isEmpty());
    // The recorder has already shown this value back, so model and hand agree here. Only setting 5
    // from outside makes them differ while the button is down.
    const double hand = writes_.last();
    QVERIFY(hand > 60);
    // The model reads back something else meanwhile: the slider keeps the hand's value.
    root()->setProperty("value", 5.0);
    QCOMPARE(root()->property("trackValue").toDouble(), hand);
    QCOMPARE(labelOf(text), ValueEntry::format("percent", hand));
    // The pointer is already at this spot. If the release wrote once more, the recorder would show
    // that value back, so reading 5 afterwards also proves that it writes nothing.
    QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, right);
    // Released: the model again.
    QCOMPARE(root()->property("trackValue").toDouble(), 5.0);
    QCOMPARE(labelOf(text), QStringLiteral("5%"));
  }

  // Rows without bounds expect the slider's defaults, 0% to 100%. Captions replace the formatted
  // bounds, and an accessibility name wins over the title.
  void rangeAndNames_data() {
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<bool>("range");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("name");
    QTest::newRow("no captions: the formatted bounds")
        << QVariantMap{{"from", 1.0}, {"to", 100.0}, {"title", "Brightness"}} << true << "1%"
        << "100%"
        << "Brightness";
    QTest::newRow("captions") << QVariantMap{{"from", 2900.0},       {"to", 7000.0},
                                             {"unit", "kelvin"},     {"minCaption", "Warm"},
                                             {"maxCaption", "Cool"}, {"title", "Temperature"}}
                              << true << "Warm"
                              << "Cool"
                              << "Temperature";
    QTest::newRow("no range shown")
        << QVariantMap{{"showsRange", false}, {"title", "Red"}} << false << ""
        << ""
        << "Red";
    QTest::newRow("a name beside the title")
        << QVariantMap{{"title", "Hue"}, {"accessibilityName", "Colour hue"}} << true << "0%"
        << "100%"
        << "Colour hue";
    QTest::newRow("no title, no name") << QVariantMap{} << true << "0%"
                                       << "100%"
                                       << "";
  }
  void rangeAndNames() {
    QFETCH(QVariantMap, properties);
    QFETCH(bool, range);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, name);
    QVERIFY(show(properties));
    QCOMPARE(FindItem(root(), "ticks")->isVisible(), range);
    QCOMPARE(FindItem(root(), "axis")->isVisible(), range);
    // The track keeps its height of 24 whether or not the range is shown.
    QCOMPARE(FindItem(root(), "track")->height(), 24.0);
    if (range) {
      QCOMPARE(FindItem(root(), "lowerEnd")->property("text").toString(), lower);
      QCOMPARE(FindItem(root(), "upperEnd")->property("text").toString(), upper);
    }
    QCOMPARE(accessibleName(FindItem(root(), "track")), name);
    // With neither title nor name this expects " value", leading space included.
    QCOMPARE(accessibleName(FindItem(root(), "valueText")), name + " value");
  }

 private:
  // The map is taken by value because the entry is added to it. The list is emptied first, or a
  // row would see the writes of the one before. The signal comes from QML, so it is connected by
  // its string signature.
  bool show(QVariantMap properties) {
    writes_.clear();
    properties.insert("entry", QVariant::fromValue<QObject*>(entry_.get()));
    view_ = std::make_unique<QQuickView>();
    view_->setInitialProperties(properties);
    view_->setSource(
        QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Controls/LabelledSlider.qml")));
    if (view_->status() != QQuickView::Ready) {
      qWarning() << view_->errors();
      return false;
    }
    recorder_.writes = &writes_;
    recorder_.slider = root();
    QObject::connect(root(), SIGNAL(valueWritten(double)), &recorder_, SLOT(record(double)));
    view_->resize(320, 80);
    view_->show();
    // The tests type as well as click, and openEntry() asks for active focus, so being exposed is
    // not enough: the window has to be active.
    return QTest::qWaitForWindowActive(view_.get());
  }

  // True only when the click left the field both visible and focused, which type() and
  // clearField() need because they send their keys to the window and not to an item.
  bool openEntry() {
    QQuickItem* text = FindItem(root(), "valueText");
    if (text == nullptr) return false;
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centreOf(text));
    QQuickItem* field = FindItem(root(), "valueField");
    return field != nullptr && field->isVisible() && field->hasActiveFocus();
  }

  // Each character as the key that gives it (Qt Test types only into widgets).
  void type(const QString& text) {
    for (const QChar c : text) {
      // A digit gets its own key, so "7" is Key_0 + 7 = Key_7. A comma, a sign or U+2212 goes out
      // as an unknown key, and the text sent along with it carries the character.
      const Qt::Key key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_unknown;
      QTest::sendKeyEvent(QTest::Click, view_.get(), key, QString(c), {});
    }
  }

  // Selects everything and deletes it by key presses, so the field sees a user's edit and not a
  // property change.
  void clearField() {
    QTest::keyClick(view_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view_.get(), Qt::Key_Backspace);
  }

  QString labelOf(QQuickItem*) const {
    return FindItem(root(), "valueLabel")->property("text").toString();
  }

  static QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    // A missing interface must not look like an empty name, which one of the rows expects.
    return iface != nullptr ? iface->text(QAccessible::Name) : QStringLiteral("<none>");
  }

  QQuickItem* root() const { return view_->rootObject(); }

  // Holds plain pointers to writes_ and to the root of view_. cleanup() drops the view after each
  // test, so no signal can arrive once the list is gone.
  WriteRecorder recorder_;
  std::unique_ptr<ValueEntry> entry_;
  std::unique_ptr<QQuickView> view_;
  QList<double> writes_;
};

// Written out because the variables have to be set before the application and the shared library
// are created. The folder is declared first and therefore destroyed last, so the settings path
// stays valid for the whole run.
int main(int argc, char** argv) {
  QTemporaryDir folder;
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  QGuiApplication app(argc, argv);
  LabelledSliderEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "labelled_slider_engine_test.moc"
