// One publish of the lighting snapshot from a Looks page of sixteen measured lights, four of them
// serving the selected region (four slider rows), with the flyout open: the record made from the
// page, then written; and the record alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/looks/host/lighting_snapshot_from.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::looks;
using Clock = std::chrono::steady_clock;

class Page {
 public:
  Page() {
    testing::FixtureProfileBuilder builder;
    for (int i = 0; i < 16; ++i) {
      auto light = std::make_shared<core::MockFullColourLight>("light-" + std::to_string(i),
                                                               "Light " + std::to_string(i),
                                                               core::KelvinRange{2000, 9000}, 5000);
      manager_->Add(light);
      auto controller = std::make_shared<core::LightController>(light);
      lookup_[light.get()] = controller;
      testing::FixtureLight fixture;
      fixture.Id = light->Id();
      fixture.Name = light->Name();
      fixture.Capabilities = controller->Capabilities();
      // Three in four measured with a direction; the rest wait in the column.
      if (i % 4 != 3) {
        fixture.Direction = i % 2 == 0 ? testing::FixtureProfileBuilder::Left()
                                       : testing::FixtureProfileBuilder::Right();
      }
      const bool forehead = i < 4;
      fixture.DeltaY = {forehead ? 0.03 : 0.0, forehead ? 0.0 : 0.03, 0.01, 0.0, 0.0};
      builder.Light(fixture);
    }
    LightingProfile profile = *builder.Build();
    std::vector<InfluencePtr> lights;
    for (const auto& l : *profile.Lights) {
      auto copy = std::make_shared<LightInfluence>(*l);
      copy->ColourSteps.emplace();
      lights.push_back(std::move(copy));
    }
    profile.Lights = std::move(lights);
    settings_->Set(PageRules::kSourceKey, "Simulated");
    settings_->Set(PageRules::kProfileKey, profile.ToJson());
    vm_ = std::make_unique<IntelligentLightingViewModel>(
        executor_.Get(), settings_, manager_,
        [this](const std::shared_ptr<core::ILight>& light)
            -> std::shared_ptr<core::ILightController> { return lookup_.at(light.get()); },
        [] { return false; }, clock_, nullptr, true);
    vm_->SelectRegion(FaceRegion::Forehead);
  }
  ~Page() {
    executor_.Run(vm_->DisposeAsync());
    vm_.reset();
    for (auto& [_, c] : lookup_) c->Dispose();
  }
  const IntelligentLightingViewModel& Vm() const { return *vm_; }

 private:
  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<core::LightManager> manager_ = std::make_shared<core::LightManager>();
  std::map<const core::ILight*, std::shared_ptr<core::LightController>> lookup_;
  std::unique_ptr<IntelligentLightingViewModel> vm_;
};

const SnapshotArgs kArgs{.Revision = 1234,
                         .FlyoutReady = true,
                         .RegionEditorId = "light-1",
                         .DiscAreaWidth = 420,
                         .DiscAreaHeight = 360};

bool Shaped(benchmark::State& state, const Page& page) {
  const auto snapshot = SnapshotFrom(page.Vm(), kArgs);
  if (snapshot.Lights.size() != 16 || snapshot.Sliders.size() != 4 || snapshot.Discs.size() != 16) {
    state.SkipWithError(("page of " + std::to_string(snapshot.Lights.size()) + " rows, " +
                         std::to_string(snapshot.Sliders.size()) + " sliders, " +
                         std::to_string(snapshot.Discs.size()) + " discs")
                            .c_str());
    return false;
  }
  return true;
}

void Report(benchmark::State& state, std::vector<Clock::duration>& times,
            std::int64_t allocations) {
  std::sort(times.begin(), times.end());
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  state.counters["median_us"] = us(times[times.size() / 2]);
  state.counters["p99_us"] = us(times[times.size() * 99 / 100]);
  state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(times.size());
}

template <class Work>
void Measure(benchmark::State& state, Work work) {
  Page page;
  if (!Shaped(state, page)) return;
  std::vector<Clock::duration> times;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    const auto before = lumora::bench::AllocationCount();
    const auto start = Clock::now();
    auto result = work(page.Vm());
    times.push_back(Clock::now() - start);
    allocations += lumora::bench::AllocationCount() - before;
    benchmark::DoNotOptimize(result);
  }
  Report(state, times, allocations);
}

// What the host does per publish: From, then the text.
void BM_PublishFromPage(benchmark::State& state) {
  Measure(state, [](const IntelligentLightingViewModel& vm) {
    return WriteLightingSnapshot(SnapshotFrom(vm, kArgs));
  });
}
BENCHMARK(BM_PublishFromPage)->Iterations(3000);

void BM_SnapshotFrom(benchmark::State& state) {
  Measure(state, [](const IntelligentLightingViewModel& vm) { return SnapshotFrom(vm, kArgs); });
}
BENCHMARK(BM_SnapshotFrom)->Iterations(3000);

}  // namespace
