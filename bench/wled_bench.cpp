// WLED devices: coalescing of a slider stream against a slow device, one write next to the same
// POST made by the curl program, and a sweep of a /20 whose connections are refused or dropped.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/facade/subnet_scan.h"
#include "engine/lights/wled/subnet_scan_wled_discovery.h"
#include "engine/lights/wled/wled_client.h"
#include "engine/lights/wled/wled_light.h"
#include "engine/lights/wled/wled_light_writer.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/wled/fake_wled_device.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumora::wled::WledClient;
using lumora::wled::WledDevice;
using lumora::wled::WledLight;
using lumora::wled::WledLightWriter;

std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

double Ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Rig {
  explicit Rig(const std::string& address) : fake(address, 80) {
    const auto at = boost::asio::ip::make_address(address);
    auto client = std::make_shared<WledClient>(http, WledDevice{.Address = at});
    client->Bind(at);
    writer = WledLightWriter::Create(client, runtime.GetExecutor());
    // Real time: the benchmark measures the slider against a real HTTP peer.
    light = WledLight::Create({.id = "bench",
                               .name = "bench",
                               .writer = writer,
                               .channels = {.Rgb = true},
                               .is_on = true},
                              lumora::core::SystemClock::Instance());
  }
  ~Rig() { lumora::core::BlockOn(runtime.GetExecutor(), writer->DisposeAsync()); }

  lumora::core::Runtime runtime{2};
  lumora::testing::FakeWledDevice fake;
  // Made the way the engine makes its clients.
  std::shared_ptr<lumora::http::IHttpClient> http =
      lumora::http::CurlHttpClientFactory().Make({.timeout = 5s});
  std::shared_ptr<WledLightWriter> writer;
  std::shared_ptr<WledLight> light;
};

// 120 brightness writes a second for 5 seconds against a device that takes 20 ms per request.
void BM_SliderStreamCoalescing(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig("127.0.0.93");
    rig.fake.SetDelay(20ms);
    const auto cpu_before = ProcessCpu();
    const auto fake_before = rig.fake.Server().ServerCpuTime();
    const auto start = Clock::now();
    const int writes = 600;
    Clock::time_point last_write;
    int last_value = 0;
    for (int i = 0; i < writes; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 * i / 120));
      last_value = 1 + (i * 7) % 99;
      last_write = Clock::now();
      lumora::core::BlockOn(rig.runtime.GetExecutor(),
                            rig.light->SetBrightnessAsync(last_value, {}));
    }
    lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.writer->WaitForIdleAsync());
    const auto cpu = ProcessCpu() - cpu_before - (rig.fake.Server().ServerCpuTime() - fake_before);
    const auto posts = rig.fake.Posts();
    const std::string needle =
        "\"bri\":" + std::to_string(lumora::wled::WledWire::ToWireBrightness(last_value)) + ",";
    std::chrono::nanoseconds latency{-1};
    for (const auto& post : posts) {
      if (post.received >= last_write && post.body.find(needle) != std::string::npos) {
        latency = post.received - last_write;
        break;
      }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["writes"] = writes;
    state.counters["requests"] = static_cast<double>(posts.size());
    state.counters["ideal_requests"] = elapsed / 0.020;
    state.counters["last_value_ms"] = Ms(latency);
    state.counters["engine_cpu_ms"] = Ms(cpu);
  }
}
BENCHMARK(BM_SliderStreamCoalescing)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One write through the light to the fake receiving its POST, beside curl's POST of the same body.
void BM_WriteLatencyAgainstCurl(benchmark::State& state) {
  for (auto _ : state) {
    Rig rig("127.0.0.94");
    const int rounds = 40;
    std::vector<std::chrono::nanoseconds> engine;
    std::vector<std::chrono::nanoseconds> curl;
    const std::string url = "http://127.0.0.94:80/json/state";
    for (int i = 0; i < rounds; ++i) {
      const int percent = 10 + i % 80;
      const std::size_t before = rig.fake.Posts().size();
      const auto t0 = Clock::now();
      lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.light->SetBrightnessAsync(percent, {}));
      rig.fake.WaitForPosts(before + 1, 2s);
      engine.push_back(rig.fake.Posts().back().received - t0);
      lumora::core::BlockOn(rig.runtime.GetExecutor(), rig.writer->WaitForIdleAsync());

      const std::string body = R"({"on":true,"bri":)" +
                               std::to_string(lumora::wled::WledWire::ToWireBrightness(percent)) +
                               R"(,"tt":0})";
      std::vector<std::string> args = {"curl",   "-s",   "-o", "/dev/null",
                                       "-X",     "POST", "-H", "Content-Type: application/json",
                                       "--data", body,   url};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const std::size_t before_curl = rig.fake.Posts().size();
      const auto t1 = Clock::now();
      pid_t pid = 0;
      if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("curl not found");
        return;
      }
      rig.fake.WaitForPosts(before_curl + 1, 2s);
      curl.push_back(rig.fake.Posts().back().received - t1);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    const auto e = Median(engine);
    const auto c = Median(curl);
    state.counters["engine_ms"] = Ms(e);
    state.counters["curl_ms"] = Ms(c);
    state.counters["ratio"] = Ms(e) / Ms(c);
  }
}
BENCHMARK(BM_WriteLatencyAgainstCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct SweepFigures {
  double wall_ms = -1;
  double hosts = 0;
  double probed = 0;
  double found = 0;
  double peak_rss_mb = 0;
};

// A sweep of `subnet` in a child process of its own (so its peak memory is its own), after
// `prepare` set up the child's network; a fake WLED device answers at `fake_at`.
SweepFigures SweepInChild(const char* subnet, const char* fake_at, bool dropping) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    SweepFigures out;
    if (dropping &&
        (::unshare(CLONE_NEWNET) != 0 ||
         std::system("ip link set lo up && ip tuntap add lm0 mode tun && ip link set lm0 up && "
                     "ip route add 10.77.0.0/20 dev lm0 && ip addr add 10.77.15.254/32 dev lo") !=
             0)) {
      std::_Exit(3);
    }
    {
      lumora::testing::FakeWledDevice fake(fake_at, 80);
      lumora::core::Runtime runtime{2};
      lumora::wled::SubnetScanWledDiscovery discovery(
          [subnet] { return std::vector<std::string>{subnet}; },
          lumora::http::CurlHttpClientFactory().Make({.timeout = 3s}),
          lumora::core::SystemClock::Instance());
      const auto hosts = lumora::net::SubnetScanner::EnumerateHosts(subnet).Size();
      const auto t0 = Clock::now();
      const auto sweep = lumora::core::BlockOn(
          runtime.GetExecutor(),
          discovery.SweepAsync(lumora::facade::SubnetScan::WindowFor(hosts, 3s), {}));
      out.wall_ms = Ms(Clock::now() - t0);
      out.hosts = static_cast<double>(sweep.hosts);
      out.probed = static_cast<double>(sweep.probed);
      out.found = static_cast<double>(sweep.devices.size());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    out.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (::write(fds[1], &out, sizeof out) != sizeof out) std::_Exit(4);
    std::_Exit(0);
  }
  ::close(fds[1]);
  SweepFigures out;
  if (::read(fds[0], &out, sizeof out) != sizeof out) out = SweepFigures{};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

void Sweep(benchmark::State& state, const char* subnet, const char* fake_at, bool dropping) {
  for (auto _ : state) {
    const SweepFigures f = SweepInChild(subnet, fake_at, dropping);
    if (f.wall_ms < 0) {
      state.SkipWithError(dropping ? "no network namespace with a tun device here"
                                   : "the sweep did not run");
      return;
    }
    state.counters["wall_ms"] = f.wall_ms;
    state.counters["hosts"] = f.hosts;
    state.counters["probed"] = f.probed;
    state.counters["found"] = f.found;
    state.counters["peak_rss_mb"] = f.peak_rss_mb;
  }
}

// Every host of a loopback /20 refuses port 80 but the fake at its last host.
void BM_Slash20SweepRefused(benchmark::State& state) {
  Sweep(state, "127.8.0.0/20", "127.8.15.254", false);
}
BENCHMARK(BM_Slash20SweepRefused)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every connection into the /20 is dropped but the fake's at its last host.
void BM_Slash20SweepDropped(benchmark::State& state) {
  Sweep(state, "10.77.0.0/20", "10.77.15.254", true);
}
BENCHMARK(BM_Slash20SweepDropped)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
