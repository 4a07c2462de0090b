// Holds the camera's exposure and white balance at their current values while lights are
// measured and looks applied, checks that the camera really keeps them, and gives them back to
// automatic on release. Used under its owner's gate; it keeps no lock of its own.
#pragma once

#include <memory>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/looks/camera_state.h"

namespace lumora::looks {

enum class CameraControl : int { Exposure = 0, WhiteBalance = 1 };

std::string ToString(CameraControl control);

// The camera's controls as the app offers them; calls are synchronous.
class ICameraControlDevice {
 public:
  virtual ~ICameraControlDevice() = default;
  virtual CameraControlStatus Read(CameraControl control) = 0;
  // True when the device accepted the change.
  virtual bool SetAutomatic(CameraControl control, bool automatic) = 0;
};

// A hold; disposing it releases what it holds.
class ICameraControlHold {
 public:
  virtual ~ICameraControlHold() = default;
  virtual core::Task<void> DisposeAsync() = 0;
};

class ICameraControls {
 public:
  virtual ~ICameraControls() = default;
  virtual CameraControlStatusSet Inspect() = 0;
  virtual core::Task<std::shared_ptr<ICameraControlHold>> HoldAsync(
      core::CancellationToken cancellation) = 0;
};

// Holds nothing; its release does nothing. For cameras without controls.
class NoHold final : public ICameraControlHold {
 public:
  core::Task<void> DisposeAsync() override;
  static std::shared_ptr<ICameraControlHold> Instance();
};

class CameraControlHold final : public ICameraControlHold {
 public:
  // Reads both controls as they are, changing nothing.
  static CameraControlStatusSet Inspect(ICameraControlDevice& device);
  // Holds exposure, then white balance. The device must outlive the hold.
  static std::shared_ptr<CameraControlHold> Hold(ICameraControlDevice& device);

  explicit CameraControlHold(ICameraControlDevice& device);

  // Re-reads both controls and judges them against what the hold set.
  CameraControlStatusSet RefreshStatus();
  // Returns held controls to automatic; may be called again to retry failed restores.
  core::Task<void> DisposeAsync() override;
  void Release();

  bool NeedsRestore() const { return held_[0] || held_[1]; }
  const CameraControlStatusSet& Status() const { return status_; }

 private:
  CameraControlStatus HoldOne(CameraControl control);
  CameraControlStatus RestoreOne(CameraControl control, const CameraControlStatus& previous);

  ICameraControlDevice& device_;
  bool held_[2] = {false, false};
  CameraControlStatusSet status_;
};

}  // namespace lumora::looks
