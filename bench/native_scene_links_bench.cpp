// OBS scene links from the C functions of the built library, bound by name as the app binds
// them: from the fake OBS's CurrentProgramSceneChanged to the last change callback of the linked
// scene's lights, over the four mock lights and over 50 showcase lights, beside lm_scene_apply of
// the same scenes in the same run. Each run has a process of its own (the library holds one
// engine per process), on settings and OBS settings of its own.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/native_binding.h"
#include "testing/obs/fake_obs_server.h"

namespace {

namespace fs = std::filesystem;
using lumora::testing::NativeBinding;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBrightness = 22;
constexpr std::int32_t kSaturation = 43;
constexpr std::int32_t kSwatch = 41;
constexpr std::int32_t kObs = 1;
constexpr int kSwitches = 200;
constexpr int kWarmup = 10;

struct Figures {
  std::map<std::string, std::vector<double>> samples;
  std::string error;
};

std::string Showcase(int lights) {
  std::string out = R"({"lights":[)";
  for (int i = 0; i < lights; ++i) {
    if (i > 0) out += ',';
    out += fmt::format(
        R"({{"id":"bench-{:03}","name":"Bench {}","kind":"white","brand":"Elgato",)"
        R"("icon":"ElgatoKeyLightAir","connectivity":"WiFi","minKelvin":2700,"maxKelvin":6500,)"
        R"("on":true,"brightness":{},"kelvin":{}}})",
        i, i, 20 + i % 60, 3000 + 60 * i);
  }
  return out + "]}";
}

std::string Text(NativeBinding& lib, char* text) {
  std::string out = text == nullptr ? "" : text;
  lib.lm_string_free(text);
  return out;
}

// A light a scene settled is announced with its output keys, saturation right before the swatch.
std::atomic<long> g_output_blocks{0};
std::array<std::atomic<std::int32_t>, 64> g_last_key{};

void OnChange(std::int32_t handle, std::int32_t key) {
  auto& last = g_last_key[static_cast<std::size_t>(handle) % g_last_key.size()];
  if (key == kSwatch && last.load(std::memory_order_relaxed) == kSaturation) {
    g_output_blocks.fetch_add(1, std::memory_order_release);
  }
  last.store(key, std::memory_order_relaxed);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    // The engine's threads need the cores this loop would take.
    std::this_thread::yield();
  }
  return true;
}

// Waits until the settings file was last replaced at least 50 ms ago (at most 3 s): a scene's
// settled lights write their usage counts into it afterwards, on the engine's one blocking
// thread, and a step measured while they are still queued would wait for them.
void WaitForQuietSettings(const fs::path& file) {
  const auto until = Clock::now() + std::chrono::seconds(3);
  std::error_code ec;
  auto last = fs::last_write_time(file, ec);
  auto stable_since = Clock::now();
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto now = fs::last_write_time(file, ec);
    if (now != last) {
      last = now;
      stable_since = Clock::now();
    } else if (Clock::now() - stable_since >= std::chrono::milliseconds(50)) {
      return;
    }
  }
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Two scenes of every light at other brightnesses, linked to OBS's "A" and "B"; then 200
// switches between them through OBS, each after an lm_scene_apply of the other one. Every step
// starts once the settings file is quiet.
void Measure(NativeBinding& lib, Figures& out, const fs::path& folder) {
  lumora::testing::FakeObsServer obs({});
  obs.SetScenes({{"A", "u-a"}, {"B", "u-b"}, {"Idle", "u-idle"}}, "Idle");
  lumora::testing::WriteObsSettings(folder / "config", {.port = obs.Port(), .enabled = true});
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  ::setenv("HOME", (folder / "home").c_str(), 1);

  lib.lm_start_discovery();
  const std::int32_t lights = lib.lm_light_count();
  std::string scenes[2];
  for (int s = 0; s < 2; ++s) {
    for (std::int32_t h = 0; h < lights; ++h) {
      lib.lm_light_set_double(h, kBrightness, 20.0 + 30.0 * s + h % 10);
    }
    if (!WaitUntil(
            [&] {
              for (std::int32_t h = 0; h < lights; ++h) {
                if (lib.lm_light_get_double(h, kBrightness) != 20.0 + 30.0 * s + h % 10) {
                  return false;
                }
              }
              return true;
            },
            std::chrono::seconds(5))) {
      out.error = "the lights did not take the writes";
      return;
    }
    scenes[s] = Text(lib, lib.lm_scene_capture(s == 0 ? "A" : "B"));
  }
  lib.lm_set_change_callback(&OnChange);
  lib.lm_scene_links_start();
  if (!WaitUntil([&] { return Text(lib, lib.lm_scene_link_status_text(kObs)).empty(); },
                 std::chrono::seconds(10))) {
    out.error = "OBS did not connect";
    return;
  }
  lib.lm_scene_link_toggle(kObs, scenes[0].c_str(), "u-a");
  lib.lm_scene_link_toggle(kObs, scenes[1].c_str(), "u-b");

  // Each round applies the other scene first, so that both steps change every light.
  for (int round = 0; round < kWarmup + kSwitches; ++round) {
    const int s = round % 2;
    const fs::path settings = folder / "settings.json";
    WaitForQuietSettings(settings);
    long target = g_output_blocks.load() + lights;
    auto start = Clock::now();
    lib.lm_scene_apply(scenes[1 - s].c_str());
    if (!WaitUntil([&] { return g_output_blocks.load(std::memory_order_acquire) >= target; },
                   std::chrono::seconds(5))) {
      out.error = "the applied scene's lights were not all announced within 5 s";
      return;
    }
    const double applied = Micros(Clock::now() - start);

    WaitForQuietSettings(settings);
    target = g_output_blocks.load() + lights;
    start = Clock::now();
    obs.SwitchProgramScene(s == 0 ? "A" : "B");
    if (!WaitUntil([&] { return g_output_blocks.load(std::memory_order_acquire) >= target; },
                   std::chrono::seconds(5))) {
      out.error = "the linked scene's lights were not all announced within 5 s";
      return;
    }
    const double switched = Micros(Clock::now() - start);
    if (round >= kWarmup) {
      out.samples["switch"].push_back(switched);
      out.samples["apply"].push_back(applied);
    }
  }
  lib.lm_scene_links_stop();
}

// Runs Measure in a child process; its figures come back through a pipe.
Figures InChild(const std::map<std::string, std::string>& environment) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {.error = "pipe failed"};
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return {.error = "fork failed"};
  if (child == 0) {
    ::close(pipe_fds[0]);
    Figures out;
    char pattern[] = "/tmp/lumora-links-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
      out.error = "mkdtemp failed";
    } else {
      const fs::path folder = made;
      ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
      ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
      ::unsetenv("LUMORA_MOCK_LIGHTS");
      ::unsetenv("LUMORA_SHOWCASE");
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<std::string> missing;
      try {
        NativeBinding lib = NativeBinding::Load(lumora::testing::NativeLibraryPath(), missing);
        if (missing.empty()) {
          Measure(lib, out, folder);
        } else {
          out.error = "unbound: " + missing.front();
        }
      } catch (const std::exception& e) {
        out.error = e.what();
      }
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
    std::ostringstream text;
    text.precision(17);
    for (const auto& [name, values] : out.samples) {
      for (double v : values) text << "s " << name << ' ' << v << '\n';
    }
    if (!out.error.empty()) text << "e " << out.error << '\n';
    const std::string s = text.str();
    for (std::size_t done = 0; done < s.size();) {
      const ssize_t n = ::write(pipe_fds[1], s.data() + done, s.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(pipe_fds[1]);
    // The engine's threads are still running: leave without static destructors.
    std::_Exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Figures in;
  std::istringstream lines(text);
  std::string kind;
  while (lines >> kind) {
    if (kind == "e") {
      std::getline(lines, in.error);
    } else {
      std::string name;
      double v = 0;
      lines >> name >> v;
      in.samples[name].push_back(v);
    }
  }
  if (in.error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    in.error = "the measuring process failed";
  }
  return in;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void Report(benchmark::State& state, const Figures& run, const std::string& name) {
  if (!run.error.empty()) {
    state.SkipWithError(run.error.c_str());
    return;
  }
  const auto it = run.samples.find(name);
  if (it == run.samples.end() || it->second.empty()) {
    state.SkipWithError("no samples");
    return;
  }
  const std::vector<double>& samples = it->second;
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(samples[i++ % samples.size()] / 1e6);
  state.counters["median_us"] = Percentile(samples, 0.5);
  state.counters["p99_us"] = Percentile(samples, 0.99);
}

const Figures& MockRun() {
  static const Figures run = InChild({{"LUMORA_MOCK_LIGHTS", "1"}});
  return run;
}

const Figures& ShowcaseRun() {
  static const Figures run = InChild({{"LUMORA_SHOWCASE", Showcase(50)}});
  return run;
}

// From the fake OBS's CurrentProgramSceneChanged to the last change callback of the linked
// scene's four mock lights.
void BM_ObsSwitch4MockLightsToLastChangeCallback(benchmark::State& state) {
  Report(state, MockRun(), "switch");
}
BENCHMARK(BM_ObsSwitch4MockLightsToLastChangeCallback)->Iterations(kSwitches)->UseManualTime();

// lm_scene_apply of the same scenes in the same run.
void BM_LmSceneApply4MockLightsToLastChangeCallback(benchmark::State& state) {
  Report(state, MockRun(), "apply");
}
BENCHMARK(BM_LmSceneApply4MockLightsToLastChangeCallback)->Iterations(kSwitches)->UseManualTime();

void BM_ObsSwitch50LightsToLastChangeCallback(benchmark::State& state) {
  Report(state, ShowcaseRun(), "switch");
}
BENCHMARK(BM_ObsSwitch50LightsToLastChangeCallback)->Iterations(kSwitches)->UseManualTime();

void BM_LmSceneApply50LightsToLastChangeCallback(benchmark::State& state) {
  Report(state, ShowcaseRun(), "apply");
}
BENCHMARK(BM_LmSceneApply50LightsToLastChangeCallback)->Iterations(kSwitches)->UseManualTime();

}  // namespace
