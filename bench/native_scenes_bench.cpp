// Saved scenes from the C functions of the built library, bound by name as the app binds them,
// over showcase lights: lm_scene_apply of a 50-light scene until its last change callback, beside
// the same 50 changes made through lm_light_set_double in the same run; and lm_scene_capture of
// 20 and 50 lights (time, and whole-file writes of the settings file counted by inotify), beside
// one settings change in the same run. Each run has a process of its own (the library holds one
// engine per process), on a settings file of its own.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/inotify.h>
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
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/native/native_binding.h"

namespace {

namespace fs = std::filesystem;
using lumora::testing::NativeBinding;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBrightness = 22;
constexpr std::int32_t kSaturation = 43;
constexpr std::int32_t kSwatch = 41;
constexpr int kSettingsKeys = 300;  // a settings file of a few dozen lights and groups

// ---- the measuring child ----

// What one run measured: samples in microseconds by name, and single figures.
struct Figures {
  std::map<std::string, std::vector<double>> samples;
  std::map<std::string, double> figures;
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

// Runs `measure` in a child process with `lights` showcase lights on a settings file of its own;
// its figures come back through a pipe.
Figures InChild(int lights,
                const std::function<void(NativeBinding&, Figures&, const fs::path&)>& measure) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {.error = "pipe failed"};
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return {.error = "fork failed"};
  if (child == 0) {
    ::close(pipe_fds[0]);
    Figures out;
    char pattern[] = "/tmp/lumora-scenes-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
      out.error = "mkdtemp failed";
    } else {
      const fs::path folder = made;
      ::setenv("LUMORA_SETTINGS_PATH", (folder / "settings.json").c_str(), 1);
      ::setenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1", 1);
      ::setenv("LUMORA_SHOWCASE", Showcase(lights).c_str(), 1);
      ::unsetenv("LUMORA_MOCK_LIGHTS");
      std::vector<std::string> missing;
      try {
        NativeBinding lib = NativeBinding::Load(lumora::testing::NativeLibraryPath(), missing);
        if (missing.empty()) {
          measure(lib, out, folder);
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
    for (const auto& [name, v] : out.figures) text << "f " << name << ' ' << v << '\n';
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
      if (kind == "s") {
        in.samples[name].push_back(v);
      } else {
        in.figures[name] = v;
      }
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

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::vector<std::int32_t> Handles(NativeBinding& lib) {
  std::vector<std::int32_t> handles;
  for (std::int32_t h = 0; h < lib.lm_light_count(); ++h) handles.push_back(h);
  return handles;
}

bool WaitUntil(const std::atomic<long>& counter, long target, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (counter.load(std::memory_order_acquire) < target) {
    if (Clock::now() > until) return false;
  }
  return true;
}

// Reports the samples of one name as the benchmark's iterations.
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
  for (auto _ : state) {
    state.SetIterationTime(samples[i++ % samples.size()] / 1e6);
  }
  state.counters["median_us"] = Percentile(samples, 0.5);
  state.counters["p99_us"] = Percentile(samples, 0.99);
}

// ---- apply of a 50-light scene ----

// The callbacks the engine posts, on its one callback thread.
std::atomic<long> g_swatches{0};
std::atomic<long> g_output_blocks{0};
std::array<std::atomic<std::int32_t>, 64> g_last_key{};

void OnChange(std::int32_t handle, std::int32_t key) {
  auto& last = g_last_key[static_cast<std::size_t>(handle) % g_last_key.size()];
  if (key == kSwatch) {
    g_swatches.fetch_add(1, std::memory_order_release);
    // A scene's settled light is announced with its output keys, saturation right before the
    // swatch; a brightness change announces no saturation.
    if (last.load(std::memory_order_relaxed) == kSaturation) {
      g_output_blocks.fetch_add(1, std::memory_order_release);
    }
  }
  last.store(key, std::memory_order_relaxed);
}

constexpr int kApplyLights = 50;
constexpr int kApplyRounds = 300;
constexpr int kWarmup = 10;

void MeasureApply(NativeBinding& lib, Figures& out, const fs::path&) {
  lib.lm_start_discovery();
  const std::vector<std::int32_t> handles = Handles(lib);
  if (handles.size() != kApplyLights) {
    out.error = "expected 50 showcase lights";
    return;
  }
  lib.lm_set_change_callback(&OnChange);
  char* made = lib.lm_scene_capture("Bench");
  const std::string scene = made == nullptr ? "" : made;
  lib.lm_string_free(made);
  std::vector<double> scene_levels;
  for (const std::int32_t h : handles) scene_levels.push_back(lib.lm_light_get_double(h, 22));

  for (int round = 0; round < kWarmup + kApplyRounds; ++round) {
    // The same 50 changes as the app makes them: one write per light.
    long target = g_swatches.load() + kApplyLights;
    auto start = Clock::now();
    for (std::size_t i = 0; i < handles.size(); ++i) {
      lib.lm_light_set_double(handles[i], kBrightness, scene_levels[i] + 10);
    }
    if (!WaitUntil(g_swatches, target, std::chrono::seconds(5))) {
      out.error = "the light writes were not all announced within 5 s";
      return;
    }
    const double sets = Micros(Clock::now() - start);

    target = g_output_blocks.load() + kApplyLights;
    start = Clock::now();
    lib.lm_scene_apply(scene.c_str());
    if (!WaitUntil(g_output_blocks, target, std::chrono::seconds(5))) {
      out.error = "the scene's lights were not all announced within 5 s";
      return;
    }
    const double apply = Micros(Clock::now() - start);
    if (round >= kWarmup) {
      out.samples["apply"].push_back(apply);
      out.samples["sets"].push_back(sets);
    }
  }
}

const Figures& ApplyRun() {
  static const Figures run = InChild(kApplyLights, MeasureApply);
  return run;
}

// From lm_scene_apply of a 50-light scene to the last change callback of its settled lights.
void BM_LmSceneApply50ToLastChangeCallback(benchmark::State& state) {
  Report(state, ApplyRun(), "apply");
}
BENCHMARK(BM_LmSceneApply50ToLastChangeCallback)->Iterations(kApplyRounds)->UseManualTime();

// The same 50 changes in the same run: lm_light_set_double on each light until the last light's
// swatch callback.
void BM_LmLightSet50SameChangesToLastChangeCallback(benchmark::State& state) {
  Report(state, ApplyRun(), "sets");
}
BENCHMARK(BM_LmLightSet50SameChangesToLastChangeCallback)
    ->Iterations(kApplyRounds)
    ->UseManualTime();

// ---- the preset a group of 50 shows ----

constexpr int kShowingRounds = 2000;

void MeasurePresetShowing(NativeBinding& lib, Figures& out, const fs::path&) {
  lib.lm_start_discovery();
  const std::vector<std::int32_t> handles = Handles(lib);
  if (handles.size() != kApplyLights) {
    out.error = "expected 50 showcase lights";
    return;
  }
  char* made = lib.lm_group_create("Studio");
  const std::string group = made == nullptr ? "" : made;
  lib.lm_string_free(made);
  for (const std::int32_t h : handles) {
    char* id = lib.lm_light_get_string(h, 0);
    lib.lm_group_add_member(group.c_str(), id);
    lib.lm_string_free(id);
  }
  const std::int32_t handle = lib.lm_group_handle(group.c_str());
  // A group of white lights refuses a hue for every member: the members are all there.
  char* note = lib.lm_preset_note(handle, "chroma");
  const std::string refusal = note == nullptr ? "" : note;
  lib.lm_string_free(note);
  if (refusal != "No light in this group can show this. This light has no colour channel.") {
    out.error = "the group is not complete: " + refusal;
    return;
  }
  for (int round = 0; round < kWarmup + kShowingRounds; ++round) {
    const auto start = Clock::now();
    char* showing = lib.lm_preset_showing(handle);
    const double took = Micros(Clock::now() - start);
    lib.lm_string_free(showing);
    if (round >= kWarmup) out.samples["showing"].push_back(took);
  }
}

// lm_preset_showing on a group handle of 50 white lights that show no preset: every preset of
// the catalogue is tried on every member.
void BM_LmPresetShowingOnAGroupOf50(benchmark::State& state) {
  static const Figures run = InChild(kApplyLights, MeasurePresetShowing);
  Report(state, run, "showing");
}
BENCHMARK(BM_LmPresetShowingOnAGroupOf50)->Iterations(kShowingRounds)->UseManualTime();

// ---- capture ----

// Counts whole-file writes of the settings file: each replaces it by renaming its ".tmp" sibling.
// The sibling's close is watched too: inotify merges identical events in a row, and the close
// between two renames keeps them apart.
class FileWrites {
 public:
  explicit FileWrites(const fs::path& folder)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ < 0 ? -1
                       : ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE)) {}
  ~FileWrites() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0 && watch_ >= 0; }
  // The settings file's replacements since the last call; the rename is queued before it returns.
  long Take() {
    long count = 0;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
            std::string(event->name) == "settings.json") {
          ++count;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  int watch_;
};

void MeasureCapture(int rounds, NativeBinding& lib, Figures& out, const fs::path& folder) {
  for (int i = 0; i < kSettingsKeys; ++i) {
    lib.lm_setting_set_int(fmt::format("light.bench-{:03}.brightness", i).c_str(), 50 + i % 50);
  }
  lib.lm_start_discovery();
  FileWrites writes(folder);
  if (!writes.Ok()) {
    out.error = "inotify is not available";
    return;
  }
  writes.Take();
  long capture_writes = 0;
  long one_write = 0;
  for (int round = 0; round < 2 + rounds; ++round) {
    auto start = Clock::now();
    char* id = lib.lm_scene_capture("Bench");
    const double capture = Micros(Clock::now() - start);
    const long written = writes.Take();
    lib.lm_scene_delete(id);
    lib.lm_string_free(id);
    writes.Take();

    start = Clock::now();
    lib.lm_setting_set_int("light.bench-100.brightness", round);
    const double setting = Micros(Clock::now() - start);
    const long set_writes = writes.Take();
    if (round >= 2) {
      out.samples["capture"].push_back(capture);
      out.samples["setting"].push_back(setting);
      capture_writes += written;
      one_write += set_writes;
    }
  }
  out.figures["capture_file_writes"] = static_cast<double>(capture_writes) / rounds;
  out.figures["setting_file_writes"] = static_cast<double>(one_write) / rounds;
  out.figures["file_bytes"] = static_cast<double>(fs::file_size(folder / "settings.json"));
}

const Figures& CaptureRun(int lights) {
  static std::map<int, Figures> runs;
  auto it = runs.find(lights);
  if (it == runs.end()) {
    const int rounds = lights <= 20 ? 30 : 15;
    it = runs.emplace(lights,
                      InChild(lights,
                              [rounds](NativeBinding& lib, Figures& out, const fs::path& folder) {
                                MeasureCapture(rounds, lib, out, folder);
                              }))
             .first;
  }
  return it->second;
}

void Counters(benchmark::State& state, const Figures& run) {
  for (const auto& [name, v] : run.figures) state.counters[name] = v;
}

// lm_scene_capture of 20 or 50 lights: time, and whole-file writes per capture.
void BM_LmSceneCapture(benchmark::State& state) {
  const Figures& run = CaptureRun(static_cast<int>(state.range(0)));
  Report(state, run, "capture");
  Counters(state, run);
}
BENCHMARK(BM_LmSceneCapture)
    ->Arg(20)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LmSceneCapture)
    ->Arg(50)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One settings change through lm_setting_set_int on the same file in the same run: one
// whole-file write.
void BM_LmSettingSetOneWholeFileWrite(benchmark::State& state) {
  const Figures& run = CaptureRun(static_cast<int>(state.range(0)));
  Report(state, run, "setting");
  Counters(state, run);
}
BENCHMARK(BM_LmSettingSetOneWholeFileWrite)->Arg(20)->Iterations(30)->UseManualTime();
BENCHMARK(BM_LmSettingSetOneWholeFileWrite)->Arg(50)->Iterations(15)->UseManualTime();

}  // namespace
