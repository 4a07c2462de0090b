// The transport over the BlueZ backend against python-dbusmock's bluez5 template on a private
// bus: advertisements, role 0 and role 3 links, writes, notifications, the radio, and a
// connection the app never asked for.
#include "app/platform/ble/bluez_central.h"

#include <QtTest>
#include <atomic>
#include <thread>

#include "app/platform/ble/ble_transport.h"
#include "testing/ble_central/bluez_mock.h"

using lumora::app::ble::BleTransport;
using lumora::app::ble::BluezCentral;
using lumora::testing::BluezMock;

namespace {

// Reports are kept in arrival order and tests read them by index, so a step that expects a given
// position has to clear the list first.
QStringList g_reports;
QStringList g_logs;

// The lambdas capture nothing and write to the file-scope lists, so the transport has to run on
// the test's thread when this engine is used.
lumora::app::ble::BleEngine recordingEngine() {
  lumora::app::ble::BleEngine e;
  // The unnamed int16_t argument is left out of the report, while both byte blocks are written as
  // hex, so an empty block shows as "m=" or "s=".
  e.onAdvertisement = [](const char* id, const char* name, int16_t, int32_t kind, const uint8_t* m,
                         int32_t ml, const uint8_t* s, int32_t sl) {
    g_reports
        << QStringLiteral("ad %1 %2 %3 m=%4 s=%5")
               .arg(id, name != nullptr ? name : "(none)")
               .arg(kind)
               .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(m), ml).toHex()),
                    QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s), sl).toHex()));
  };
  e.onRestoredAdvertisement = [](const char*, const char*, int32_t) {};
  e.onConnected = [](int32_t req, int32_t link, int32_t mtu, int32_t ok) {
    g_reports << QStringLiteral("connected %1 %2 %3 %4").arg(req).arg(link).arg(mtu).arg(ok);
  };
  e.onNotify = [](int32_t link, const uint8_t* b, int32_t n) {
    g_reports << QStringLiteral("notify %1 %2")
                     .arg(link)
                     .arg(QString::fromLatin1(
                         QByteArray(reinterpret_cast<const char*>(b), n).toHex()));
  };
  e.onWriteReady = [](int32_t link) { g_reports << QStringLiteral("ready %1").arg(link); };
  e.onDisconnected = [](int32_t link) { g_reports << QStringLiteral("disconnected %1").arg(link); };
  e.logWrite = [](int32_t, const char* category, const char* text) {
    g_logs << QStringLiteral("[%1] %2").arg(category, text);
  };
  return e;
}

// An upper bound rather than a delay: the QTRY macros keep the event loop turning, which lets
// D-Bus replies and signals in, and go on as soon as the condition holds.
constexpr int kWaitMs = 10000;
const QString kProxy = QStringLiteral("A4:C1:38:00:00:01");
const QString kRazer = QStringLiteral("A4:C1:38:00:00:03");

// The form the transport takes and reports, for example "A4:C1:38:00:00:01" becomes
// "A4C138000001".
QString id(const QString& address) { return BluezCentral::deviceIdOf(address); }

}  // namespace

// QtTest runs init and cleanup around each test slot, so every test gets its own mock, bus
// connection and transport, and link numbers start again at 1. The helpers stand outside the slots
// section because a private slot would be run as a test.
class BluezCentralTest : public QObject {
  Q_OBJECT

  std::unique_ptr<BluezMock> mock_;
  std::unique_ptr<BleTransport> transport_;

  // An empty answer counts as success here; tests for which emptiness matters look at the text
  // from `run` themselves.
  bool ok(const QJsonArray& command) {
    const QString answer = mock_->run(command);
    if (answer.startsWith("error")) qWarning().noquote() << command << answer;
    return !answer.startsWith("error");
  }
  // The list is cleared first, so `expected` has to be the very first report after the request.
  // Its numbers are request, link, mtu and ok.
  void connectLink(int req, int role, const QString& address, const QString& expected) {
    g_reports.clear();
    transport_->requestConnect(req, role, id(address).toUtf8().constData());
    QTRY_COMPARE_WITH_TIMEOUT(g_reports.value(0), expected, kWaitMs);
  }

 private slots:
  void init() {
    if (const QString why = BluezMock::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
    g_reports.clear();
    g_logs.clear();
    mock_ = std::make_unique<BluezMock>();
    QVERIFY2(mock_->start(), qPrintable(mock_->error()));
    QVERIFY(ok({"adapter"}));
    // Qt keeps the connection under this name: cleanup closes it by name, and the threaded test
    // picks up the same connection through it.
    QDBusConnection bus = QDBusConnection::connectToBus(mock_->address(), "bluez-test");
    QVERIFY(bus.isConnected());
    transport_ =
        std::make_unique<BleTransport>(std::make_unique<BluezCentral>(bus), nullptr, nullptr);
    transport_->activateWith(recordingEngine(), nullptr);
    // Test bodies start only once the radio has been reported on, so their first request does not
    // race with the loading of the adapter.
    QTRY_VERIFY_WITH_TIMEOUT(g_logs.contains("[ble] Bluetooth is on (state 5, scan wanted: no)"),
                             kWaitMs);
  }
  // The transport goes first because its central still uses the bus connection, and the mock goes
  // last because it serves that bus.
  void cleanup() {
    transport_.reset();
    QDBusConnection::disconnectFromBus("bluez-test");
    mock_.reset();
  }

  void advertisementsCarryTheirKindAndServiceBytes() {
    transport_->requestScanStart();
    // The request reaches the mock only while the event loop runs, hence the polling. An error
    // text is not empty either, so both conditions are needed before StartDiscovery counts as
    // called.
    QTRY_VERIFY_WITH_TIMEOUT(
        ok({"calls", "/org/bluez/hci0", "StartDiscovery"}) &&
            !mock_->run({"calls", "/org/bluez/hci0", "StartDiscovery"}).isEmpty(),
        kWaitMs);
    struct Case {
      const char* address;
      const char* name;
      QJsonObject props;
      QString report;
    };
    // In the first case company 89 is 0x0059, put low byte first before its data: 5900 then aabb.
    // The service UUID 1828 likewise becomes 2818 before 0102. The other cases expect both blocks
    // empty, even the second, which does advertise service data.
    const QList<Case> cases = {
        {"A4:C1:38:00:00:11", "light",
         QJsonObject{{"UUIDs", QJsonArray{"00001828-0000-1000-8000-00805f9b34fb"}},
                     {"ServiceData", QJsonObject{{"00001828-0000-1000-8000-00805f9b34fb", "0102"}}},
                     {"ManufacturerData", QJsonObject{{"89", "aabb"}}}},
         "ad A4C138000011 light 1 m=5900aabb s=28180102"},
        {"A4:C1:38:00:00:12", "setup",
         QJsonObject{{"ServiceData", QJsonObject{{"0000fd65-0000-1000-8000-00805f9b34fb", "07"}}}},
         "ad A4C138000012 setup -2 m= s="},
        {"A4:C1:38:00:00:13", "nw-20220016", QJsonObject{{"RSSI", -50}},
         "ad A4C138000013 nw-20220016 -1 m= s="},
        {"A4:C1:38:00:00:14", "NEEWER RGB",
         QJsonObject{{"UUIDs", QJsonArray{"00001827-0000-1000-8000-00805f9b34fb"}}},
         "ad A4C138000014 NEEWER RGB 0 m= s="},
    };
    for (const Case& c : cases) {
      QVERIFY(ok({"device", c.address, c.name}));
      QVERIFY(ok({"advertise", c.address, c.props}));
      // Looks anywhere in the list, since the reports of earlier cases are still in it.
      QTRY_VERIFY2_WITH_TIMEOUT(g_reports.contains(c.report), qPrintable(g_reports.join('\n')),
                                kWaitMs);
    }
    // The filter the scan was asked for.
    QVERIFY(!mock_->run({"calls", "/org/bluez/hci0", "SetDiscoveryFilter"}).isEmpty());
  }

  void role0AndRole3LinksWriteAndNotify() {
    QVERIFY(ok({"device", kProxy, "mesh light"}));
    // The answer is the service's object path, from which the characteristic paths below are
    // built.
    const QString service = mock_->run({"gatt", kProxy, 0});
    QVERIFY(!service.startsWith("error"));
    QVERIFY(ok({"device", kRazer, "Razer Key Light"}));
    QVERIFY(!mock_->run({"gatt", kRazer, 3}).startsWith("error"));

    connectLink(1, 0, kProxy, "connected 1 1 182 1");
    // The times differ from run to run, so only the order of the stages and the wording are fixed.
    // The second link is not requested yet, so the first match belongs to this one.
    QVERIFY(
        QRegularExpression(
            R"(^\[ble A4C138000001\] connect request 1 reached link at \d+ ms, services at \d+ )"
            R"(ms, characteristics at \d+ ms, notifications at \d+ ms$)")
            .match(g_logs.filter("reached").value(0))
            .hasMatch());
    connectLink(2, 3, kRazer, "connected 2 2 20 1");

    // One write in flight: the second answers 0, the first's reply raises write-ready.
    const uint8_t bytes[] = {0xde, 0xad};
    g_reports.clear();
    // The three requests follow each other without a return to the event loop, so the reply to the
    // first cannot be handled between them.
    QCOMPARE(transport_->requestWrite(1, bytes, 2), 1);
    QCOMPARE(transport_->requestWrite(1, bytes, 1), 0);
    // An empty write answers 1 even while another is in flight, but nothing is sent for it: the
    // mock records just "dead", and a single "ready 1" arrives.
    QCOMPARE(transport_->requestWrite(1, bytes, 0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(g_reports, QStringList{"ready 1"}, kWaitMs);
    const QString in = service + "/char000b";
    QCOMPARE(mock_->run({"calls", in, "WriteValue"}), QString("dead"));

    // Notifications: the written characteristic's values are dropped.
    QVERIFY(ok({"notify", in, "01"}));
    QVERIFY(ok({"notify", service + "/char000d", "02"}));
    QTRY_COMPARE_WITH_TIMEOUT(g_reports.value(1), QString("notify 1 02"), kWaitMs);
    // The value 01 was sent before 02, so with 02 in and only "ready 1" ahead of it, 01 was
    // dropped and is not merely late.
    QCOMPARE(g_reports.size(), 2);
    const QString razerChar = BluezMock::devicePath(kRazer) + "/service000a/char000b";
    // On the role 3 link the values of char000b do come through, unlike those of char000b on the
    // role 0 link above.
    QVERIFY(ok({"notify", razerChar, "0a"}));
    QTRY_COMPARE_WITH_TIMEOUT(g_reports.value(2), QString("notify 2 0a"), kWaitMs);
  }

  void powerOffReportsOpenLinksInOrder() {
    QVERIFY(ok({"device", kProxy, "a"}));
    QVERIFY(!mock_->run({"gatt", kProxy, 0}).startsWith("error"));
    QVERIFY(ok({"device", kRazer, "b"}));
    QVERIFY(!mock_->run({"gatt", kRazer, 0}).startsWith("error"));
    connectLink(1, 0, kProxy, "connected 1 1 182 1");
    connectLink(2, 0, kRazer, "connected 2 2 182 1");
    int next = 3;  // the first device drops and links again: 3, 4, then 5
    // Link numbers are not reused: dropping 1, 3 and 4 leads to requests 11, 13 and 14, which get
    // links 3, 4 and 5. That leaves 2 and 5 open.
    for (int link : {1, 3, 4}) {
      g_reports.clear();
      transport_->requestDisconnect(link);
      QTRY_COMPARE_WITH_TIMEOUT(g_reports, QStringList{QString("disconnected %1").arg(link)},
                                kWaitMs);
      connectLink(10 + link, 0, kProxy, QString("connected %1 %2 182 1").arg(10 + link).arg(next));
      ++next;
    }
    g_reports.clear();
    QVERIFY(ok({"power", false}));
    // Link 5 belongs to the device with the lower address and the earlier first connection, so
    // this order can only come from the link numbers.
    QTRY_COMPARE_WITH_TIMEOUT(g_reports, (QStringList{"disconnected 2", "disconnected 5"}),
                              kWaitMs);
    // Checked without waiting: the radio line has to be in the log by the time the disconnect
    // reports are.
    QVERIFY(g_logs.contains("[ble] Bluetooth is off (state 4, scan wanted: no)"));
  }

  void aConnectionTheAppNeverAskedForIsLeftAlone() {
    QVERIFY(ok({"device", kProxy, "someone else's"}));
    QVERIFY(!mock_->run({"gatt", kProxy, 0}).startsWith("error"));
    // Connects the device on the mock's side, with no request made to the transport.
    QVERIFY(ok({"system-connect", kProxy}));
    QVERIFY(ok({"power", false}));
    transport_->requestScanStart();
    QVERIFY(ok({"power", true}));
    // The first check follows 3 s after the radio came on.
    QTRY_VERIFY_WITH_TIMEOUT(
        g_logs.contains("[ble] mesh devices connected to this computer outside Lumora: " +
                        id(kProxy)),
        kWaitMs);
    // Read only after the log line shows that the device was noticed, so two empty answers mean
    // that it was seen and neither dropped nor taken over.
    QCOMPARE(mock_->run({"calls", BluezMock::devicePath(kProxy), "Disconnect"}), QString());
    QCOMPARE(mock_->run({"calls", BluezMock::devicePath(kProxy), "Connect"}), QString());
  }

  // The app's shape: the transport on a thread of its own, its host functions called from two
  // other threads at once; every write answered 1 reaches BlueZ, none other does.
  void theHostFunctionsReachATransportOnItsOwnThread() {
    // Static so that the captureless callback can reach them, atomic because they are written on
    // the transport's thread and read here.
    static std::atomic<int> link{0};
    static std::atomic<int> radio{0};
    link = 0;
    radio = 0;
    QVERIFY(ok({"device", kProxy, "mesh light"}));
    const QString service = mock_->run({"gatt", kProxy, 0});
    QThread thread;
    thread.start();
    BleTransport* transport = nullptr;
    auto* maker = new QObject();
    maker->moveToThread(&thread);
    // `maker` lives on the new thread, so the transport and its central are constructed there. The
    // blocking call returns once `transport` is set, which also keeps the captured reference
    // valid.
    QMetaObject::invokeMethod(
        maker,
        [&transport] {
          transport = new BleTransport(
              std::make_unique<BluezCentral>(QDBusConnection(QStringLiteral("bluez-test"))));
        },
        Qt::BlockingQueuedConnection);
    maker->deleteLater();
    lumora::app::ble::BleEngine engine;
    engine.onConnected = [](int32_t, int32_t l, int32_t, int32_t) { link = l; };
    // Without a context object the lambda runs on the emitting thread. It is connected before
    // activation so that the first state change is not missed.
    QObject::connect(transport, &BleTransport::stateDidChange, [](int state) { radio = state; });
    transport->activateWith(engine, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(radio.load(), 5, kWaitMs);
    transport->requestConnect(9, 0, id(kProxy).toUtf8().constData());
    QTRY_VERIFY_WITH_TIMEOUT(link.load() != 0, kWaitMs);

    std::atomic<int> taken{0};
    const auto writes = [&] {
      const uint8_t bytes[] = {0x42};
      // Adds up the 1 answers out of 200 attempts; refused writes add 0 and are not retried.
      for (int i = 0; i < 100; ++i) taken += transport->requestWrite(link, bytes, 1);
    };
    std::thread other(writes);
    writes();
    other.join();
    QVERIFY(taken > 0);
    // The mock lists the written values separated by spaces, so the number of pieces is the number
    // of writes. It is polled because accepted writes may still be under way.
    QTRY_COMPARE_WITH_TIMEOUT(
        mock_->run({"calls", service + "/char000b", "WriteValue"}).split(' ').size(), taken.load(),
        kWaitMs);
    QMetaObject::invokeMethod(transport, [transport] { transport->deleteLater(); });
    thread.quit();
    QVERIFY(thread.wait(kWaitMs));
  }
};

QTEST_GUILESS_MAIN(BluezCentralTest)
#include "bluez_central_test.moc"
