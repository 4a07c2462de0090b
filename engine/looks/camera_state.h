// What a face sample knows of the camera it came from: the capture format and whether exposure
// and white balance were held. A profile is only valid for the camera state it was measured in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::looks {

enum class CameraControlState : int {
  Unknown = 0,
  Unsupported = 1,
  Automatic = 2,
  VerifiedManual = 3,
  Held = 4,
  Failed = 5,
};

std::string ToString(CameraControlState state);

struct CameraControlStatus {
  CameraControlState State = CameraControlState::Unknown;
  std::optional<double> Value{};      // exposure seconds or white-balance kelvin
  std::optional<std::string> Unit{};  // "seconds" or "kelvin"

  bool IsFixed() const {
    return State == CameraControlState::VerifiedManual || State == CameraControlState::Held;
  }
  std::string ToString() const;
  friend bool operator==(const CameraControlStatus& a, const CameraControlStatus& b);
};

struct CameraControlStatusSet {
  // An absent status stands for a document that carried none; the completeness check refuses it.
  std::optional<CameraControlStatus> Exposure{};
  std::optional<CameraControlStatus> WhiteBalance{};

  bool BothFixed() const {
    return Exposure && WhiteBalance && Exposure->IsFixed() && WhiteBalance->IsFixed();
  }
  // Both statuses unknown, without value or unit: no camera controls at all.
  static const CameraControlStatusSet& None();

  std::string ToString() const;
  friend bool operator==(const CameraControlStatusSet&, const CameraControlStatusSet&) = default;
};

struct CameraCaptureIdentity {
  std::string CameraId{};
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string PixelFormat{};
  std::optional<std::string> SourceFormat{};
  std::optional<std::uint32_t> FrameRateNumerator{};
  std::optional<std::uint32_t> FrameRateDenominator{};

  std::string ToString() const;
  friend bool operator==(const CameraCaptureIdentity&, const CameraCaptureIdentity&) = default;
};

struct CameraSampleMetadata {
  std::optional<CameraCaptureIdentity> Identity{};
  std::optional<CameraControlStatusSet> Controls{};

  std::string ToString() const;
  friend bool operator==(const CameraSampleMetadata&, const CameraSampleMetadata&) = default;
};

}  // namespace lumora::looks
