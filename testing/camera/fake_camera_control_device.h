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

}  // namespace lumora::testing
