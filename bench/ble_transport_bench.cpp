// The app's Bluetooth transport on its own thread over the BlueZ backend, against python-dbusmock's
// bluez5 template on a private bus: one write from the host function to the mock's recorded
// WriteValue (median and p99 over 1000), and advertisements handled per second while a device's
// RSSI changes 200 times a second (DuplicateData on).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/platform/ble/ble_transport.h"
#include "app/platform/ble/bluez_central.h"
#include "benchmark/benchmark.h"
#include "testing/ble_central/bluez_mock.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumora::app::ble::BleTransport;
using lumora::app::ble::BluezCentral;
using lumora::testing::BluezMock;

// The shared Fixture starts the mock bus with an adapter, a light and a scanner, activates
// BleTransport and opens a link to the light before a benchmark body goes on. The engine's
// callbacks are lambdas without captures, so they report through these atomics, which the setup
// and the benchmarks poll. The write benchmark sends one write at a time and waits for the mock's
// signal on a separate bus connection, while the scan benchmark counts advertisement callbacks
// during a burst. A reason stored in the fixture's skip string makes both give up before touching
// the transport.
std::atomic<int> g_connected{0};
std::atomic<int> g_ready{0};
std::atomic<int> g_ads{0};
std::atomic<int> g_radio{0};
// std::atexit takes a plain function pointer, so its handler cannot capture the mock and reaches
// it through this global.
lumora::testing::BluezMock* g_mock = nullptr;

const QString kLight = QStringLiteral("A4:C1:38:00:00:31");
const QString kScanner = QStringLiteral("A4:C1:38:00:00:32");

// Counts the mock's WriteValue calls as the mock announces them.
class CallWatch : public QObject {
  Q_OBJECT
 public:
  std::atomic<int> writes{0};
 public slots:
  // Qt delivers the signal on the thread that owns this object, when its events are processed, so
  // whoever waits for the count must pump the event loop. The first argument is the name of the
  // called method.
  void called(const QDBusMessage& m) {
    if (m.arguments().value(0).toString() == QLatin1String("WriteValue")) ++writes;
  }
};

struct Fixture {
  QCoreApplication* app = nullptr;
  BluezMock* mock = nullptr;
  CallWatch* watch = nullptr;
  // Empty means the setup succeeded. Otherwise it holds the reason, and mock and watch may still
  // be null, so it is tested first.
  QString skip;
  static Fixture& Get() {
    static Fixture f = [] {
      Fixture x;
      static int argc = 1;
      static char name[] = "ble_transport_bench";
      static char* argv[] = {name, nullptr};
      x.app = new QCoreApplication(argc, argv);
      x.skip = BluezMock::missing();
      if (!x.skip.isEmpty()) return x;
      x.mock = new BluezMock();
      g_mock = x.mock;
      // The mock's processes end with the benchmark, whichever way it exits.
      std::atexit([] { g_mock->stop(); });
      // The exit handler is already registered here, so a mock that fails halfway through its
      // start is stopped as well.
      if (!x.mock->start()) {
        x.skip = x.mock->error();
        return x;
      }
      // This must be set before the transport opens its system bus connection, or it would talk to
      // the machine's own bus.
      qputenv("DBUS_SYSTEM_BUS_ADDRESS", x.mock->address().toUtf8());
      x.mock->run({"adapter"});
      x.mock->run({"device", kLight, "mesh light"});
      x.mock->run({"gatt", kLight, 0});
      x.mock->run({"device", kScanner, "nw-scanner"});
      x.watch = new CallWatch();
      // Qt keeps a named connection open until it is disconnected by name, so the watch goes on
      // working after this local object is gone.
      QDBusConnection bus = QDBusConnection::connectToBus(x.mock->address(), "bench-watch");
      bus.connect("org.bluez", BluezMock::devicePath(kLight) + "/service000a/char000b",
                  "org.freedesktop.DBus.Mock", "MethodCalled", x.watch, SLOT(called(QDBusMessage)));
      lumora::app::ble::BleEngine engine;
      engine.onAdvertisement = [](const char*, const char*, int16_t, int32_t, const uint8_t*,
                                  int32_t, const uint8_t*, int32_t) { ++g_ads; };
      engine.onRestoredAdvertisement = [](const char*, const char*, int32_t) {};
      // The link number doubles as the connected flag: 0 is taken as no link yet, and the same
      // value is later passed to requestWrite.
      engine.onConnected = [](int32_t, int32_t link, int32_t, int32_t) { g_connected = link; };
      engine.onNotify = [](int32_t, const uint8_t*, int32_t) {};
      engine.onWriteReady = [](int32_t) { ++g_ready; };
      engine.onDisconnected = [](int32_t) {};
      QObject::connect(&BleTransport::shared(), &BleTransport::stateDidChange,
                       [](int state) { g_radio = state; });
      BleTransport::shared().activateWith(engine, nullptr);
      // This wait sleeps without processing events. It can still see the state change because the
      // handler above has no receiver object and runs on the thread that emits the signal.
      const auto on = Clock::now() + std::chrono::seconds(10);
      while (g_radio != 5 && Clock::now() < on) QThread::msleep(5);
      const QByteArray id = BluezCentral::deviceIdOf(kLight).toUtf8();
      BleTransport::shared().requestConnect(1, 0, id.constData());
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (g_connected == 0 && Clock::now() < until) QCoreApplication::processEvents();
      if (g_connected == 0) x.skip = "the link did not open";
      return x;
    }();
    return f;
  }
};

// Polls a condition while processing this thread's events, which is what lets CallWatch count. The
// condition is tested before the deadline, so one that already holds succeeds at once; after five
// seconds the result is false.
bool waitFor(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void BM_WriteToRecordedWriteValue(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.skip.isEmpty()) {
    state.SkipWithError(qPrintable(f.skip));
    return;
  }
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 1000; ++i) {
      // Both counters are read before the request, since the write could be recorded or reported
      // ready before the wait begins.
      const int before = f.watch->writes;
      const int ready = g_ready;
      const auto t0 = Clock::now();
      if (BleTransport::shared().requestWrite(g_connected, bytes, 8) != 1 ||
          !waitFor([&] { return f.watch->writes > before; })) {
        state.SkipWithError("a write was not recorded");
        return;
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      // Waiting for readiness comes after the sample is stored, so it spaces the writes out
      // without adding to the measured time.
      waitFor([&] { return g_ready > ready; });
    }
  }
  std::sort(us.begin(), us.end());
  // A failed write returns early, so 1000 samples are present here and the two indexes are 500 and
  // 990.
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(BM_WriteToRecordedWriteValue)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AdvertisementsAt200PerSecond(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  if (!f.skip.isEmpty()) {
    state.SkipWithError(qPrintable(f.skip));
    return;
  }
  constexpr int kChanges = 1000;
  double seconds = 0;
  int handled = 0;
  for (auto _ : state) {
    BleTransport::shared().requestScanStart();
    QThread::msleep(200);
    // Advertisements that arrive during the pause after the scan starts are dropped from the
    // count.
    g_ads = 0;
    const auto t0 = Clock::now();
    const QString took = f.mock->run({"burst", kScanner, 200, kChanges}, 60000);
    // Gives late callbacks up to five more seconds. The result is not tested, so a shortfall shows
    // up in the handled counter: 1000 handled over 5 seconds is reported as 200 per second.
    waitFor([&] { return g_ads >= kChanges; });
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    handled = g_ads;
    BleTransport::shared().requestScanStop();
    // The error is looked at after the scan has been stopped, so a failed burst does not leave it
    // running.
    if (took.startsWith("error")) state.SkipWithError(qPrintable(took));
  }
  state.counters["handled"] = handled;
  state.counters["handled_per_s"] = handled / seconds;
}
BENCHMARK(BM_AdvertisementsAt200PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

#include "ble_transport_bench.moc"
