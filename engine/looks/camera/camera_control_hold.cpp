/*
 * Freezes a camera's automatic exposure and white balance at their current values and later gives
 * them back. Hold switches the controls that were automatic and marks them in held_, RefreshStatus
 * checks later readings against the held values, and Release, also run by DisposeAsync, restores
 * only what is marked. status_ carries the last verdict between these calls. The device is kept by
 * reference and must outlive the hold.
 */
#include "engine/looks/camera/camera_control_hold.h"

#include <cmath>

#include "engine/core/log/app_log.h"

namespace lumora::looks {
namespace {

// An absolute difference in the control's own unit: 0.02 against 0.0200005 seconds passes, against
// 0.020002 it does not. Only taking the hold uses it; Judge compares exactly.
constexpr double kHoldTolerance = 0.000001;

CameraControlStatus Bare(CameraControlState state) { return {state, std::nullopt, std::nullopt}; }

// Failed is final, even if a later reading looks right, and a control that was not held just
// follows the fresh reading. A held one must still read VerifiedManual with the very value stored:
// 0.02 turning into 0.03 gives Failed with the value 0.03.
CameraControlStatus Judge(const CameraControlStatus& held, const CameraControlStatus& fresh) {
  if (held.State == CameraControlState::Failed) return held;
  if (held.State != CameraControlState::Held) return fresh;
  const bool same = fresh.State == CameraControlState::VerifiedManual && fresh.Value == held.Value;
  return {same ? CameraControlState::Held : CameraControlState::Failed, fresh.Value, fresh.Unit};
}

}  // namespace

std::string ToString(CameraControl control) {
  return control == CameraControl::Exposure ? "Exposure" : "WhiteBalance";
}

core::Task<void> NoHold::DisposeAsync() { co_return; }

std::shared_ptr<ICameraControlHold> NoHold::Instance() {
  // One instance can be handed out again and again because disposing it does nothing.
  static const auto instance = std::make_shared<NoHold>();
  return instance;
}

CameraControlStatusSet CameraControlHold::Inspect(ICameraControlDevice& device) {
  CameraControlStatusSet set;
  set.Exposure = device.Read(CameraControl::Exposure);
  set.WhiteBalance = device.Read(CameraControl::WhiteBalance);
  return set;
}

std::shared_ptr<CameraControlHold> CameraControlHold::Hold(ICameraControlDevice& device) {
  auto hold = std::make_shared<CameraControlHold>(device);
  CameraControlStatusSet set;
  set.Exposure = hold->HoldOne(CameraControl::Exposure);
  set.WhiteBalance = hold->HoldOne(CameraControl::WhiteBalance);
  hold->status_ = set;
  return hold;
}

CameraControlHold::CameraControlHold(ICameraControlDevice& device)
    : device_(device), status_(CameraControlStatusSet::None()) {}

CameraControlStatus CameraControlHold::HoldOne(CameraControl control) {
  const CameraControlStatus before = device_.Read(control);
  // A control that was not automatic stays unmarked, so releasing will not switch it to automatic.
  if (before.State != CameraControlState::Automatic) return before;
  // Without a value there is nothing to compare the switched reading with, so the control is left
  // automatic.
  if (!before.Value) return Bare(CameraControlState::Unknown);
  // Marked before the switch so that a half-done switch is still put back on release.
  held_[static_cast<int>(control)] = true;
  if (device_.SetAutomatic(control, false)) {
    CameraControlStatus after = device_.Read(control);
    if (after.State == CameraControlState::VerifiedManual && after.Value &&
        std::abs(*after.Value - *before.Value) <= kHoldTolerance) {
      after.State = CameraControlState::Held;
      return after;
    }
  }
  // The mark stays set, so Release still tries to restore the control.
  return Bare(CameraControlState::Failed);
}

CameraControlStatusSet CameraControlHold::RefreshStatus() {
  const CameraControlStatusSet fresh = Inspect(device_);
  CameraControlStatusSet set;
  set.Exposure = Judge(status_.Exposure.value_or(CameraControlStatus{}), *fresh.Exposure);
  set.WhiteBalance =
      Judge(status_.WhiteBalance.value_or(CameraControlStatus{}), *fresh.WhiteBalance);
  status_ = set;
  return status_;
}

CameraControlStatus CameraControlHold::RestoreOne(CameraControl control,
                                                  const CameraControlStatus& previous) {
  // A reference, so that a successful restore clears the mark and a second release only reads.
  // After a failure the mark stays and the next release tries again.
  bool& held = held_[static_cast<int>(control)];
  if (!held) return device_.Read(control);
  if (device_.SetAutomatic(control, true)) {
    CameraControlStatus fresh = device_.Read(control);
    if (fresh.State == CameraControlState::Automatic) {
      held = false;
      return fresh;
    }
  }
  core::AppLog::Warning("landmarks", "Restoring automatic " + ToString(control) + " failed.");
  // Keeps the last known value and unit; only the state changes.
  CameraControlStatus failed = previous;
  failed.State = CameraControlState::Failed;
  return failed;
}

void CameraControlHold::Release() {
  CameraControlStatusSet set;
  set.Exposure =
      RestoreOne(CameraControl::Exposure, status_.Exposure.value_or(CameraControlStatus{}));
  set.WhiteBalance =
      RestoreOne(CameraControl::WhiteBalance, status_.WhiteBalance.value_or(CameraControlStatus{}));
  status_ = set;
}

core::Task<void> CameraControlHold::DisposeAsync() {
  Release();
  co_return;
}

}  // namespace lumora::looks
