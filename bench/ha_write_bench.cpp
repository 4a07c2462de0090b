// A Home Assistant write as the app makes it: from lm_light_set_double in the loaded library to
// the fake server receiving its call_service, beside a bare Beast client sending the same message
// to the same fake in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/homeassistant/fake_home_assistant.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumora::testing::FakeHomeAssistant;

// Times a light write until a local fake server has received it, once through the C functions of
// the loaded engine library and once through a plain WebSocket client. Both benchmarks use one
// process-wide fixture, whose constructor starts the fake, points the engine's settings at a
// temporary folder, loads the library and pairs it. The fake's count of call_service messages
// keeps growing across both, so each reads the current count first and then waits for one more per
// write. The clock stops at arrival in the fake, before the reply is dealt with.
constexpr std::int32_t kBrightness = 22;
// On Linux the whole 127 block is loopback, so the fake can have an address of its own without any
// network set-up.
constexpr char kAddress[] = "127.0.0.103";

// Sorts the caller's vector in place. For 500 samples the median is index 250, and 0.99 * 499 =
// 494.01 is cut to index 494. An empty vector adds no counters.
void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] =
      us[static_cast<std::size_t>(0.99 * static_cast<double>(us.size() - 1))];
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One fake and one engine for the whole process: the engine's facade is process-wide.
struct Fixture {
  FakeHomeAssistant fake{kAddress};
  void (*set_double)(std::int32_t, std::int32_t, double) = nullptr;
  // Stays false on each early return of the constructor, so a missing library or symbol ends up as
  // a skipped benchmark.
  bool ready = false;

  Fixture() {
    lumora::testing::FakeHaEntity desk =
        FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}, 32);
    desk.state = "on";
    fake.AddEntity(desk);
    // No echoed change events: the bare client hears none either.
    fake.SetApplyCalls(false);
    // The process id keeps runs at the same time apart, and the removal below clears what an
    // earlier process with the same id may have left.
    const fs::path folder =
        fs::temp_directory_path() / fmt::format("lumora-ha-write-bench-{}", ::getpid());
    fs::remove_all(folder);
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    // The token goes to "secrets.json" there, never to the desktop's keyring.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-bench-bus", 1);
    // Loaded after the environment is set, so the library cannot see the old values. RTLD_NOW
    // resolves its symbols here, so an unresolved function fails the load and not a timed write.
    void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return;
    auto sym = [&](const char* name) { return ::dlsym(lib, name); };
    set_double = reinterpret_cast<decltype(set_double)>(sym("lm_light_set_double"));
    auto count = reinterpret_cast<std::int32_t (*)()>(sym("lm_light_count"));
    auto use_native = reinterpret_cast<void (*)()>(sym("lm_ha_use_native_browser"));
    auto start = reinterpret_cast<void (*)()>(sym("lm_start_ha"));
    auto begin = reinterpret_cast<void (*)(const char*, const char*)>(sym("lm_ha_pair_begin"));
    if (!set_double || !count || !use_native || !start || !begin) return;
    use_native();  // the engine's own mDNS is never asked
    start();
    begin(fake.Url().c_str(), "good-token");
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (count() < 1 && Clock::now() < limit) {
    }
    // Needs exactly one light and also a subscriber at the fake, which shows that the engine has
    // finished connecting.
    ready = count() == 1 && fake.WaitForSubscribers(1, std::chrono::seconds(5));
  }

  // The static is built on the first call, which comes before the timed loop, so pairing is not
  // part of a measurement.
  static Fixture& Instance() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_HaWriteFromC(benchmark::State& state) {
  Fixture& f = Fixture::Instance();
  if (!f.ready) {
    state.SkipWithError("the fake server's light never appeared");
    return;
  }
  std::vector<double> us;
  // Starting at 10 makes the first write 50, then 10, 50 and so on.
  int value = 10;
  // Read from the fake rather than set to 0, because the other benchmark may have run before on
  // the same fixture.
  std::size_t calls = f.fake.Received("call_service").size();
  for (auto _ : state) {
    value = value == 10 ? 50 : 10;  // every write differs from the last, so none is coalesced
    const auto begin = Clock::now();
    f.set_double(0, kBrightness, value);
    // Waits for the running total, not for a new message as such: with 3 calls already received,
    // the first write waits for a total of 4.
    if (!f.fake.WaitForReceived("call_service", ++calls, std::chrono::seconds(5))) {
      state.SkipWithError("a write never arrived");
      return;
    }
    us.push_back(Since(begin));
  }
  Report(state, us);
}
BENCHMARK(BM_HaWriteFromC)->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The baseline: blocking Beast calls on one thread, with no queue or engine in between.
// Synchronous operations work without running the io_context.
void BM_BareBeastSameMessage(benchmark::State& state) {
  namespace websocket = boost::beast::websocket;
  Fixture& f = Fixture::Instance();
  boost::asio::io_context io;
  websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({boost::asio::ip::make_address(kAddress), f.fake.Server().Port()});
  ws.handshake(kAddress, "/api/websocket");
  boost::beast::flat_buffer buffer;
  // The server speaks first. Each read appends to the buffer, so it is cleared before the next
  // one.
  ws.read(buffer);  // auth_required
  buffer.clear();
  ws.write(boost::asio::buffer(std::string(R"({"type":"auth","access_token":"good-token"})")));
  ws.read(buffer);  // auth_ok
  buffer.clear();
  // Raised before use, so the first command has id 2. Home Assistant expects ids to increase
  // within a connection, and the auth message carries none.
  int id = 1;
  std::size_t calls = f.fake.Received("call_service").size();
  std::vector<double> us;
  for (auto _ : state) {
    // Built before the clock starts, so string formatting is not in the sample.
    const std::string m =
        R"({"id":)" + std::to_string(++id) +
        R"(,"type":"call_service","domain":"light","service":"turn_on","target":{"entity_id":"light.desk"},"service_data":{"brightness":128,"transition":0.1}})";
    const auto begin = Clock::now();
    ws.write(boost::asio::buffer(m));
    if (!f.fake.WaitForReceived("call_service", ++calls, std::chrono::seconds(5))) {
      state.SkipWithError("a message never arrived");
      break;
    }
    us.push_back(Since(begin));
    // Read after the sample is taken, which keeps replies from piling up in the socket over 500
    // messages.
    ws.read(buffer);  // the result
    buffer.clear();
  }
  boost::system::error_code ignored;
  // The overload with an error code does not throw. It closes the TCP socket directly, without the
  // WebSocket closing handshake.
  ws.next_layer().close(ignored);
  Report(state, us);
}
BENCHMARK(BM_BareBeastSameMessage)->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
