#include "testing/camera/fake_camera_control_device.h"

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

}  // namespace lumora::testing
