// The Intelligent lighting pane over the stub engine's lighting family and the app's lighting
// store: what typing, the stepper and Restore defaults send, the user's number format, and the
// form before the first snapshot, drawn offscreen.
#include <dlfcn.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/engine/lighting_native.h"
#include "app/engine/native_lib.h"
#include "app/settings/lighting_tolerances.h"
#include "app/stores/app_windows.h"
#include "testing/app_looks/snapshot_fixture.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;

namespace {

using PublishFn = void (*)(const char* json, int32_t times);
using WordsFn = char* (*)();
using ClearFn = void (*)();

}  // namespace

// Qt Test runs the slots in declared order and they share one LightingStore, so a snapshot
// published by one test is still there for the next. The test of the empty store must therefore
// stay first.
class SettingsLightingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // RTLD_NOLOAD only returns a handle if the stub is already loaded, so these functions act on
    // the same copy the app is bound to. Without the shared() call in main() the handle is null
    // and the whole run stops here.
    void* library = ::dlopen(LUMORA_STUB_ENGINE, RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library != nullptr);
    publish_ = reinterpret_cast<PublishFn>(::dlsym(library, "lumora_stub_lighting_publish"));
    words_ = reinterpret_cast<WordsFn>(::dlsym(library, "lumora_stub_lighting_words"));
    clear_ = reinterpret_cast<ClearFn>(::dlsym(library, "lumora_stub_lighting_clear"));
    QVERIFY(publish_ && words_ && clear_);
    QVERIFY(camera::LightingNative::shared().command != nullptr);
  }

  void init() { clear_(); }
  // The view goes before the controller because its root object holds a plain pointer to it. The
  // locale is reset for the next data row.
  void cleanup() {
    view_.reset();
    controller_.reset();
    QLocale::setDefault(QLocale::c());
  }

  // Runs first: the store has seen no snapshot yet.
  void beforeTheFirstSnapshotTheFormShowsTenAndIsDisabled() {
    show();
    QCOMPARE(field("brightnessTolerance")->property("text").toString(), QString("10"));
    QCOMPARE(field("colourTolerance")->property("text").toString(), QString("10"));
    QVERIFY(!view_->rootObject()->isEnabled());
    // Coming on screen asks the engine for its settings.
    QCOMPARE(sent(), QStringList{"settingsRead||0"});
    publishTolerances(1, 20, 30);
    QTRY_VERIFY(view_->rootObject()->isEnabled());
    QTRY_COMPARE(field("brightnessTolerance")->property("text").toString(), QString("20"));
    QCOMPARE(field("colourTolerance")->property("text").toString(), QString("30"));
  }

  // Starting from a stored 20, a number outside 1 to 50 is pulled to the nearer bound and sent,
  // while text that is no finite number puts 20 back and sends nothing.
  void aCommittedTextIsClampedAndSent_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("above 50") << "C" << "80" << "50" << QStringList{"brightnessTolerance||50"};
    QTest::newRow("zero") << "C" << "0" << "1" << QStringList{"brightnessTolerance||1"};
    QTest::newRow("letters") << "C" << "abc" << "20" << QStringList{};
    // A number parser may accept this as infinity; clamping it would give 50, so it has to be
    // rejected before the clamp.
    QTest::newRow("infinity") << "C" << "inf" << "20" << QStringList{};
    QTest::newRow("blank") << "C" << "" << "20" << QStringList{};
    QTest::newRow("percent sign") << "C" << "15 %" << "15" << QStringList{"brightnessTolerance||15"};
    // The comma is kept on screen, but the engine gets a point: 12,5 is sent as 12.5.
    QTest::newRow("decimal comma") << "de_DE" << "12,5" << "12,5"
                                   << QStringList{"brightnessTolerance||12.5"};
  }
  void aCommittedTextIsClampedAndSent() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, words);
    QLocale::setDefault(QLocale(locale));
    publishTolerances(2, 20, 30);
    show();
    QTRY_VERIFY(view_->rootObject()->isEnabled());
    // Coming on screen has already sent settingsRead; dropping it leaves only what the edit sends.
    clear_();
    type("brightnessTolerance", typed);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(field("brightnessTolerance")->property("text").toString(), shown);
    QCOMPARE(sent(), words);
  }

  void leavingTheFieldCommits() {
    publishTolerances(3, 20, 30);
    show();
    QTRY_VERIFY(view_->rootObject()->isEnabled());
    clear_();
    type("colourTolerance", "7");
    field("brightnessTolerance")->forceActiveFocus();
    QCOMPARE(sent(), QStringList{"colourTolerance||7"});
    // Leaving again without typing sends nothing more.
    field("colourTolerance")->forceActiveFocus();
    field("brightnessTolerance")->forceActiveFocus();
    QCOMPARE(sent(), QStringList{"colourTolerance||7"});
  }

  void theStepperAndRestoreDefaults() {
    // Brightness starts at the upper bound and colour at the lower, so one snapshot shows both
    // stops.
    publishTolerances(4, 50, 1);
    show();
    QTRY_VERIFY(view_->rootObject()->isEnabled());
    clear_();
    QQuickItem* stepper = FindItem(view_->rootObject(), "brightnessToleranceStepper");
    QVERIFY(stepper != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stepper);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Description), QString("50 percent"));
    // At the bounds the steppers stop.
    QVERIFY(!FindItem(view_->rootObject(), "brightnessToleranceUp")->isEnabled());
    QVERIFY(!FindItem(view_->rootObject(), "colourToleranceDown")->isEnabled());
    // The signal is raised by name, without a mouse position. One step is 1, so 50 becomes 49 and
    // colour goes from 1 to 2; the reset is a single command with 0 and not two new values.
    QMetaObject::invokeMethod(FindItem(view_->rootObject(), "brightnessToleranceDown"), "clicked");
    QMetaObject::invokeMethod(FindItem(view_->rootObject(), "colourToleranceUp"), "clicked");
    QMetaObject::invokeMethod(FindItem(view_->rootObject(), "ResetLightingTolerances"), "clicked");
    QCOMPARE(sent(), (QStringList{"brightnessTolerance||49", "colourTolerance||2",
                                  "resetTolerances||0"}));
  }

  void parsingIsLenient_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");  // -1: not a number
    QTest::newRow("plain") << "en_US" << " 12 " << 12.0;
    // A point groups thousands in German, yet 2.5 must not be read as 25 or refused.
    QTest::newRow("point in German") << "de_DE" << "2.5" << 2.5;
    QTest::newRow("comma in German") << "de_DE" << "2,5" << 2.5;
    QTest::newRow("not a number") << "en_US" << "ten" << -1.0;
    QTest::newRow("not finite") << "en_US" << "nan" << -1.0;
  }
  void parsingIsLenient() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);
    const std::optional<double> parsed =
        PreferencesLightingViewController::parseLenient(text, QLocale(locale));
    QCOMPARE(parsed.value_or(-1), expected);
  }

 private:
  // Puts the two tolerances into the fixture's snapshot and publishes it once. The wait ends as
  // soon as the store has any state, so callers also wait for the form to be enabled.
  void publishTolerances(qint64 revision, double brightness, double colour) {
    QJsonObject document = lumora::testing::SnapshotDocument(revision);
    document["brightnessTolerancePercent"] = brightness;
    document["colourTolerancePercent"] = colour;
    publish_(QJsonDocument(document).toJson(QJsonDocument::Compact).constData(), 1);
    QTRY_COMPARE(LightingStore::shared().property("state").isValid(), true);
  }

  void show() {
    controller_.reset(PreferencesLightingViewController::create(nullptr));
    view_ = std::make_unique<QQuickView>();
    view_->resize(400, 200);
    QVERIFY(lumora::testing::ShowView(
        *view_, QUrl("qrc:/qt-project.org/imports/Lumora/Settings/LightingTolerancesView.qml"),
        {{"controller", QVariant::fromValue<QObject*>(controller_.get())}}));
    // Focus changes and key clicks need an active window.
    view_->requestActivate();
  }

  QQuickItem* field(const char* verb) const { return FindItem(view_->rootObject(), verb); }

  // Replaces the field's text by key presses and leaves the commit to the caller. With everything
  // selected the first key overwrites the old text; an empty text has no key to send, so Backspace
  // deletes the selection.
  void type(const char* verb, const QString& text) {
    QQuickItem* item = field(verb);
    item->forceActiveFocus();
    QVERIFY(item->hasActiveFocus());
    QMetaObject::invokeMethod(item, "selectAll");
    if (text.isEmpty()) {
      QTest::keyClick(view_.get(), Qt::Key_Backspace);
    } else {
      // toLatin1() gives 0 for a character outside Latin-1, so the typed texts must stay within
      // it.
      for (const QChar c : text) QTest::keyClick(view_.get(), c.toLatin1());
    }
  }

  // The commands since the last clear_(), oldest first, each as verb||value. Reading does not
  // empty the list. The stub's buffer is the caller's to free, hence the copy into a QString
  // first; no commands give an empty list, because empty parts are skipped.
  QStringList sent() const {
    char* text = words_();
    const QString all = QString::fromUtf8(text);
    ::free(text);
    return all.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  PublishFn publish_ = nullptr;
  WordsFn words_ = nullptr;
  ClearFn clear_ = nullptr;
  // Declared before the view, so that it is destroyed after it.
  std::unique_ptr<PreferencesLightingViewController> controller_;
  std::unique_ptr<QQuickView> view_;
};

int main(int argc, char** argv) {
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
  QGuiApplication app(argc, argv);
  // The binder opens the stub before the test looks it up.
  (void)lumora::app::camera::LightingNative::shared();
  SettingsLightingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_lighting_test.moc"
