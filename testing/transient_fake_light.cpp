#include "testing/transient_fake_light.h"

#include <stdexcept>

#include "engine/base/runtime/delay.h"

namespace lumora::testing {

TransientFakeLight::TransientFakeLight(std::string id, core::IClock& clock)
    : WithColour<FakeTunableWhiteLight>(std::move(id)), clock_(clock) {}

core::Task<void> TransientFakeLight::SetTransientBrightnessAsync(
    double brightness, core::CancellationToken cancellation) {
  std::optional<core::Duration> delivery;
  {
    std::lock_guard lock(mu_);
    if (fail_frames_) throw std::runtime_error("frame refused");
    frames_.push_back({clock_.Now(), brightness});
    in_transient_ = true;
    delivery = delivery_;
  }
  if (delivery) co_await core::Delay(clock_, *delivery, cancellation);
}

bool TransientFakeLight::ReportsFrameDelivery() const {
  std::lock_guard lock(mu_);
  return delivery_.has_value();
}

core::Task<void> TransientFakeLight::EndTransientAsync(core::CancellationToken cancellation) {
  EndMode mode;
  core::Completion<> released;
  {
    std::lock_guard lock(mu_);
    mode = end_mode_;
    released = released_;
  }
  if (mode == EndMode::UntilCancelled) co_await core::Delay(clock_, core::kInfinite, cancellation);
  if (mode == EndMode::Held) co_await released.Wait();
  std::lock_guard lock(mu_);
  ++ends_;
  in_transient_ = false;
}

core::Task<bool> TransientFakeLight::ConfirmPowerWriteAsync(bool on,
                                                            core::CancellationToken cancellation) {
  Confirmation answer;
  {
    std::lock_guard lock(mu_);
    answer = confirmation_;
  }
  if (answer == Confirmation::Never) co_await core::Delay(clock_, core::kInfinite, cancellation);
  co_return answer == Confirmation::True&& IsOn() == on;
}

void TransientFakeLight::SetFrameDelivery(std::optional<core::Duration> delivery) {
  std::lock_guard lock(mu_);
  delivery_ = delivery;
}

void TransientFakeLight::SetEndMode(EndMode mode) {
  std::lock_guard lock(mu_);
  end_mode_ = mode;
}

void TransientFakeLight::ReleaseEnds() {
  core::Completion<> released;
  {
    std::lock_guard lock(mu_);
    released = std::exchange(released_, core::Completion<>());
    end_mode_ = EndMode::AtOnce;
  }
  released.TrySetResult();
}

void TransientFakeLight::SetConfirmation(Confirmation answer) {
  std::lock_guard lock(mu_);
  confirmation_ = answer;
}

void TransientFakeLight::SetFailFrames(bool fail) {
  std::lock_guard lock(mu_);
  fail_frames_ = fail;
}

std::vector<TransientFakeLight::Frame> TransientFakeLight::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

int TransientFakeLight::Ends() const {
  std::lock_guard lock(mu_);
  return ends_;
}

bool TransientFakeLight::InTransient() const {
  std::lock_guard lock(mu_);
  return in_transient_;
}

}  // namespace lumora::testing
