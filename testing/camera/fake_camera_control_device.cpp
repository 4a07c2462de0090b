#include "testing/camera/fake_camera_control_device.h"

#include <stdexcept>
#include <utility>

namespace lumora::testing {

using looks::CameraControl;
using looks::CameraControlState;

FakeCameraControlDevice::FakeCameraControlDevice(Control exposure, Control white_balance)
    : controls_{exposure, white_balance} {}

looks::CameraControlStatus FakeCameraControlDevice::Read(CameraControl control) {
  std::lock_guard lock(mu_);
  const Control& c = controls_[static_cast<int>(control)];
  return {c.State, c.Value,
          control == CameraControl::Exposure ? std::string("seconds") : std::string("kelvin")};
}

bool FakeCameraControlDevice::SetAutomatic(CameraControl control, bool automatic) {
  std::lock_guard lock(mu_);
  calls_.push_back(looks::ToString(control) + (automatic ? "=true" : "=false"));
  Control& c = controls_[static_cast<int>(control)];
  if (automatic) {
    if (c.RefuseAutomatic) return false;
    c.State = CameraControlState::Automatic;
    return true;
  }
  if (c.RefuseManual) return false;
  c.State = CameraControlState::VerifiedManual;
  if (c.Value) *c.Value += c.ManualDrift;
  return true;
}

void FakeCameraControlDevice::Set(CameraControl control, const Control& value) {
  std::lock_guard lock(mu_);
  controls_[static_cast<int>(control)] = value;
}

FakeCameraControlDevice::Control FakeCameraControlDevice::Get(CameraControl control) const {
  std::lock_guard lock(mu_);
  return controls_[static_cast<int>(control)];
}

std::vector<std::string> FakeCameraControlDevice::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

looks::CameraControlStatusSet FakeCameraControls::Inspect() {
  if (device_ == nullptr) return looks::CameraControlStatusSet::None();
  return looks::CameraControlHold::Inspect(*device_);
}

core::Task<std::shared_ptr<looks::ICameraControlHold>> FakeCameraControls::HoldAsync(
    core::CancellationToken cancellation) {
  cancellation.ThrowIfCancellationRequested();
  std::string failure;
  {
    std::lock_guard lock(mu_);
    ++holds_;
    failure = std::exchange(hold_failure_, {});
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  if (device_ == nullptr) co_return looks::NoHold::Instance();
  co_return looks::CameraControlHold::Hold(*device_);
}

void FakeCameraControls::FailHold(std::string message) {
  std::lock_guard lock(mu_);
  hold_failure_ = std::move(message);
}

int FakeCameraControls::Holds() const {
  std::lock_guard lock(mu_);
  return holds_;
}

}  // namespace lumora::testing
