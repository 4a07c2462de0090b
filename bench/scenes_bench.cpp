// Saved scenes at the engine level: capturing 20 and 50 lights into the settings file (time and
// whole-file writes, beside one settings change on the same file), and applying a 50-light scene
// until the last light has changed, beside the same 50 changes made one by one as person's
// changes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/scenes/scene_service.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/fake_lights.h"

namespace {

namespace fs = std::filesystem;
using lumora::core::FileSettingsService;
using lumora::core::ILightController;
using lumora::core::LightController;
using lumora::core::LightIntent;
using lumora::scenes::SceneService;
using lumora::scenes::SettingsSceneStore;
using lumora::testing::FakeTunableWhiteLight;
using Clock = std::chrono::steady_clock;

constexpr int kBaseKeys = 300;  // a settings file of a few dozen lights and groups

// The path depends only on the environment and the process id, so a later call names the same
// folder again; the apply benchmark relies on that to clean up. The temporary behind c_str() lives
// until the end of the full expression, long enough for fs::path to copy it.
fs::path BenchFolder() {
  const char* env = std::getenv("LUMORA_BENCH_DIR");
  return fs::path(env != nullptr ? env : fs::temp_directory_path().c_str()) /
         fmt::format("lumora-scenes-bench-{}", ::getpid());
}

// Counts the changes that make the file store write the whole file.
class CountingSettings final : public lumora::core::ISettingsService {
 public:
  explicit CountingSettings(std::shared_ptr<FileSettingsService> inner)
      : inner_(std::move(inner)) {}
  std::optional<std::string> GetText(std::string_view key) override { return inner_->GetText(key); }
  void SetText(std::string_view key, std::string_view text) override {
    ++writes;
    inner_->SetText(key, text);
  }
  // A batch counts as one write however many entries it has, and so does Apply below. That is what
  // separates a scene saved in one go from one saved key by key.
  void SetTexts(const std::vector<TextEntry>& entries) override {
    ++writes;
    inner_->SetTexts(entries);
  }
  void Apply(const Batch& batch) override {
    ++writes;
    inner_->Apply(batch);
  }
  void Delete(std::string_view key) override {
    // Deleting a key that is not there changes nothing, so it is not counted. The check has to
    // come before the delete.
    if (inner_->GetText(key)) ++writes;
    inner_->Delete(key);
  }
  void Flush() override { inner_->Flush(); }
  void ReportUnconvertible(std::string_view key, std::string_view text, std::string_view type_name,
                           std::string_view reason) override {
    inner_->ReportUnconvertible(key, text, type_name, reason);
  }
  std::int64_t writes = 0;

 private:
  std::shared_ptr<FileSettingsService> inner_;
};

// The two lists run in parallel: controller i drives light i.
struct Room {
  std::vector<std::shared_ptr<FakeTunableWhiteLight>> lights;
  std::vector<std::shared_ptr<ILightController>> controllers;

  explicit Room(int count) {
    for (int i = 0; i < count; ++i) {
      auto light = std::make_shared<FakeTunableWhiteLight>(fmt::format("elgato-{:04}", i));
      // The state is reported before the controller is made, so the controller starts on a light
      // that already has values. They differ from light to light: light 49 has brightness 69 and
      // 3980 K.
      light->ReportIsOn(true);
      light->ReportBrightness(20 + i % 60);
      light->ReportTemperature(3000 + 20 * i);
      lights.push_back(light);
      controllers.push_back(std::make_shared<LightController>(light));
    }
  }
};

std::shared_ptr<FileSettingsService> OpenFilledStore(const fs::path& folder) {
  // The benchmark library may call a benchmark function several times in one process, and each
  // call gets the same folder. Removing it first keeps an earlier run's scenes and keys out of the
  // file.
  fs::remove_all(folder);
  auto store = std::make_shared<FileSettingsService>(folder / "settings.json",
                                                     lumora::core::SystemClock::Instance());
  for (int i = 0; i < kBaseKeys; ++i) {
    store->Set(fmt::format("light.elgato-{:04}.brightness", i), 50 + i % 50);
  }
  return store;
}

void BM_SceneCapture(benchmark::State& state) {
  const fs::path folder = BenchFolder();
  auto file = OpenFilledStore(folder);
  // Wraps the very store that is flushed below, so the service's changes are counted and the flush
  // is not.
  auto counting = std::make_shared<CountingSettings>(file);
  lumora::core::Runtime runtime(1, 1);
  auto service = SceneService::Make(std::make_shared<SettingsSceneStore>(counting), nullptr,
                                    nullptr, runtime.GetExecutor());
  Room room(static_cast<int>(state.range(0)));
  std::int64_t writes = 0;
  std::int64_t captures = 0;
  for (auto _ : state) {
    // Read anew in each iteration, so the writes made by the delete in the untimed part stay out
    // of the total.
    const std::int64_t before = counting->writes;
    const auto scene = service->Capture("Bench", room.controllers);
    file->Flush();  // on disk, as the capture's change is
    writes += counting->writes - before;
    ++captures;
    state.PauseTiming();
    // Removes the scene again so that the file does not grow with each iteration and later
    // captures do not write more than earlier ones.
    service->Delete(scene.Id);
    state.ResumeTiming();
  }
  state.counters["file_writes"] = static_cast<double>(writes) / static_cast<double>(captures);
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder / "settings.json"));
  // The service is disposed before the folder goes, so it is finished with the store when the
  // files are removed.
  lumora::core::BlockOn(runtime.GetExecutor(), service->DisposeAsync());
  fs::remove_all(folder);
}

// One settings change on a file of the same size, until it is on disk: the unit a capture is
// made of.
void BM_SettingsWholeFileWrite(benchmark::State& state) {
  const fs::path folder = BenchFolder();
  auto file = OpenFilledStore(folder);
  std::int32_t i = 0;
  for (auto _ : state) {
    // The key is one of the 300 already in the file, so no key is added, and the rising number
    // makes each Set a real change.
    file->Set("light.elgato-0100.brightness", i++);
    file->Flush();
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(folder / "settings.json"));
  fs::remove_all(folder);
}

// Waits until every light of the room reported a brightness once.
class LastChange {
 public:
  // The callbacks hold this object's address, so it must stay where it is while the lights can
  // report. The subscriptions are the last member and are therefore destroyed first, before the
  // promise and the counter that the callbacks use.
  explicit LastChange(Room& room) {
    for (auto& light : room.lights) {
      subs_.push_back(light->PropertyChanged().Subscribe([this](const std::string& property) {
        if (property != lumora::core::light_property::kBrightness) return;
        // fetch_sub returns the value before the subtraction, so with 50 armed only the fiftieth
        // report sees 1 and sets the promise. Later ones see 0 or less and pass, as setting a
        // promise twice would throw. Reports are counted, not lights, so a round relies on one
        // brightness report per light.
        if (remaining_.fetch_sub(1) == 1) {
          std::lock_guard lock(mu_);
          done_.set_value();
        }
      }));
    }
  }
  // Call it before the changes are started, or early reports are lost. The new promise is in place
  // before the counter is set, so the report that brings the counter to zero finds the promise of
  // this round.
  std::future<void> Arm(int count) {
    std::lock_guard lock(mu_);
    done_ = std::promise<void>();
    remaining_ = count;
    return done_.get_future();
  }

 private:
  std::mutex mu_;
  std::promise<void> done_;
  std::atomic<int> remaining_{0};
  std::vector<lumora::core::Subscription> subs_;
};

// Sorts its own copy and picks by index: with 1000 samples the median is at 500 and the 99th
// percentile at 990. With no samples the counters are left out.
void ReportLatencies(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_SceneApplyToLastChange(benchmark::State& state) {
  constexpr int kLights = 50;
  lumora::core::Runtime runtime(4, 1);
  auto service =
      SceneService::Make(std::make_shared<SettingsSceneStore>(
                             std::make_shared<CountingSettings>(OpenFilledStore(BenchFolder()))),
                         nullptr, nullptr, runtime.GetExecutor());
  Room room(kLights);
  std::vector<lumora::scenes::SceneEntry> dim;
  std::vector<lumora::scenes::SceneEntry> bright;
  for (const auto& c : room.controllers) {
    dim.push_back(
        {c->Id(), {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 3200}});
    bright.push_back(
        {c->Id(), {.Power = true, .Brightness = 70, .Mode = "white", .TemperatureK = 5600}});
  }
  const std::string scenes[] = {service->Create("Dim", dim).Id,
                                service->Create("Bright", bright).Id};
  LastChange last(room);
  std::vector<double> micros;
  int n = 0;
  for (auto _ : state) {
    std::future<void> changed = last.Arm(kLights);
    const auto start = Clock::now();
    // Scenes alternate, so each request after the first moves the lights away from the values the
    // other scene set. The clock stops at the last brightness report, which is not the same as the
    // request being complete.
    auto done = service->Request(scenes[n++ % 2], room.controllers, false, {}, true);
    changed.wait();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    state.PauseTiming();
    // Waits, untimed, for the rest of the request, so its work does not run into the next round's
    // count.
    lumora::core::BlockOn(runtime.GetExecutor(), done.Wait());
    state.ResumeTiming();
  }
  ReportLatencies(state, std::move(micros));
  lumora::core::BlockOn(runtime.GetExecutor(), service->DisposeAsync());
  fs::remove_all(BenchFolder());
}

// Both parameters are taken by value and so live in the coroutine's frame. The task is started
// detached and may outlast the loop step that made it.
lumora::core::Task<void> ApplyAsPerson(std::shared_ptr<ILightController> controller,
                                       LightIntent intent) {
  co_await lumora::core::LightUserActions::ApplyAsync(std::move(controller), std::move(intent),
                                                      true, {});
}

// The same 50 brightness changes, each started on its own as a person's change is.
void BM_FiftySingleChangesToLastChange(benchmark::State& state) {
  constexpr int kLights = 50;
  lumora::core::Runtime runtime(4, 1);
  Room room(kLights);
  LastChange last(room);
  std::vector<double> micros;
  int n = 0;
  for (auto _ : state) {
    const double brightness = n++ % 2 == 0 ? 30 : 70;
    std::future<void> changed = last.Arm(kLights);
    // The clock starts before the first spawn, so the cost of starting 50 tasks is part of the
    // result, as one Request call is in the scene benchmark.
    const auto start = Clock::now();
    for (const auto& c : room.controllers) {
      lumora::core::SpawnDetached(runtime.GetExecutor(),
                                  ApplyAsPerson(c, LightIntent{.Brightness = brightness}),
                                  "bench change");
    }
    changed.wait();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  ReportLatencies(state, std::move(micros));
}

// Each Arg arrives as state.range(0), the number of lights. Real time is used because much of the
// work may run on other threads, which the calling thread's CPU time would miss.
BENCHMARK(BM_SceneCapture)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsWholeFileWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneApplyToLastChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FiftySingleChangesToLastChange)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
