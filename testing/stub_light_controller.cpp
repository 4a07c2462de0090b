#include "testing/stub_light_controller.h"

namespace lumora::testing {

StubLightController::StubLightController(std::string id, core::LightCapabilities capabilities,
                                         core::LightControlState state, std::string name)
    : id_(std::move(id)),
      name_(name.empty() ? id_ : std::move(name)),
      capabilities_(std::move(capabilities)),
      state_(std::move(state)) {}

core::LightCapabilities StubLightController::Capabilities() const {
  std::lock_guard lock(mu_);
  return capabilities_;
}

core::LightControlState StubLightController::State() const {
  std::lock_guard lock(mu_);
  ++state_reads_;
  return state_;
}

core::Task<core::ApplyResult> StubLightController::ApplyAsync(core::LightIntent intent,
                                                              core::CancellationToken) {
  std::exception_ptr failure;
  core::ApplyResult result;
  {
    std::lock_guard lock(mu_);
    intents_.push_back(std::move(intent));
    failure = failure_;
    result = core::ApplyResult{state_, adjustments_};
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

void StubLightController::SetState(core::LightControlState state) {
  {
    std::lock_guard lock(mu_);
    state_ = std::move(state);
  }
  property_changed_.Raise("State");
}

void StubLightController::SetCapabilities(core::LightCapabilities capabilities) {
  {
    std::lock_guard lock(mu_);
    capabilities_ = std::move(capabilities);
  }
  property_changed_.Raise("Capabilities");
}

void StubLightController::SetAdjustments(std::vector<core::IntentAdjustment> adjustments) {
  std::lock_guard lock(mu_);
  adjustments_ = std::move(adjustments);
}

void StubLightController::FailWith(std::exception_ptr error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

std::vector<core::LightIntent> StubLightController::Intents() const {
  std::lock_guard lock(mu_);
  return intents_;
}

int StubLightController::StateReads() const {
  std::lock_guard lock(mu_);
  return state_reads_;
}

}  // namespace lumora::testing
