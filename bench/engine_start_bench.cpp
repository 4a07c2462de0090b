// Engine start as the app sees it: a fresh process loads the library, starts discovery and waits
// until the expected lights are listed; the figures are that time and the process's peak RSS.
// Each run is a child process of its own, so nothing is warm but the page cache.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct StartFigures {
  double ms = -1;
  long max_rss_kib = 0;
  std::int32_t lights = 0;
};

std::string Showcase(int lights) {
  std::string doc = R"({"lights":[)";
  for (int i = 0; i < lights; ++i) {
    if (i > 0) doc += ',';
    doc += fmt::format(
        R"({{"id":"show-{0}","name":"Show {0}","kind":"dimmer","brand":"Elgato",)"
        R"("icon":"ElgatoKeyLightAir","connectivity":"WiFi","on":true,"brightness":40}})",
        i);
  }
  return doc + "]}";
}

// Runs in the child: from dlopen until `expected` lights are listed (at most 10 s).
StartFigures StartInChild(std::int32_t expected) {
  StartFigures f;
  const auto begin = Clock::now();
  void* lib = ::dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return f;
  auto start = reinterpret_cast<void (*)()>(::dlsym(lib, "lm_start_discovery"));
  auto count = reinterpret_cast<std::int32_t (*)()>(::dlsym(lib, "lm_light_count"));
  if (start == nullptr || count == nullptr) return f;
  start();
  const auto limit = begin + std::chrono::seconds(10);
  while ((f.lights = count()) < expected && Clock::now() < limit) {
  }
  if (f.lights >= expected) {
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  f.max_rss_kib = usage.ru_maxrss;
  return f;
}

StartFigures RunOnce(bool mock_lights, int showcase_lights) {
  const fs::path folder =
      fs::temp_directory_path() / fmt::format("lumora-start-bench-{}", ::getpid());
  fs::remove_all(folder);
  fs::create_directories(folder);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
    ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
    if (mock_lights) {
      ::setenv("LUMORA_MOCK_LIGHTS", "1", 1);
    } else {
      ::unsetenv("LUMORA_MOCK_LIGHTS");
    }
    if (showcase_lights > 0) {
      ::setenv("LUMORA_SHOWCASE", Showcase(showcase_lights).c_str(), 1);
    } else {
      ::unsetenv("LUMORA_SHOWCASE");
    }
    const StartFigures f = StartInChild((mock_lights ? 4 : 0) + showcase_lights);
    const ssize_t written = ::write(fds[1], &f, sizeof f);
    ::_exit(written == sizeof f ? 0 : 1);
  }
  ::close(fds[1]);
  StartFigures f;
  const ssize_t got = ::read(fds[0], &f, sizeof f);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::remove_all(folder);
  return got == sizeof f ? f : StartFigures{};
}

// Arguments: mock lights (0/1), showcase lights.
void BM_EngineStart(benchmark::State& state) {
  const bool mock = state.range(0) != 0;
  const int showcase = static_cast<int>(state.range(1));
  std::vector<double> ms;
  long rss = 0;
  for (auto _ : state) {
    const StartFigures f = RunOnce(mock, showcase);
    if (f.ms < 0) {
      state.SkipWithError("the lights never all appeared");
      return;
    }
    ms.push_back(f.ms);
    rss = std::max(rss, f.max_rss_kib);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["start_ms_median"] = ms[ms.size() / 2];
  state.counters["max_rss_kib"] = static_cast<double>(rss);
}
BENCHMARK(BM_EngineStart)
    ->Args({1, 0})
    ->Args({0, 100})
    ->Args({0, 500})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
