// The Looks page's Refresh over sixteen measured colour lights with a region selected: once with
// an input of the look cards changed (rows synced, cards and sliders rebuilt) and once with
// nothing changed (rows and cards kept).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::looks;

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
      fixture.Direction = i % 2 == 0 ? testing::FixtureProfileBuilder::Left()
                                     : testing::FixtureProfileBuilder::Right();
      fixture.DeltaY = {0.02, i % 2 == 0 ? 0.03 : 0.01, i % 2 == 0 ? 0.01 : 0.03, 0.02, 0.015};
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
  IntelligentLightingViewModel& Vm() { return *vm_; }

 private:
  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<core::LightManager> manager_ = std::make_shared<core::LightManager>();
  std::map<const core::ILight*, std::shared_ptr<core::LightController>> lookup_;
  std::unique_ptr<IntelligentLightingViewModel> vm_;
};

void BM_RefreshCardsRebuilt(benchmark::State& state) {
  Page page;
  if (page.Vm().Sliders().size() != 16) state.SkipWithError("the region should have 16 lights");
  bool applied = false;
  for (auto _ : state) {
    applied = !applied;
    // The applied flag selects a card, so the cards are built again.
    page.Vm().SetHasAppliedLook(applied);
    page.Vm().Refresh();
  }
}
BENCHMARK(BM_RefreshCardsRebuilt)->Unit(benchmark::kMicrosecond);

void BM_RefreshUnchanged(benchmark::State& state) {
  Page page;
  if (page.Vm().Sliders().size() != 16) state.SkipWithError("the region should have 16 lights");
  for (auto _ : state) page.Vm().Refresh();
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
