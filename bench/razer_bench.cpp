// The Razer write path under a 120 Hz brightness drag: the fake light acknowledges every frame
// after 5 ms, so at most one frame per round trip can go out and only the newest value should.
// And one brightness write from lm_light_set_double of the built library, bound as the app binds
// it, until the fake light has the frame, beside the same frame from a bare TCP client.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/razer/razer_connection.h"
#include "testing/native/native_binding.h"
#include "testing/razer/fake_razer_light.h"

namespace {

using namespace std::chrono_literals;
using lumora::razer::RazerConnection;
using lumora::razer::RazerDevice;
using lumora::razer::RazerProtocol;

// Sums the user and system time of the whole process, so the fake light's work and the engine's
// threads are in it too. One reading means little alone; the drag benchmark subtracts two.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RazerBrightnessDrag120Hz(benchmark::State& state) {
  lumora::testing::FakeRazerLight fake({.address = "127.0.34.91"});
  fake.SetAckDelay(5ms);
  lumora::core::Runtime rt(1);
  lumora::core::SystemClock clock;
  for (auto _ : state) {
    RazerConnection connection(RazerDevice{"Bench", boost::asio::ip::make_address("127.0.34.91")},
                               rt.GetExecutor(), clock,
                               RazerConnection::Options{.tag = "razer-bench"});
    connection.Start();
    // The connection sends frames of its own as it starts. Waiting for two before the baseline is
    // read keeps them out of the drag's frame count.
    fake.WaitForFrames(2, 5s);
    const std::size_t before = fake.Frames().size();
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    // Each deadline is the previous deadline plus 8333 µs, not the wake-up time plus 8333 µs, so a
    // late wake-up does not slow the average rate. Deadlines from 0 to 600 * 8333 = 4,999,800 µs
    // lie inside the 5 s, which makes 601 requests.
    for (auto next = start; next < start + 5s; next += std::chrono::microseconds(8333)) {
      std::this_thread::sleep_until(next);
      // The values run from 1 to 99 and then start at 1 again, so two neighbouring requests always
      // differ.
      connection.RequestBrightness(1 + sent % 99);
      ++sent;
    }
    // The loop has already counted the last request, hence the minus one: with 601 sent, 1 + 600 %
    // 99 = 7 was the last value asked for.
    const int last = 1 + (sent - 1) % 99;
    const auto last_at = std::chrono::steady_clock::now();
    const auto wanted = RazerProtocol::Brightness(last);
    // Looks at the newest frame only, as values in between may have been skipped. After 5 s it
    // gives up, and the latency counter then shows about 5000 ms instead of an error.
    while (fake.Frames().back() != wanted && std::chrono::steady_clock::now() < last_at + 5s) {
      std::this_thread::sleep_for(100us);
    }
    const auto latency = std::chrono::steady_clock::now() - last_at;
    const double cpu = CpuSeconds() - cpu0;
    const auto frames = fake.Frames();
    // Runs to the last request only. At just under 5 s it leaves room for about 1000 round trips
    // of 5 ms, so with 601 requests the request count is the smaller bound below.
    const double elapsed = std::chrono::duration<double>(last_at - start).count();
    state.counters["requests"] = sent;
    state.counters["frames"] = static_cast<double>(frames.size() - before);
    // One frame per 5 ms acknowledgement, never more than one per request.
    state.counters["ideal_frames"] = std::min(static_cast<double>(sent), elapsed / 0.005);
    state.counters["last_value_latency_ms"] =
        std::chrono::duration<double, std::milli>(latency).count();
    state.counters["cpu_percent_of_one_core"] = 100 * cpu / elapsed;
    // The connection is a local of this iteration, so its disposal runs on the runtime and is
    // waited for, up to 10 s, before the scope ends.
    auto disposed =
        lumora::core::Spawn(rt.GetExecutor(), connection.DisposeAsync(), boost::asio::use_future);
    disposed.wait_for(10s);
  }
}
BENCHMARK(BM_RazerBrightnessDrag120Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both halves run the same number of writes of alternating values against fake lights of their
// own; each write counts as done when the light has read its frame.
constexpr int kWrites = 1000;
constexpr std::int32_t kBrightness = 22;

// Takes the values by copy because it sorts them. With an even count it returns the upper of the
// two middle values: for 1000 values that is index 500. An empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The built library with one Razer light fed through the app's browse feed.
lumora::testing::NativeBinding* LibraryWithLight(std::int32_t& handle) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("lumora-razer-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
  ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
  // Load puts what it could not bind in this list. A single entry makes the function return null,
  // which the caller turns into a skipped benchmark.
  std::vector<std::string> missing;
  auto* lib = new lumora::testing::NativeBinding(
      lumora::testing::NativeBinding::Load(lumora::testing::NativeLibraryPath(), missing));
  if (!missing.empty()) return nullptr;
  lib->lm_razer_use_native_browser();
  lib->lm_start_razer();
  const auto until = std::chrono::steady_clock::now() + 20s;
  // The whole browse pass is fed again every 100 ms until the light is listed, for up to 20 s. The
  // handle is written only on success.
  while (std::chrono::steady_clock::now() < until) {
    lib->lm_razer_browse_begin();
    lib->lm_razer_browse_add("Bench", "127.0.34.93", 10003);
    lib->lm_razer_browse_txt("127.0.34.93", "mac=0a1b2c3d4e5f");
    lib->lm_razer_browse_end();
    for (std::int32_t h = 0; h < lib->lm_light_count(); ++h) {
      // The string is the library's to free, so it is copied into a std::string before
      // lm_string_free. A null id compares as empty and matches nothing.
      char* id = lib->lm_light_get_string(h, 0);
      const bool ours = std::string(id == nullptr ? "" : id) == "razer-0A1B2C3D4E5F";
      lib->lm_string_free(id);
      if (ours) {
        handle = h;
        return lib;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

void BM_RazerLmLightSetDoubleBesideBareTcp(benchmark::State& state) {
  lumora::testing::FakeRazerLight engine_light({.address = "127.0.34.93"});
  lumora::testing::FakeRazerLight bare_light({.address = "127.0.34.94"});
  std::int32_t handle = -1;
  lumora::testing::NativeBinding* lib = LibraryWithLight(handle);
  if (lib == nullptr) {
    state.SkipWithError("the library did not bind or the light did not appear");
    return;
  }
  // The light's link comes up with its first write.
  lib->lm_light_set_double(handle, kBrightness, 40.0);
  // Lets the frames of the link's start arrive first, so that the loop's first count starts from a
  // quiet light.
  engine_light.WaitForFrames(3, 5s);

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.34.94"), 10003});
  // Without this, Nagle's algorithm could hold a small frame back and the bare client would look
  // slower than the network is.
  socket.set_option(boost::asio::ip::tcp::no_delay(true));
  std::vector<std::uint8_t> ack(5);

  for (auto _ : state) {
    std::vector<double> engine_us;
    std::vector<double> bare_us;
    for (int i = 0; i < kWrites; ++i) {
      // Alternates 30 and 70, starting from the 40 set above, so every call asks for a different
      // value than the one before.
      const int value = i % 2 == 0 ? 30 : 70;
      // The count is read before the write, so before + 1 can only be reached by a frame that
      // arrives after it.
      std::size_t before = engine_light.Frames().size();
      auto start = std::chrono::steady_clock::now();
      lib->lm_light_set_double(handle, kBrightness, static_cast<double>(value));
      if (!engine_light.WaitForFrames(before + 1, 5s)) {
        state.SkipWithError("the engine sent no frame within 5 s");
        return;
      }
      engine_us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());

      // The frame is built before the clock starts, so the bare figure holds only the socket write
      // and the arrival at the light.
      const auto frame = RazerProtocol::Brightness(value);
      before = bare_light.Frames().size();
      start = std::chrono::steady_clock::now();
      boost::asio::write(socket, boost::asio::buffer(frame));
      if (!bare_light.WaitForFrames(before + 1, 5s)) {
        state.SkipWithError("the bare client's frame did not arrive within 5 s");
        return;
      }
      bare_us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
      // Takes the five bytes of the answer off the socket outside the timed span, so answers do
      // not pile up from one write to the next.
      boost::asio::read(socket, boost::asio::buffer(ack));
      // Let the engine's acknowledgement land too before the next write.
      std::this_thread::sleep_for(1ms);
    }
    const double engine = Median(engine_us);
    const double bare = Median(bare_us);
    state.counters["engine_median_us"] = engine;
    state.counters["bare_tcp_median_us"] = bare;
    // An engine median of 150 µs beside a bare one of 100 µs gives 1.5. A bare median of 0 gives 0
    // instead of a division by zero.
    state.counters["ratio"] = bare > 0 ? engine / bare : 0;
    const bool all_checked = engine_light.Faults().empty() && bare_light.Faults().empty();
    state.counters["frames_well_formed"] = all_checked ? 1 : 0;
  }
  // Both fake lights are still alive here, as they are destroyed only when the function returns.
  lib->lm_shutdown();
}
BENCHMARK(BM_RazerLmLightSetDoubleBesideBareTcp)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
