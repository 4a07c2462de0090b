// A Looks page over sixteen measured full-colour mock lights on the simulated source, the
// forehead selected, for the benchmarks of the page and of its snapshot. The caller shapes each
// light's measurement (direction, per-region response).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::bench {

// Assembles a ready page without a measurement run: mock lights go into the manager, their made-up
// measurements through the builder into a profile, and the profile as JSON into the in-memory
// settings handed to the view model. The view model reaches the light controllers through a map
// kept here. Callers drive the page through the executor and the virtual clock, and the same
// executor finishes the view model's disposal.
class LooksBenchPage {
 public:
  using Shape = std::function<void(int index, testing::FixtureLight& light)>;

  explicit LooksBenchPage(const Shape& shape) {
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
      shape(i, fixture);
      builder.Light(fixture);
    }
    looks::LightingProfile profile = *builder.Build();
    // The builder leaves the colour steps unset, which a stored profile must carry.
    std::vector<looks::InfluencePtr> lights;
    for (const auto& l : *profile.Lights) {
      // The profile's influences are shared, so each is copied, changed and put in a new list
      // rather than edited in place.
      auto copy = std::make_shared<looks::LightInfluence>(*l);
      copy->ColourSteps.emplace();
      lights.push_back(std::move(copy));
    }
    profile.Lights = std::move(lights);
    // Stored before the view model is made, so that the source and the profile are there from its
    // first read.
    settings_->Set(looks::PageRules::kSourceKey, "Simulated");
    settings_->Set(looks::PageRules::kProfileKey, profile.ToJson());
    vm_ = std::make_unique<looks::IntelligentLightingViewModel>(
        executor_.Get(), settings_, manager_,
        [this](const std::shared_ptr<core::ILight>& light)
            -> std::shared_ptr<core::ILightController> { return lookup_.at(light.get()); },
        [] { return false; }, clock_, nullptr, true);
    vm_->SelectRegion(looks::FaceRegion::Forehead);
  }
  // Disposal must run to its end on the executor while the view model still exists; the
  // controllers go last because the view model gets them from lookup_.
  ~LooksBenchPage() {
    executor_.Run(vm_->DisposeAsync());
    vm_.reset();
    for (auto& [_, c] : lookup_) c->Dispose();
  }
  // The lookup handed to the view model captures this, so in a copied page it would still point at
  // the old one.
  LooksBenchPage(const LooksBenchPage&) = delete;
  LooksBenchPage& operator=(const LooksBenchPage&) = delete;

  looks::IntelligentLightingViewModel& Vm() const { return *vm_; }
  testing::TestExecutor& Executor() { return executor_; }
  testing::VirtualClock& Clock() { return *clock_; }

 private:
  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<core::LightManager> manager_ = std::make_shared<core::LightManager>();
  std::map<const core::ILight*, std::shared_ptr<core::LightController>> lookup_;
  // Declared last so that it is destroyed before the members it uses, even if the constructor
  // throws after making it.
  std::unique_ptr<looks::IntelligentLightingViewModel> vm_;
};

}  // namespace lumora::bench
