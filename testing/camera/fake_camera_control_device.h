// A camera's exposure and white-balance controls as a test scripts them: each control has a
// state and value, switching can be refused, and reading back after a switch can drift.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/looks/camera/camera_control_hold.h"

namespace lumora::testing {

class FakeCameraControlDevice final : public looks::ICameraControlDevice {
 public:
  struct Control {
    looks::CameraControlState State = looks::CameraControlState::Automatic;
    std::optional<double> Value{};
    // What a switch to manual does to the value (a camera that reads back a little off).
    double ManualDrift = 0;
    bool RefuseManual = false;
    bool RefuseAutomatic = false;
  };

  FakeCameraControlDevice(Control exposure, Control white_balance);

  looks::CameraControlStatus Read(looks::CameraControl control) override;
  bool SetAutomatic(looks::CameraControl control, bool automatic) override;

  // Changes a control behind the hold's back.
  void Set(looks::CameraControl control, const Control& value);
  Control Get(looks::CameraControl control) const;
  // Every SetAutomatic call, as "Exposure=false" and the like.
  std::vector<std::string> Calls() const;

 private:
  mutable std::mutex mu_;
  Control controls_[2];
  std::vector<std::string> calls_;
};

// Camera controls over a fake device as the engine's controls work over the app's: without a
// device the hold is the no-op hold. A hold can be made to fail.
class FakeCameraControls final : public looks::ICameraControls {
 public:
  explicit FakeCameraControls(FakeCameraControlDevice* device) : device_(device) {}

  looks::CameraControlStatusSet Inspect() override;
  core::Task<std::shared_ptr<looks::ICameraControlHold>> HoldAsync(
      core::CancellationToken cancellation) override;

  // The next hold fails with this message; empty clears it.
  void FailHold(std::string message);
  int Holds() const;

 private:
  FakeCameraControlDevice* device_;
  mutable std::mutex mu_;
  std::string hold_failure_;
  int holds_ = 0;
};

}  // namespace lumora::testing
