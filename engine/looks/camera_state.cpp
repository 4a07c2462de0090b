/*
 * Gives the camera records their text form and the one comparison that is not defaulted. The
 * ToString methods list their fields through RecordText in a fixed order, and the control records
 * also add the values derived from their states.
 */
#include "engine/looks/camera_state.h"

#include "engine/core/model/record_text.h"

namespace lumora::looks {

using core::RecordText;

std::string ToString(CameraControlState state) {
  switch (state) {
    case CameraControlState::Unknown:
      return "Unknown";
    case CameraControlState::Unsupported:
      return "Unsupported";
    case CameraControlState::Automatic:
      return "Automatic";
    case CameraControlState::VerifiedManual:
      return "VerifiedManual";
    case CameraControlState::Held:
      return "Held";
    case CameraControlState::Failed:
      return "Failed";
  }
  // Reached only by a value outside the named states, such as one cast from an int: 9 gives "9".
  return std::to_string(static_cast<int>(state));
}

// Written by hand so that Value goes through core::SameDouble. The defaulted comparisons of
// CameraControlStatusSet and CameraSampleMetadata end up here as well, so a change affects them
// too.
bool operator==(const CameraControlStatus& a, const CameraControlStatus& b) {
  return a.State == b.State && core::SameDouble(a.Value, b.Value) && a.Unit == b.Unit;
}

std::string CameraControlStatus::ToString() const {
  return RecordText("CameraControlStatus")
      .Field("State", State)
      .Field("Value", Value)
      .Field("Unit", Unit)
      .Field("IsFixed", IsFixed())
      .Done();
}

const CameraControlStatusSet& CameraControlStatusSet::None() {
  // Both statuses are present but Unknown. That differs from a default-constructed set, whose
  // optionals are empty, so the two do not compare equal; BothFixed is false for either.
  static const CameraControlStatusSet none{CameraControlStatus{}, CameraControlStatus{}};
  return none;
}

std::string CameraControlStatusSet::ToString() const {
  return RecordText("CameraControlStatusSet")
      .Field("Exposure", Exposure)
      .Field("WhiteBalance", WhiteBalance)
      .Field("BothFixed", BothFixed())
      .Done();
}

std::string CameraCaptureIdentity::ToString() const {
  return RecordText("CameraCaptureIdentity")
      .Field("CameraId", CameraId)
      .Field("Width", Width)
      .Field("Height", Height)
      .Field("PixelFormat", PixelFormat)
      .Field("SourceFormat", SourceFormat)
      .Field("FrameRateNumerator", FrameRateNumerator)
      .Field("FrameRateDenominator", FrameRateDenominator)
      .Done();
}

std::string CameraSampleMetadata::ToString() const {
  return RecordText("CameraSampleMetadata")
      .Field("Identity", Identity)
      .Field("Controls", Controls)
      .Done();
}

}  // namespace lumora::looks
