// The Hue, Home Assistant, Elgato and Razer pages over an engine with none of their pairing
// functions (the stub's required build as the app's engine): each page shows only its
// unsupported text, and Razer's Start leaves the page idle on its first step.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>
#include <memory>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/razer_pair_store.h"
#include "app/engine/native_lib.h"

using namespace lumora::app;

class PairingPagesUnsupportedTest : public QObject {
  Q_OBJECT

 private slots:
  // Every test relies on this: if the library had failed to load, the pages would lack their
  // pairing functions for the wrong reason and could still pass.
  void initTestCase() { QVERIFY(NativeLib::shared().isLoaded()); }

  // Each row gives the page's QML file name, the exact detail text, and the object name of the
  // step the page would otherwise open on.
  void eachPageShowsOnlyItsUnsupportedText_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("step");
    QTest::newRow("hue") << "HuePairPanel"
                         << "This version of Lumora doesn't support Hue pairing."
                         << "chooseStep";
    QTest::newRow("home assistant") << "HomeAssistantPairPanel"
                                    << "This version of Lumora doesn't support Home Assistant."
                                    << "chooseStep";
    QTest::newRow("elgato") << "ElgatoPairPanel"
                            << "This version of Lumora can't set up a new Elgato light. Lights "
                               "already on your network still appear automatically."
                            << "setupStep";
  }
  void eachPageShowsOnlyItsUnsupportedText() {
    QFETCH(QString, page);
    QFETCH(QString, text);
    QFETCH(QString, step);
    load(page);
    QQuickItem* unsupported = item("unsupportedText");
    QVERIFY(unsupported->isVisible());
    QCOMPARE(unsupported->property("detail").toString(), text);
    // item() aborts on an unknown name, so this can't pass just because a step was renamed.
    QVERIFY(!item(step)->isVisible());
    QVERIFY(!item("pairedStep")->isVisible());
  }

  void razerStartLeavesThePageOnItsFirstStep() {
    load(QStringLiteral("RazerAddPanel"));
    QVERIFY(!RazerPairStore::shared().available());
    // Invokes the button's signal directly, so no window or mouse event is needed.
    QMetaObject::invokeMethod(item("startButton"), "activated");
    // scan() returns before it sets busy when available() is false, so nothing may have changed
    // here.
    QVERIFY(!RazerPairStore::shared().busy());
    QCOMPARE(page_->property("step").toString(), QStringLiteral("find"));
    QVERIFY(item("startButton")->isEnabled());
  }

 private:
  // Passes `navigation` as an initial property, which QML sets before the page completes.
  void load(const QString& page) {
    component_ = std::make_unique<QQmlComponent>(
        &engine_, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/%1.qml").arg(page)));
    QVERIFY2(component_->isReady(), qPrintable(component_->errorString()));
    page_.reset(component_->createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(&navigation_)}}));
    QVERIFY2(page_ != nullptr, qPrintable(component_->errorString()));
  }
  // Searches the whole object tree by objectName. A missing item ends the process, so callers use
  // the result without a null check.
  QQuickItem* item(const QString& name) {
    auto* found = page_->findChild<QQuickItem*>(name);
    if (found == nullptr) qFatal("no item %s", qPrintable(name));
    return found;
  }

  // Members are destroyed in reverse order: the page goes first, then its component, and the
  // navigation and engine they use go last.
  QQmlEngine engine_;
  AddLightNavigation navigation_;
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<QObject> page_;
};

// Written out instead of QTEST_MAIN so that the variable is in place before initTestCase first
// asks for the shared library.
int main(int argc, char** argv) {
  // The app's own engine binding: a library without any pairing flow.
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE_REQUIRED);
  QGuiApplication app(argc, argv);
  PairingPagesUnsupportedTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "pairing_pages_unsupported_test.moc"
