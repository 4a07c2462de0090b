// USB light access against umockdev: a fake Litra and a fake Elgato USB light as hidraw devices
// under their USB parents, plugged and unplugged with uevents. Runs under umockdev-wrapper.
// GLib's headers first: Qt's keyword macros would clash with them.
#include "testing/qt/hidraw_testbed.h"
// clang-format off
#include "app/platform/usb_light_access.h"
// clang-format on

#include <dlfcn.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/platform/nearby_access.h"
#include "app/stores/light_store.h"

using namespace lumora::app;
using Brand = UsbLightAccessStore::Brand;
using Access = UsbLightAccessStore::Access;

namespace {

bool asUser(const QString& node) { return lumora::testing::HidrawTestbed::ordinaryUserMay(node); }

}  // namespace

class UsbLightAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(lumora::testing::HidrawTestbed::preloaded(), "run under umockdev-wrapper");
    bed_ = std::make_unique<lumora::testing::HidrawTestbed>();
    none_ = std::make_unique<NativeLib>(std::vector<std::string>{"/nonexistent/engine.so"});
  }
  void cleanupTestCase() { bed_.reset(); }
  void cleanup() { bed_->unplugAll(); }

  void onlyTheSixPairsAreSupported_data() {
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<std::optional<Brand>>("brand");
    for (int p : {0xC900, 0xC901, 0xB901, 0xC903, 0xB903}) {
      QTest::addRow("litra %x", p) << 0x046D << p << std::optional(Brand::litra);
    }
    QTest::newRow("elgato") << 0x0FD9 << 0x00BC << std::optional(Brand::elgato);
    QTest::newRow("other elgato") << 0x0FD9 << 0x00BD << std::optional<Brand>();
    QTest::newRow("other logitech") << 0x046D << 0xC902 << std::optional<Brand>();
  }
  void onlyTheSixPairsAreSupported() {
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(std::optional<Brand>, brand);
    QCOMPARE(UsbLightAccessStore::brandOf(vendor, product), brand);
  }

  // The shipped rule's uaccess tag leaves the node root's with mode 0660 and adds an ACL entry
  // for the user at the seat: that entry is what grants access.
  void anAclEntryForTheUserGrantsAccess_data() {
    QTest::addColumn<bool>("aclEntry");
    QTest::newRow("ACL entry for the user") << true;
    QTest::newRow("mode bits only") << false;
  }
  void anAclEntryForTheUserGrantsAccess() {
    QFETCH(bool, aclEntry);
    if (!lumora::testing::runningAsRoot()) {
      QSKIP("needs root: the node is root's and the check drops to another user");
    }
    const QString setfacl = QStandardPaths::findExecutable("setfacl");
    QVERIFY2(!setfacl.isEmpty(), "setfacl is missing (scripts/setup installs acl)");
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString node = dir.filePath("hidraw0");
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray path = QFile::encodeName(node);
    QVERIFY(::chown(path.constData(), 0, 0) == 0);
    QVERIFY(::chmod(path.constData(), 0660) == 0);
    if (aclEntry) {
      QProcess acl;
      acl.start(setfacl,
                {"-m", QString("u:%1:rw").arg(lumora::testing::HidrawTestbed::kUser), node});
      QVERIFY(acl.waitForFinished(10000));
      QVERIFY2(acl.exitCode() == 0, acl.readAllStandardError().constData());
    }
    const std::optional<bool> allowed =
        lumora::testing::answerAsUser(lumora::testing::HidrawTestbed::kUser,
                                      [&path] { return UsbLightAccessStore::nodeAllows(path); });
    QCOMPARE(allowed, std::optional<bool>(aclEntry));
  }

  void plugInNeedsAttentionUntilDismissedAndUnplugHides() {
    UsbLightAccessStore store(*none_, asUser);
    QVERIFY(store.watching());
    QCOMPARE(store.access(), Access::unknown);
    const QString litra = plug("1", "046d", "c900", "hidraw0", 0400);
    QTRY_COMPARE(store.attachedBrands(), (QSet<Brand>{Brand::litra}));
    QVERIFY(store.needsAttention());
    QCOMPARE(store.access(), Access::denied);
    store.setDismissed(true);
    QVERIFY(!store.needsAttention());
    plug("2", "0fd9", "00bc", "hidraw1", 0400);
    QTRY_COMPARE(store.attachedBrands(), (QSet<Brand>{Brand::litra, Brand::elgato}));
    QVERIFY(!store.dismissed());
    QVERIFY(store.needsAttention());
    unplugAll();
    QTRY_VERIFY(store.attachedBrands().isEmpty());
    QVERIFY(!store.needsAttention());
    QCOMPARE(store.access(), Access::unknown);
    // An unsupported light is not counted.
    plug("3", "0fd9", "00bd", "hidraw2", 0666);
    plug("4", "046d", "c900", "hidraw3", 0400);
    QTRY_COMPARE(store.attachedBrands(), (QSet<Brand>{Brand::litra}));
  }

  void aWritableNodeGrantsAccessWithinOnePoll() {
    UsbLightAccessStore store(*none_, asUser);
    plug("5", "046d", "c901", "hidraw4", 0400);
    QTRY_COMPARE(store.access(), Access::denied);
    store.setPolling(true);
    store.setPolling(true);
    QCOMPARE(store.findChildren<QTimer*>().size(), 1);
    QSignalSpy granted(&store, &UsbLightAccessStore::accessChanged);
    QVERIFY(::chmod(node("hidraw4").toLocal8Bit().constData(), 0666) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(store.access(), Access::granted, 2500);
    QVERIFY(!store.needsAttention());
    store.setPolling(false);
    QVERIFY(!store.polling());
  }

  void suppressedRealLightsWatchNothing() {
    // With the stub engine answering suppressed, nothing is watched.
    NativeLib stub(std::vector<std::string>{LUMORA_STUB_ENGINE});
    using Answer = void (*)(const char*, const char*);
    auto answer = reinterpret_cast<Answer>(::dlsym(stub.library(), "lumora_stub_answer"));
    answer("lm_real_lights_suppressed", "1");
    UsbLightAccessStore store(stub, asUser);
    QVERIFY(!store.watching());
    plug("6", "046d", "c900", "hidraw5", 0400);
    QCoreApplication::processEvents();
    QVERIFY(store.attachedBrands().isEmpty());
    answer("lm_real_lights_suppressed", nullptr);
  }

  void grantedAccessStartsTheUsbMakersEachTime() {
    NativeLib stub(std::vector<std::string>{LUMORA_STUB_ENGINE});
    using Count = int32_t (*)(const char*);
    auto count = reinterpret_cast<Count>(::dlsym(stub.library(), "lumora_stub_count"));
    UsbLightAccessStore usb(stub, asUser);
    plug("7", "046d", "c903", "hidraw6", 0400);
    QTRY_COMPARE(usb.access(), Access::denied);
    LightStore store(stub);
    store.setUsbAccess(&usb);
    store.setBluetoothActivation([] {});  // no radio, no system bus here
    store.start();
    QCOMPARE(count("lm_start_litra"), 0);
    const QByteArray path = node("hidraw6").toLocal8Bit();
    for (int round = 1; round <= 2; ++round) {
      QVERIFY(::chmod(path.constData(), 0666) == 0);
      usb.requestAccess();
      QCOMPARE(usb.access(), Access::granted);
      QCOMPARE(count("lm_start_litra"), round);
      QVERIFY(::chmod(path.constData(), 0400) == 0);
      usb.refresh();
      QCOMPARE(usb.access(), Access::denied);
    }
  }

  void localNetworkAnswersAtOnce() {
    bool answered = false;
    NearbyAccess::requestLocalNetwork([&] { answered = true; });
    QVERIFY(answered);
    QVERIFY(NearbyAccess::localNetworkRequested());
    int answers = 0;
    LocalNetworkCheck check([&](PermissionAnswer a) {
      QCOMPARE(a, PermissionAnswer::allowed);
      ++answers;
    });
    check.start();
    check.start();
    QCOMPARE(answers, 1);
  }

 private:
  QString node(const QString& name) const { return bed_->node(name); }
  QString plug(const char* bus, const char* vendor, const char* product, const char* hidraw,
               mode_t mode) {
    return bed_->plug(bus, vendor, product, hidraw, mode);
  }
  void unplugAll() { bed_->unplugAll(); }

  std::unique_ptr<lumora::testing::HidrawTestbed> bed_;
  std::unique_ptr<NativeLib> none_;
};

QTEST_GUILESS_MAIN(UsbLightAccessTest)
#include "usb_light_access_test.moc"
