// A light controller for tests of whatever drives controllers (groups, user actions, view
// models): capabilities and state are set by the test, applies are recorded and answer with the
// state and adjustments the test chose, or fail on demand.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/i_light_controller.h"

namespace lumora::testing {

class StubLightController final : public core::ILightController {
 public:
  StubLightController(std::string id, core::LightCapabilities capabilities,
                      core::LightControlState state = {}, std::string name = "");

  std::string Id() const override { return id_; }
  std::string Name() const override { return name_; }
  core::LightCapabilities Capabilities() const override;
  core::LightControlState State() const override;
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override;
  core::Event<std::string>& PropertyChanged() override { return property_changed_; }

  // Stores the state and raises "State".
  void SetState(core::LightControlState state);
  // Stores the capabilities and raises "Capabilities".
  void SetCapabilities(core::LightCapabilities capabilities);
  // What every later apply answers besides the state.
  void SetAdjustments(std::vector<core::IntentAdjustment> adjustments);
  // Every later apply fails with `error` (null: applies succeed again).
  void FailWith(std::exception_ptr error);

  std::vector<core::LightIntent> Intents() const;
  // How often State has been read.
  int StateReads() const;

 private:
  const std::string id_;
  const std::string name_;
  mutable std::mutex mu_;
  core::LightCapabilities capabilities_;
  core::LightControlState state_;
  std::vector<core::IntentAdjustment> adjustments_;
  std::exception_ptr failure_;
  std::vector<core::LightIntent> intents_;
  mutable int state_reads_ = 0;
  core::Event<std::string> property_changed_;
};

}  // namespace lumora::testing
