// Disk work of the settings file per scene step, counted by the durable-file layer: the renames
// and fsyncs of saving one four-light scene, of deleting it, and of fifty applies of four-light
// scenes back to back (each apply counts usage on four lights, which is saved coalesced), on a
// file of 300 other keys. Each run starts from a file written directly, so loading costs nothing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/scenes/scene_service.h"
#include "engine/scenes/settings_scene_store.h"
#include "testing/fake_lights.h"

namespace {

namespace fs = std::filesystem;
using lumora::core::FileSettingsService;
using lumora::scenes::SceneEntry;

// The start file spells out its light list as elgato-0 to elgato-3, so a change here must be made
// there too.
constexpr int kLights = 4;

// The hook captures `this`, so the object must stay in place and outlive the settings service that
// calls it. The counters are atomic because they may be raised on a writer thread while the
// benchmark reads them.
struct DiskSteps {
  std::atomic<std::int64_t> renames{0};
  std::atomic<std::int64_t> syncs{0};
  lumora::base::DurableStepHook Hook() {
    return [this](lumora::base::DurableStep step) {
      // Anything that is not a rename is counted as a sync. The conditional yields the counter
      // itself, not a copy, so the increment reaches the member.
      ++(step == lumora::base::DurableStep::kRename ? renames : syncs);
    };
  }
};

// The other keys, and two saved four-light scenes when asked, as the file's own text.
void WriteStartFile(const fs::path& path, bool with_scenes) {
  // Writes the text directly, not through the service, so the preparation never reaches the disk
  // counters.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::trunc);
  out << "{\n";
  // Every entry written before the closing one ends with a comma, so the scene block can be left
  // out and the JSON stays valid.
  for (int i = 0; i < 300; ++i) {
    out << fmt::format("  \"light.other-{:04}.brightness\": \"{}\",\n", i, i % 100);
  }
  if (with_scenes) {
    out << "  \"scenes.ids\": \"scene-00000001,scene-00000002\",\n";
    for (int s = 1; s <= 2; ++s) {
      const std::string scene = fmt::format("scene.scene-{:08}", s);
      out << fmt::format("  \"{}.name\": \"Scene {}\",\n  \"{}.column\": \"left\",\n", scene, s,
                         scene);
      out << fmt::format("  \"{}.lights\": \"elgato-0,elgato-1,elgato-2,elgato-3\",\n", scene);
      // The values depend on the scene: scene 1 has brightness 20 and 3200 K, scene 2 has 60 and
      // 5200 K. Switching between them therefore changes every light.
      for (int l = 0; l < kLights; ++l) {
        const std::string light = fmt::format("{}.light.elgato-{}", scene, l);
        out << fmt::format(
            "  \"{0}.fields\": \"power,brightness,mode,temperature\",\n  \"{0}.power\": "
            "\"True\",\n  \"{0}.brightness\": \"{1}\",\n  \"{0}.mode\": \"white\",\n  "
            "\"{0}.temperature\": \"{2}\",\n",
            light, 20 + 40 * (s - 1), 3200 + 2000 * (s - 1));
      }
    }
  }
  out << "  \"Onboarding_Finished\": \"True\"\n}";
}

// Everything one benchmark needs, from the start file up to the scene service. The order of the
// members matters: `disk` and `runtime` come before the objects that use them and so are destroyed
// after them.
struct Bed {
  explicit Bed(bool with_scenes)
      : folder(fs::temp_directory_path() / fmt::format("lumora-writes-bench-{}", ::getpid())) {
    // Clears what an earlier Bed of this process left behind. The process id in the name keeps
    // parallel runs apart.
    fs::remove_all(folder);
    WriteStartFile(folder / "settings.json", with_scenes);
    // The service must be opened after the start file is written, so that it loads those keys.
    file = std::make_shared<FileSettingsService>(
        folder / "settings.json", lumora::core::SystemClock::Instance(),
        FileSettingsService::Options{.durable_hook = disk.Hook()});
    usage = std::make_shared<lumora::core::LightUsage>(file, lumora::core::SystemClock::Instance(),
                                                       runtime.BlockingExecutor());
    for (int l = 0; l < kLights; ++l) {
      auto light =
          std::make_shared<lumora::testing::FakeTunableWhiteLight>(fmt::format("elgato-{}", l));
      light->ReportIsOn(true);
      lights.push_back(light);
      controllers.push_back(std::make_shared<lumora::core::LightController>(
          light, std::nullopt, lumora::core::UiDispatcher{}, usage));
    }
    service = lumora::scenes::SceneService::Make(
        std::make_shared<lumora::scenes::SettingsSceneStore>(file), nullptr, nullptr,
        runtime.GetExecutor());
  }
  ~Bed() {
    // Waits for the scene service to finish its asynchronous shutdown while the runtime that
    // executes it is still there.
    lumora::core::BlockOn(runtime.GetExecutor(), service->DisposeAsync());
    file.reset();
    fs::remove_all(folder);
  }
  // Counts the disk steps of `step` alone.
  template <class Step>
  void Count(Step step) {
    // The counters run for the whole life of the Bed, so a step's share is the difference between
    // two readings. Work still pending from earlier would be counted too, so callers flush
    // beforehand.
    const std::int64_t renames_before = disk.renames;
    const std::int64_t syncs_before = disk.syncs;
    step();
    // The service writes in the background; without this flush the step's writes could land after
    // the second reading.
    file->Flush();
    renames += disk.renames - renames_before;
    syncs += disk.syncs - syncs_before;
    ++steps;
  }
  void Report(benchmark::State& state) const {
    // A step is one call of Count. For the applies that is the whole batch of fifty, so the figure
    // is per batch and not per apply. At least one Count must have run.
    state.counters["renames_per_step"] = static_cast<double>(renames) / static_cast<double>(steps);
    state.counters["fsyncs_per_step"] = static_cast<double>(syncs) / static_cast<double>(steps);
  }

  fs::path folder;
  DiskSteps disk;
  lumora::core::Runtime runtime{2, 1};
  std::shared_ptr<FileSettingsService> file;
  std::shared_ptr<lumora::core::LightUsage> usage;
  std::vector<std::shared_ptr<lumora::testing::FakeTunableWhiteLight>> lights;
  std::vector<std::shared_ptr<lumora::core::ILightController>> controllers;
  std::shared_ptr<lumora::scenes::SceneService> service;
  std::int64_t renames = 0;
  std::int64_t syncs = 0;
  std::int64_t steps = 0;
};

// The ids match the lights made in Bed, and every entry sets the same four fields.
std::vector<SceneEntry> FourLights() {
  std::vector<SceneEntry> entries;
  for (int l = 0; l < kLights; ++l) {
    entries.push_back({fmt::format("elgato-{}", l),
                       {.Power = true, .Brightness = 50, .Mode = "white", .TemperatureK = 4000}});
  }
  return entries;
}

void BM_SettingsDiskPerSceneSave(benchmark::State& state) {
  Bed bed(false);
  for (auto _ : state) {
    // Declared outside the lambda because the scene is deleted by this id once the count is done.
    std::string id;
    bed.Count([&] { id = bed.service->Create("Desk", FourLights()).Id; });
    state.PauseTiming();
    bed.service->Delete(id);
    // Completes the disk work of the deletion before the next Count takes its first reading, so it
    // is not charged to the next save. Deleting also lets each save start with no scenes.
    bed.file->Flush();
    state.ResumeTiming();
  }
  bed.Report(state);
}

void BM_SettingsDiskPerSceneDelete(benchmark::State& state) {
  Bed bed(false);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = bed.service->Create("Desk", FourLights()).Id;
    // Puts the new scene on disk first, so that only the deletion's own writes are counted.
    bed.file->Flush();
    state.ResumeTiming();
    bed.Count([&] { bed.service->Delete(id); });
  }
  bed.Report(state);
}

// Fifty applies alternating between the two saved scenes, then the quit's flushes.
void BM_SettingsDiskPerFiftyApplies(benchmark::State& state) {
  Bed bed(true);
  for (auto _ : state) {
    bed.Count([&] {
      for (int n = 0; n < 50; ++n) {
        // Even passes apply the first scene and odd ones the second, 25 each. Each apply is
        // awaited before the next request, so none overlap.
        auto done = bed.service->Request(n % 2 == 0 ? "scene-00000001" : "scene-00000002",
                                         bed.controllers, false, {}, true);
        lumora::core::BlockOn(bed.runtime.GetExecutor(), done.Wait());
      }
      // Must come before the file flush at the end of Count: the usage counts held back so far go
      // into the settings first, and are then written and counted with this batch.
      bed.usage->Flush();
    });
  }
  bed.Report(state);
}

// Real time is used because much of the work happens on other threads, which the CPU time of the
// benchmark thread would not show.
BENCHMARK(BM_SettingsDiskPerSceneSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingsDiskPerSceneDelete)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingsDiskPerFiftyApplies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
