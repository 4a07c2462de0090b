// The fixture the Looks page tests share: a view model over chosen mock lights on the test
// executor and the virtual clock, with in-memory settings, light controllers made on first use
// (or a test's own held-write controller by light id) and, when a test gives one, a camera
// service.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/looks/virtual_time.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class PageFixture : public ::testing::Test {
 protected:
  using ViewModel = looks::IntelligentLightingViewModel;

  PageFixture() { clock_->Advance(std::chrono::seconds(10)); }
  // A test whose fixture owns what the page uses (cameras, samplers) disposes the page itself
  // first; otherwise the page is disposed here, with the clock running for up to 2 minutes.
  ~PageFixture() override {
    if (vm_) {
      auto disposed = executor_.Start(vm_->DisposeAsync());
      RunUntil([&] { return disposed.Done(); }, std::chrono::minutes(2));
      EXPECT_TRUE(disposed.Done());
    }
    vm_.reset();
    executor_.RunUntilIdle();
    for (auto& [_, c] : lookup_) c->Dispose();
  }

  void AddMocks(std::initializer_list<std::string> ids) {
    for (const auto& light : core::MockLights::Create()) {
      if (std::find(ids.begin(), ids.end(), light->Id()) != ids.end()) manager_->Add(light);
    }
  }

  ViewModel& MakePage(std::shared_ptr<looks::ICameraService> cameras, bool allow_simulation) {
    vm_ = std::make_unique<ViewModel>(
        executor_.Get(), settings_, manager_,
        [this](
            const std::shared_ptr<core::ILight>& light) -> std::shared_ptr<core::ILightController> {
          std::lock_guard lock(mu_);
          if (auto h = held_.find(light->Id()); h != held_.end()) return h->second;
          auto& slot = lookup_[light.get()];
          if (!slot) slot = std::make_shared<core::LightController>(light);
          return slot;
        },
        [] { return false; }, clock_, std::move(cameras), allow_simulation);
    return *vm_;
  }

  ViewModel::RowPtr Row(const std::string& id) {
    for (const auto& row : vm_->LightRows())
      if (row->Id() == id) return row;
    return nullptr;
  }

  // Steps the virtual clock 10 ms at a time until the predicate holds or the time is up.
  template <class Predicate>
  bool RunUntil(Predicate done, core::Duration limit = std::chrono::minutes(10)) {
    return RunOnVirtualTime(executor_, *clock_, done, limit);
  }

  // A stored profile of one light in front of the face, listing its (no) colour steps as a
  // stored profile does.
  static looks::ProfilePtr OneLightProfile(
      looks::FaceSource source, std::string id = "mock-rgbww",
      core::LightCapabilities caps = FixtureProfileBuilder::WhiteAndColour()) {
    FixtureLight light;
    light.Id = id;
    light.Name = id;
    light.Capabilities = caps;
    light.DeltaY = {0.2, 0.1, 0.1, 0.05, 0.02};
    light.Direction = FixtureProfileBuilder::Front();
    looks::LightingProfile profile = *FixtureProfileBuilder().Source(source).Light(light).Build();
    std::vector<looks::InfluencePtr> lights;
    for (const auto& l : *profile.Lights) {
      auto copy = std::make_shared<looks::LightInfluence>(*l);
      copy->ColourSteps.emplace();
      lights.push_back(std::move(copy));
    }
    profile.Lights = std::move(lights);
    return std::make_shared<const looks::LightingProfile>(std::move(profile));
  }

  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  TestExecutor executor_;
  std::shared_ptr<InMemorySettingsService> settings_ = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<core::LightManager> manager_ = std::make_shared<core::LightManager>();
  std::mutex mu_;
  std::map<const core::ILight*, std::shared_ptr<core::LightController>> lookup_;
  std::map<std::string, std::shared_ptr<HeldWriteController>> held_;
  std::unique_ptr<ViewModel> vm_;
};

}  // namespace lumora::testing
