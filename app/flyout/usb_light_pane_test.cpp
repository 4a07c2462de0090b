// The flyout's USB permission pane against umockdev's fake hidraw lights, on the offscreen
// platform: a light this user may not open replaces the header and panes with the pane, its
// button writes the device rule and copies the commands that install it, and the pane goes once
// the node is writable or the user is done. Runs under umockdev-wrapper.
// GLib's headers first: Qt's keyword macros would clash with them.
#include "testing/qt/hidraw_testbed.h"
// clang-format off
#include "app/flyout/usb_light_pane.h"
// clang-format on

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/flyout/flyout_model.h"
#include "app/stores/app_navigation.h"
#include "app/stores/light_store.h"
#include "testing/qt/quick_items.h"

using namespace lumora::app;
using lumora::testing::FindItem;
using lumora::testing::HidrawTestbed;
using Brand = UsbLightAccessStore::Brand;
using Access = UsbLightAccessStore::Access;

namespace {

// show() hands this to the store, so the testbed decides whether a node may be opened.
bool asUser(const QString& node) { return lumora::testing::HidrawTestbed::ordinaryUserMay(node); }

// A null item counts as not shown, so !shown(...) holds both for a hidden item and for one that
// isn't in the tree. isVisible() takes the parents into account, so an item inside a hidden pane
// isn't shown either.
bool shown(QQuickItem* item) { return item != nullptr && item->isVisible(); }

const QString kRuleName = QStringLiteral("70-lumora-lights.rules");

}  // namespace

// A test that needs the view calls show() first and plugs its light afterwards; the tests of
// static functions build nothing. What show() builds is taken down by cleanup(), so tests share
// just the testbed, the data folder and the loaded library.
class UsbLightPaneTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(HidrawTestbed::preloaded(), "run under umockdev-wrapper");
    QVERIFY(data_.isValid());
    // Points the data folder at a temporary one before anything is loaded, so the rule isn't
    // written to the real user's folder.
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
  }

  // Takes things down against the order show() built them: the view uses the model, and the model
  // uses the stores and the navigation. The pointers are null after a test without show(), which
  // reset() accepts. The data folder is set again because some tests change it.
  void cleanup() {
    view_.reset();
    model_.reset();
    navigation_.reset();
    store_.reset();
    usb_.reset();
    bed_.unplugAll();
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
  }

  void theTitleNamesTheLightsAndTheMessageHowToGrantAccess_data() {
    QTest::addColumn<QSet<Brand>>("attached");
    QTest::addColumn<QString>("title");
    QTest::newRow("a Litra") << QSet<Brand>{Brand::litra} << "Let Lumora use your Litra";
    QTest::newRow("an Elgato light")
        << QSet<Brand>{Brand::elgato} << "Let Lumora use your Elgato light";
    QTest::newRow("both") << QSet<Brand>{Brand::litra, Brand::elgato}
                          << "Let Lumora use your USB lights";
    QTest::newRow("none") << QSet<Brand>{} << "Let Lumora use your USB lights";
  }
  void theTitleNamesTheLightsAndTheMessageHowToGrantAccess() {
    QFETCH(QSet<Brand>, attached);
    QFETCH(QString, title);
    QCOMPARE(UsbLightPane::titleFor(attached), title);
    const QString why = QStringLiteral(
        "Linux lets an app control a USB light only when a device rule allows it. Lumora only "
        "sends it brightness and colour temperature, and reads no keys or clicks.");
    // Unknown and granted access give the same text; just a refusal adds the install steps. The
    // texts are compared whole, so a change of wording has to be made here as well.
    QCOMPARE(UsbLightPane::messageFor(Access::unknown), why);
    QCOMPARE(UsbLightPane::messageFor(Access::granted), why);
    QCOMPARE(UsbLightPane::messageFor(Access::denied),
             why +
                 "\n\nInstall Lumora's device rule, then unplug the light and plug it in "
                 "again.");
  }

  void anUnwritableLitraReplacesTheLightsPane() {
    QVERIFY(show());
    QVERIFY(shown(FindItem(root(), "header")));
    QVERIFY(!shown(FindItem(root(), "usbPane")));
    // Mode 0400 lets the owner read and nobody write, which the store has to report as denied.
    bed_.plug("1", "046d", "c900", "hidraw0", 0400);
    // The plug event arrives through the event loop, hence the retry. Once the model has switched,
    // the plain checks below expect the items to have followed already.
    QTRY_VERIFY(model_->showsUsbPane());
    QVERIFY(shown(FindItem(root(), "usbPane")));
    QVERIFY(!shown(FindItem(root(), "header")));
    QVERIFY(!shown(FindItem(root(), "pane")));
    QCOMPARE(text("usbTitle"), QStringLiteral("Let Lumora use your Litra"));
    QVERIFY(text("usbMessage").endsWith("then unplug the light and plug it in again."));
    QCOMPARE(text("usbMainAction"), QStringLiteral("Copy install commands"));
    QTRY_COMPARE(root()->height(), 320.0);
    // A running measurement keeps the Looks pane on screen.
    model_->setMeasuring(true);
    QVERIFY(!shown(FindItem(root(), "usbPane")));
    model_->setMeasuring(false);
    QVERIFY(shown(FindItem(root(), "usbPane")));
  }

  void theCopiedCommandNamesTheWrittenRule() {
    QVERIFY(show());
    bed_.plug("2", "046d", "c901", "hidraw1", 0400);
    QTRY_VERIFY(shown(FindItem(root(), "usbMainAction")));
    // Emptied first, so the text found later must come from the click.
    QGuiApplication::clipboard()->clear();
    click("usbMainAction");
    const QString rule = data_.path() + "/Kivo/Lumora/" + kRuleName;
    // The path stands in single quotes, and && runs each step only if the one before it succeeded:
    // copy the rule, reload the rules, then trigger the hidraw devices.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 "sudo install -m 0644 '" + rule +
                     "' /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm "
                     "trigger --subsystem-match=hidraw");
    QFile written(rule);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile shipped(QStringLiteral(":/lumora/udev/") + kRuleName);
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QCOMPARE(text, shipped.readAll());
    // The rule spells the ids in upper-case hex, while plug() was given "c901". udev compares
    // case, so the spelling matters.
    QVERIFY(text.contains(R"(KERNELS=="*:046D:C901.*", TAG+="uaccess")"));
    QVERIFY(!shown(FindItem(root(), "usbCopyError")));
  }

  void aFolderThatCannotBeMadeSaysSoAndCopiesNothing() {
    // The data folder's place is taken by a file.
    QFile blocker(data_.filePath("blocked"));
    // A folder can't be made below a regular file, whatever the user's rights, so the write fails
    // even when the test runs as root.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
    QVERIFY(show());
    bed_.plug("3", "0fd9", "00bc", "hidraw2", 0400);
    QTRY_VERIFY(shown(FindItem(root(), "usbMainAction")));
    QCOMPARE(text("usbTitle"), QStringLiteral("Let Lumora use your Elgato light"));
    // A known text shows that the failed click neither replaced nor emptied the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click("usbMainAction");
    QTRY_VERIFY(shown(FindItem(root(), "usbCopyError")));
    QVERIFY(text("usbCopyError").startsWith("Couldn't write Lumora's device rule"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }

  void theCommandKeepsAnyPathLiteral_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/home/a/r.rules"
                           << "'/home/a/r.rules'";
    // Within single quotes a shell takes everything literally except the quote itself. So o'neil
    // becomes o'\''neil: close the string, add an escaped quote, open it again. The $(...) and ;
    // of the next row need no change.
    QTest::newRow("a quote") << "/home/o'neil/r.rules"
                             << "'/home/o'\\''neil/r.rules'";
    QTest::newRow("shell words") << "/home/$(rm -rf ~); x/r.rules"
                                 << "'/home/$(rm -rf ~); x/r.rules'";
  }
  void theCommandKeepsAnyPathLiteral() {
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QVERIFY(UsbLightAccessStore::installCommand(path).startsWith("sudo install -m 0644 " + quoted +
                                                                 " /etc/udev/rules.d/ && "));
  }

  // With a relative value the folder falls back to .local/share under the home folder. The test
  // just asks for the path and writes nothing there.
  void aRelativeDataHomeIsIgnored() {
    qputenv("XDG_DATA_HOME", "relative/data");
    QCOMPARE(UsbLightAccessStore::deviceRuleFolder(),
             QDir::homePath() + "/.local/share/Kivo/Lumora");
  }

  void aWritableNodeHidesThePaneWithinOnePoll() {
    QVERIFY(show());
    const QString node = bed_.plug("4", "046d", "c903", "hidraw3", 0400);
    QTRY_VERIFY(shown(FindItem(root(), "usbPane")));
    // A chmod is no plug event, so the store has to poll to notice it. The wait of 2500 ms below
    // is the limit for that.
    usb_->setPolling(true);
    QVERIFY(::chmod(node.toLocal8Bit().constData(), 0666) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!model_->showsUsbPane(), 2500);
    QVERIFY(!shown(FindItem(root(), "usbPane")));
    QVERIFY(shown(FindItem(root(), "header")));
  }

  void doneHidesThePaneWhileAccessIsStillMissing() {
    QVERIFY(show());
    bed_.plug("5", "046d", "b901", "hidraw4", 0400);
    QTRY_VERIFY(shown(FindItem(root(), "usbDone")));
    click("usbDone");
    QTRY_VERIFY(!shown(FindItem(root(), "usbPane")));
    // Access is still denied here, so it is the dismissal that hides the pane.
    QVERIFY(usb_->dismissed());
    QCOMPARE(usb_->access(), Access::denied);
    QVERIFY(shown(FindItem(root(), "header")));
  }

 private:
  // Builds the stores, then the model over them, then the view over the model, and returns whether
  // the view came up. The model is given the USB store as a plain pointer, so usb_ has to outlive
  // it.
  bool show() {
    usb_ = std::make_unique<UsbLightAccessStore>(*lib_, asUser);
    store_ = std::make_unique<LightStore>(*lib_);
    navigation_ = std::make_unique<AppNavigation>();
    model_ = std::make_unique<FlyoutModel>(*store_, *navigation_, *lib_);
    model_->setUsbAccess(usb_.get());
    view_ = std::make_unique<QQuickView>();
    // The window takes its size from the root item, which lets a test check the height the flyout
    // chose for itself.
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    return lumora::testing::ShowView(
        *view_, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Flyout/FlyoutView.qml")),
        {{"flyout", QVariant::fromValue<QObject*>(model_.get())}});
  }

  QQuickItem* root() const { return view_->rootObject(); }
  QString text(const char* name) const {
    QQuickItem* item = FindItem(root(), QString::fromLatin1(name));
    // A missing item gives an empty string, so the caller's comparison fails instead of crashing.
    return item != nullptr ? item->property("text").toString() : QString();
  }
  void click(const char* name) {
    QQuickItem* item = FindItem(root(), QString::fromLatin1(name));
    // On failure QVERIFY leaves just this helper; the test is marked failed, but its next lines
    // still run.
    QVERIFY(item != nullptr);
    // The centre is found in the item's own coordinates and then mapped: an item of 100 by 40
    // placed at (10, 200) is clicked at (60, 220). The click goes through the window, so the
    // item's own input handling is tested too.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Members are destroyed in reverse order, so the view goes before the model, the model before
  // the stores, and the library after all of them.
  HidrawTestbed bed_;
  QTemporaryDir data_;
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<UsbLightAccessStore> usb_;
  std::unique_ptr<LightStore> store_;
  std::unique_ptr<AppNavigation> navigation_;
  std::unique_ptr<FlyoutModel> model_;
  std::unique_ptr<QQuickView> view_;
};

// A Q_OBJECT class in a .cpp needs its generated meta-object code included below, or the test
// wouldn't link.
QTEST_MAIN(UsbLightPaneTest)
#include "usb_light_pane_test.moc"
