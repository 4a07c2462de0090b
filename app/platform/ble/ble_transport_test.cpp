// The transport's logic over the simulated central on virtual time: classification, the connect
// handshake and its time limit, replaced requests, writes, notifications, the radio, and the
// links held outside the app.
#include "app/platform/ble/ble_transport.h"

#include <QtTest>
#include <atomic>
#include <thread>

#include "testing/ble_central/simulated_central.h"

using lumora::app::ble::BleAdvertisement;
using lumora::app::ble::BleTransport;
using lumora::app::ble::RadioState;
using lumora::app::ble::uuid16;
using lumora::testing::ManualBleClock;
using lumora::testing::SimulatedCentral;

namespace {

// What the engine was told, in order.
QStringList g_reports;
// Engine log lines rebuilt as "[category] text", so a test can compare the tag and the message as
// one string. The threaded test at the end binds an engine of its own, so both lists are touched
// on the test's thread only.
QStringList g_logs;

// The engine entry points are plain function pointers with no context argument, so the lambdas
// capture nothing and record into the file's globals.
lumora::app::ble::BleEngine recordingEngine() {
  lumora::app::ble::BleEngine e;
  e.onAdvertisement = [](const char* id, const char* name, int16_t rssi, int32_t kind,
                         const uint8_t* m, int32_t ml, const uint8_t* s, int32_t sl) {
    g_reports
        << QStringLiteral("ad %1 %2 %3 %4 m=%5 s=%6")
               .arg(id, name != nullptr ? name : "(none)")
               .arg(rssi)
               .arg(kind)
               .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(m), ml).toHex()),
                    QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s), sl).toHex()));
  };
  e.onRestoredAdvertisement = [](const char*, const char*, int32_t) {};
  // Fields in order: request, link handle, write length, ok. A success reads "connected 1 1 182
  // 1"; a failure keeps the request number and has zeros for the rest, "connected 7 0 0 0".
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

const QString kLight = QStringLiteral("A4C138000001");
const QString kOther = QStringLiteral("A4C138000002");

// Tests address characteristics by position: index 0 (2ADD) is the one written, index 1 (2ADE) the
// one that notifies. The write length of 182 comes back as the third number of the connected
// report.
SimulatedCentral::Device proxyDevice() {
  SimulatedCentral::Device d;
  d.services = {{uuid16("1828"), {{uuid16("2ADD")}, {uuid16("2ADE")}}}};
  d.writeLength = 182;
  return d;
}

// The two characteristics differ only in their order, which is what decides the one a role 3 link
// uses. The write length stays at the simulated default, reported as 20.
SimulatedCentral::Device razerDevice(bool fd65First) {
  SimulatedCentral::Device d;
  const QString custom = QStringLiteral("776dfd65-e963-4ee3-bd4d-f3b779e8b0f8");
  SimulatedCentral::Service s{QStringLiteral("776db329-e963-4ee3-bd4d-f3b779e8b0f8"), {}};
  s.characteristics = fd65First
                          ? QList<SimulatedCentral::Characteristic>{{uuid16("FD65")}, {custom}}
                          : QList<SimulatedCentral::Characteristic>{{custom}, {uuid16("FD65")}};
  d.services = {s};
  return d;
}

}  // namespace

// Except in the last test, the transport, the simulated central and the test share one thread and
// virtual time, so nothing moves until a test settles or advances the clock.
class BleTransportTest : public QObject {
  Q_OBJECT

 private:
  // Borrowed pointers: the transport owns both objects, so they are valid only between init() and
  // cleanup().
  ManualBleClock* clock_ = nullptr;
  SimulatedCentral* sim_ = nullptr;
  std::unique_ptr<BleTransport> transport_;

  // Work in the simulated central can post Qt events and those can give the central new work, so
  // the two are run in turn. The rounds are a fixed 100, not a wait for quiet; no virtual time
  // passes.
  void settle() {
    for (int i = 0; i < 100; ++i) {
      sim_->runUntilIdle();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
    }
  }
  void connectRequest(int req, int role, const QString& device) {
    // The UTF-8 buffer is a temporary that dies at the end of this statement, so the transport has
    // to be done with the pointer by the time the call returns.
    transport_->requestConnect(req, role, device.toUtf8().constData());
    settle();
  }
  // Searches from the newest line back, so a repeated message gives its latest form. An empty
  // result means no such line was logged, which some tests check for.
  QString lastLog(const QString& contains) const {
    for (qsizetype i = g_logs.size() - 1; i >= 0; --i) {
      if (g_logs[i].contains(contains)) return g_logs[i];
    }
    return {};
  }

 private slots:
  // Qt Test runs this before each test function and again for each data row, so no link, handle
  // count or report carries over.
  void init() {
    g_reports.clear();
    g_logs.clear();
    auto clock = std::make_unique<ManualBleClock>();
    clock_ = clock.get();
    // The central takes the raw clock pointer before the clock is moved into the transport; moving
    // the unique_ptr leaves the object where it is, so the pointer stays good.
    auto sim = std::make_unique<SimulatedCentral>(clock_);
    sim_ = sim.get();
    transport_ = std::make_unique<BleTransport>(std::move(sim), std::move(clock));
    // Settling at each timer lets one long advance() carry a chain of timers, where the work of
    // one arms the next, as the repeated checks for held devices do.
    clock_->onEachTimer([this] { settle(); });
    // No registration function is needed, since the tests call the request functions directly.
    // Once this settles the radio is on, so a test can connect without setting it.
    transport_->activateWith(recordingEngine(), nullptr);
    settle();
  }
  void cleanup() { transport_.reset(); }

  void classifiesAdvertisements_data() {
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QStringList>("dataKeys");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");  // 99: none
    QTest::newRow("1827 with a NEEWER name")
        << QStringList{uuid16("1827")} << QStringList{} << "NEEWER RGB" << 0;
    QTest::newRow("1828") << QStringList{uuid16("1828")} << QStringList{} << "" << 1;
    QTest::newRow("7FDD as data") << QStringList{} << QStringList{uuid16("7fdd")} << "" << 2;
    // Name prefixes match whatever their case.
    QTest::newRow("nw- in lower case") << QStringList{} << QStringList{} << "nw-20220016" << -1;
    QTest::newRow("NH-") << QStringList{} << QStringList{} << "NH-xyz" << -1;
    QTest::newRow("razer key light, mixed case")
        << QStringList{} << QStringList{} << "Razer KEY light 1" << -2;
    // The brand word by itself is not enough; the row above has the further words that make it a
    // match.
    QTest::newRow("RAZER alone") << QStringList{} << QStringList{} << "RAZER" << 99;
    QTest::newRow("FD65 data alone") << QStringList{} << QStringList{uuid16("FD65")} << "" << -2;
    QTest::newRow("razer service listed")
        << QStringList{"776DB329-E963-4EE3-BD4D-F3B779E8B0F8"} << QStringList{} << "" << -2;
    QTest::newRow("nothing known")
        << QStringList{uuid16("180F")} << QStringList{} << "Keyboard" << 99;
  }
  void classifiesAdvertisements() {
    QFETCH(QStringList, services);
    QFETCH(QStringList, dataKeys);
    QFETCH(QString, name);
    QFETCH(int, kind);
    // An empty name in the table stands for an advertisement without one. 99 is no real kind, so
    // it can mark "none" in the comparison.
    const auto got = BleTransport::classify(
        services, dataKeys, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    QCOMPARE(got.value_or(99), kind);
  }

  void serviceBytesAreTheKindsUuidThenTheData_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    // The UUID goes low byte first: 1828 becomes 28 18, followed by the data 01 02.
    QTest::newRow("1828 01 02") << uuid16("1828") << 1 << QByteArray::fromHex("28180102");
    QTest::newRow("7FDD") << uuid16("7FDD") << 2 << QByteArray::fromHex("dd7f0a");
    // Kind 1 looks for data under 1828, so data held under 7FDD gives an empty result rather than
    // bytes with the wrong prefix.
    QTest::newRow("data under another service") << uuid16("7FDD") << 1 << QByteArray();
    QTest::newRow("a Razer carries none") << uuid16("FD65") << -2 << QByteArray();
  }
  void serviceBytesAreTheKindsUuidThenTheData() {
    QFETCH(QString, key);
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    const QByteArray data =
        key == uuid16("7FDD") ? QByteArray::fromHex("0a") : QByteArray::fromHex("0102");
    QCOMPARE(BleTransport::meshServiceData({{key, data}}, kind), bytes);
  }

  void deviceIdsAreTwelveHexDigits_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("upper") << QByteArray("A4C138000001") << "A4C138000001";
    QTest::newRow("lower") << QByteArray("a4c138000001") << "A4C138000001";
    // The colons are dropped, taking 17 characters down to the 12 digits; lower case is raised, as
    // in the row above.
    QTest::newRow("address") << QByteArray("A4:C1:38:00:00:01") << "A4C138000001";
    QTest::newRow("a UUID") << QByteArray("6F1D2C3A-0000-4000-8000-00805F9B34FB") << "";
    QTest::newRow("empty") << QByteArray("") << "";
    // Twelve characters long, so only the check of the digits themselves can refuse it.
    QTest::newRow("not hex") << QByteArray("A4C13800000G") << "";
  }
  void deviceIdsAreTwelveHexDigits() {
    QFETCH(QByteArray, text);
    QFETCH(QString, id);
    QCOMPARE(BleTransport::parseDeviceId(text.constData()).value_or(QString()), id);
  }

  void anIdThatDoesNotParseFailsAtOnceWithoutALogLine() {
    // There is no settle before the comparison: the failure has to be reported inside the call,
    // before any hop to the transport's thread.
    transport_->requestConnect(7, 0, "not-an-address");
    QCOMPARE(g_reports, QStringList{"connected 7 0 0 0"});
    transport_->requestConnect(8, 0, nullptr);
    QCOMPARE(g_reports.last(), QString("connected 8 0 0 0"));
    settle();
    QVERIFY(lastLog("connect request").isEmpty());
  }

  void manufacturerBytesAreRememberedUntilScanStop() {
    transport_->requestScanStart();
    settle();
    BleAdvertisement ad{kLight, QStringLiteral("NW-1"), -60, {}, {}, QByteArray::fromHex("5900aa")};
    sim_->advertise(ad);
    // The second advertisement carries no manufacturer bytes, yet its report repeats 5900aa,
    // remembered for this device from the first.
    ad.manufacturer.clear();
    sim_->advertise(ad);
    settle();
    QCOMPARE(g_reports, (QStringList{"ad A4C138000001 NW-1 -60 -1 m=5900aa s=",
                                     "ad A4C138000001 NW-1 -60 -1 m=5900aa s="}));
    // Stop and start are requested back to back, so the stop has to be carried out first and clear
    // the remembered bytes even though scanning resumes at once.
    transport_->requestScanStop();
    transport_->requestScanStart();
    settle();
    sim_->advertise(ad);
    settle();
    QCOMPARE(g_reports.last(), QString("ad A4C138000001 NW-1 -60 -1 m= s="));
  }

  void aRole0LinkDeliversNotifyingValuesOnly() {
    sim_->addDevice(kLight, proxyDevice());
    connectRequest(1, 0, kLight);
    QCOMPARE(g_reports, QStringList{"connected 1 1 182 1"});
    // Settling does not move the clock, hence 0 ms for each step.
    QVERIFY(lastLog("reached").endsWith(
        "connect request 1 reached link at 0 ms, services at 0 ms, characteristics at 0 ms, "
        "notifications at 0 ms"));
    sim_->notify(kLight, 0, 0, QByteArray::fromHex("01"));  // the written one: dropped
    sim_->notify(kLight, 0, 1, QByteArray::fromHex("02"));
    settle();
    QCOMPARE(g_reports.mid(1), QStringList{"notify 1 02"});
  }

  void aRole3LinkUsesTheFirstRazerCharacteristicBothWays_data() {
    QTest::addColumn<bool>("fd65First");
    QTest::addColumn<int>("index");
    // Index 0 is expected in both rows: the first listed of the two wins, neither being preferred
    // by its UUID.
    QTest::newRow("FD65 listed first") << true << 0;
    QTest::newRow("custom listed first") << false << 0;
  }
  void aRole3LinkUsesTheFirstRazerCharacteristicBothWays() {
    QFETCH(bool, fd65First);
    QFETCH(int, index);
    sim_->addDevice(kLight, razerDevice(fd65First));
    connectRequest(4, 3, kLight);
    QCOMPARE(g_reports, QStringList{"connected 4 1 20 1"});
    QVERIFY(sim_->calls.contains("notify " + SimulatedCentral::charId(kLight, 0, index)));
    sim_->notify(kLight, 0, index, QByteArray::fromHex("0a"));
    settle();
    QCOMPARE(g_reports.last(), QString("notify 1 0a"));
    // The write goes to the same characteristic that was subscribed above. The call waits for its
    // answer, so the central's record can be read without settling.
    QCOMPARE(transport_->requestWrite(1, reinterpret_cast<const uint8_t*>("\x05"), 1), 1);
    QCOMPARE(sim_->calls.last(),
             QStringLiteral("write %1 command 05").arg(SimulatedCentral::charId(kLight, 0, index)));
  }

  void writesOneAtATimeAndEmptyWritesSendNothing() {
    sim_->addDevice(kLight, proxyDevice());
    connectRequest(1, 0, kLight);
    const uint8_t bytes[] = {1, 2, 3};
    QCOMPARE(transport_->requestWrite(1, nullptr, 0), 0);  // a null pointer, even with length 0
    // An empty write is answered 1 without reaching the central, and it does not count as one in
    // flight: the next write is still taken.
    QCOMPARE(transport_->requestWrite(1, bytes, 0), 1);
    QVERIFY(sim_->written.isEmpty());
    QCOMPARE(transport_->requestWrite(1, bytes, 3), 1);
    QCOMPARE(transport_->requestWrite(1, bytes, 3), 0);  // one in flight
    QCOMPARE(transport_->requestWrite(1, nullptr, 2), 0);
    QCOMPARE(transport_->requestWrite(9, bytes, 3), 0);  // no such link
    // Finishing the write frees the link and tells the engine so. The refused writes were not
    // queued, which is why only two are recorded at the end.
    sim_->finishWrite(kLight);
    settle();
    QCOMPARE(g_reports.last(), QString("ready 1"));
    QCOMPARE(transport_->requestWrite(1, bytes, 3), 1);
    QCOMPARE(sim_->written.size(), 2);
  }

  void aRequestWithNoNotificationsEndsAfterTwelveSecondsWithItsSteps() {
    auto d = proxyDevice();
    // The refusal is logged but does not end the request; only the time limit does, 12 s after it
    // began.
    d.answersNotify = false;
    sim_->addDevice(kLight, d);
    connectRequest(2, 0, kLight);
    QVERIFY(lastLog("notification setup failed").endsWith("sim.Error: refused"));
    // One millisecond short of kConnectTimeout, 12 s or 12000 ms, so the next advance lands
    // exactly on the limit.
    clock_->advance(11999);
    QVERIFY(g_reports.isEmpty());
    clock_->advance(1);
    QCOMPARE(g_reports, QStringList{"connected 2 0 0 0"});
    QCOMPARE(lastLog("failed:"),
             QString("[ble A4C138000001] connect request 2 failed: no result from BlueZ in 12 s; "
                     "it reached link at 0 ms, services at 0 ms, characteristics at 0 ms; BlueZ "
                     "reports it connected, this app had a link"));
    QVERIFY(sim_->calls.contains("cancel " + kLight));
  }

  void aNewerRequestReplacesAPendingOne() {
    auto silent = proxyDevice();
    silent.answersConnect = false;
    sim_->addDevice(kLight, silent);
    sim_->addDevice(kOther, proxyDevice());
    connectRequest(1, 0, kLight);
    clock_->advance(250);
    connectRequest(2, 0, kOther);
    // The replaced request is failed before the new one reports. It never got a link, so handle 1
    // goes to request 2.
    QCOMPARE(g_reports, (QStringList{"connected 1 0 0 0", "connected 2 1 182 1"}));
    QCOMPARE(lastLog("connect request 1 failed"),
             QString("[ble A4C138000001] connect request 1 failed: a newer connect request "
                     "replaced it; it reached no step; BlueZ reports it disconnected, connected "
                     "to this computer outside Lumora: no"));
    // The old attempt is cancelled before the new connect is issued.
    QVERIFY(sim_->calls.indexOf("cancel " + kLight) < sim_->calls.indexOf("connect " + kOther));
    // Its time limit later finds nothing to do.
    clock_->advance(12000);
    // Counted from request 1, the clock is now at 12250 ms: its limit fell due at 12000 and that
    // of request 2 at 12250, and neither adds a report.
    QCOMPARE(g_reports.size(), 2);
  }

  void aRequestWithTheRadioOffFailsAtOnce() {
    sim_->setRadio(RadioState::poweredOff);
    settle();
    sim_->addDevice(kLight, proxyDevice());
    connectRequest(3, 0, kLight);
    QCOMPARE(g_reports, QStringList{"connected 3 0 0 0"});
    QCOMPARE(lastLog("failed at once"),
             QString("[ble A4C138000001] connect request 3 failed at once: Bluetooth is not on"));
    sim_->setRadio(RadioState::poweredOn);
    settle();
    // This device was never added to the simulation, so with the radio on again the reason changes
    // to an unknown device.
    connectRequest(4, 0, kOther);
    QCOMPARE(lastLog("failed at once"),
             QString("[ble A4C138000002] connect request 4 failed at once: BlueZ does not know "
                     "this device"));
  }

  void powerOffReportsEveryLinkInOrder() {
    sim_->addDevice(kLight, proxyDevice());
    sim_->addDevice(kOther, proxyDevice());
    connectRequest(1, 0, kLight);
    connectRequest(2, 0, kOther);
    sim_->linkDrops(kLight);
    settle();
    // Handles are not reused: the first device had 1 and now gets 3. Reports follow handle order,
    // 2 then 3, although the device on link 3 has the lower id.
    connectRequest(3, 0, kLight);  // links 2 and 3 now
    g_reports.clear();
    sim_->setRadio(RadioState::poweredOff);
    settle();
    QCOMPARE(g_reports, (QStringList{"disconnected 2", "disconnected 3"}));
  }

  void checksRunThreeSecondsApartAfterPowerOnThenFifteen() {
    // Switching the radio off and on gives the fast checks a known start. The scan asked for
    // meanwhile is remembered and begins at power on.
    sim_->setRadio(RadioState::poweredOff);
    settle();
    transport_->requestScanStart();
    settle();
    QVERIFY(!sim_->scanning());
    const int64_t on = clock_->nowMs();
    sim_->setRadio(RadioState::poweredOn);
    settle();
    QVERIFY(sim_->scanning());
    clock_->advance(61000);
    QList<int64_t> times;
    for (int64_t t : sim_->heldChecks) times << (t - on) / 1000;
    // Every kFastCheckInterval (3 s) up to kFastCheckWindow (30 s), then kOtherAppsCheckInterval
    // (15 s) apart: 45 and 60. The finding is the same each time, so it is logged once.
    QCOMPARE(times, (QList<int64_t>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 45, 60}));
    QCOMPARE(g_logs.count("[ble] no mesh device is connected to this computer outside Lumora"), 1);
    // After scan stop the armed check does nothing and none follows.
    transport_->requestScanStop();
    settle();
    clock_->advance(60000);
    QCOMPARE(sim_->heldChecks.size(), times.size());
  }

  void anOrphanIsTriedOncePerStretchOfBeingHeld() {
    auto d = proxyDevice();
    // The simulated system keeps the connection even when asked to end it, so the try runs into
    // its time limit.
    d.hangsUp = false;
    sim_->addDevice(kLight, d);
    transport_->requestScanStart();
    settle();
    connectRequest(1, 0, kLight);
    sim_->linkDrops(kLight);  // the system keeps the connection
    settle();
    clock_->advance(15000);
    QCOMPARE(sim_->calls.count("cancel " + kLight), 1);
    QVERIFY(lastLog("outside Lumora, after")
                .startsWith("[ble A4C138000001] connected to this "
                            "computer outside Lumora, after this app "
                            "lost its link"));
    clock_->advance(12000);
    QCOMPARE(lastLog("stops its try"),
             QString("[ble A4C138000001] no result from BlueZ in 12 s; this app stops its try to "
                     "end the link"));
    // Further checks fall in these 45 s and find the device still held, but no second try is made.
    clock_->advance(45000);
    QCOMPARE(sim_->calls.count("cancel " + kLight), 1);
    sim_->systemDisconnects(kLight);
    // A check has to see the device gone for the try to be allowed again; without this advance the
    // two connections would look like one stretch.
    clock_->advance(15000);
    sim_->systemConnects(kLight);
    clock_->advance(15000);
    QCOMPARE(sim_->calls.count("cancel " + kLight), 2);
  }

  void aDeviceTheAppNeverAskedForIsLeftAlone() {
    sim_->addDevice(kOther, proxyDevice());
    transport_->requestScanStart();
    settle();
    sim_->systemConnects(kOther);
    clock_->advance(15000);
    QCOMPARE(lastLog("outside Lumora:"),
             QString("[ble] mesh devices connected to this computer outside Lumora: " + kOther));
    // The device is listed in the log, but as no request of this run asked for it, it is neither
    // cancelled nor connected.
    QVERIFY(!sim_->calls.contains("cancel " + kOther));
    QVERIFY(!sim_->calls.contains("connect " + kOther));
  }

  // The app's shape: the transport and its central on a thread of their own, the host functions
  // called from two other threads at once; every write answered 1 reaches the central.
  void theHostFunctionsHopOntoTheTransportsThread() {
    // Static so that the captureless callback can reach it, atomic because the transport's thread
    // writes it while the test's thread polls. It outlives a run, hence the reset below.
    static std::atomic<int> link{0};
    link = 0;
    QThread thread;
    thread.start();
    BleTransport* transport = nullptr;
    SimulatedCentral* sim = nullptr;
    // An object living on the new thread, used only to run the setup there: the transport belongs
    // to the thread that creates it. The blocking call keeps the captured locals alive until the
    // setup is done.
    auto* maker = new QObject();
    maker->moveToThread(&thread);
    QMetaObject::invokeMethod(
        maker,
        [&] {
          auto central = std::make_unique<SimulatedCentral>();
          sim = central.get();
          sim->addDevice(kLight, proxyDevice());
          // Writes complete by themselves here; otherwise the first would stay in flight and the
          // rest be refused.
          sim->finishesWrites = true;
          transport = new BleTransport(std::move(central));
          // Takes the place of settle() under real time. As a child of the transport it fires on
          // that thread and is deleted with it.
          auto* pump = new QTimer(transport);
          QObject::connect(pump, &QTimer::timeout, [sim] { sim->runUntilIdle(); });
          pump->start(1);
        },
        Qt::BlockingQueuedConnection);
    maker->deleteLater();
    // The other entry points stay null, so the transport has to pass over reports nobody bound.
    lumora::app::ble::BleEngine engine;
    engine.onConnected = [](int32_t, int32_t l, int32_t, int32_t) { link = l; };
    transport->activateWith(engine, nullptr);
    transport->requestConnect(1, 0, kLight.toUtf8().constData());
    // Bounds the wait, so a connect that never reports fails the comparison below instead of
    // hanging the test.
    QDeadlineTimer deadline(10000);
    while (link == 0 && !deadline.hasExpired()) QThread::msleep(1);
    QCOMPARE(link.load(), 1);

    std::atomic<int> taken{0};
    const auto writes = [&] {
      const uint8_t bytes[] = {0x42};
      // Two threads make 400 calls in all, and a call made while a write is in flight is answered
      // 0. The number taken therefore varies between runs; only its match with the central's
      // record is fixed.
      for (int i = 0; i < 200; ++i) taken += transport->requestWrite(link, bytes, 1);
    };
    std::thread other(writes);
    writes();
    other.join();
    QVERIFY(taken > 0);
    qsizetype written = 0;
    // The record belongs to the transport's thread, so its size is read there.
    QMetaObject::invokeMethod(
        transport, [&] { written = sim->written.size(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(written, qsizetype(taken.load()));
    QMetaObject::invokeMethod(transport, [transport] { transport->deleteLater(); });
    thread.quit();
    // A QThread must not be destroyed while it runs, so the local thread has to finish first.
    QVERIFY(thread.wait(10000));
  }
};

// Supplies a QCoreApplication, which settle() needs to process events, without needing a display.
QTEST_GUILESS_MAIN(BleTransportTest)
#include "ble_transport_test.moc"
