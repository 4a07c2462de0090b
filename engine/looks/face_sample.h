// One camera frame reduced to what Looks needs: each face region's mean linear colour and
// luminance summary, the 468 landmarks, the head pose, the time, the camera state and a quality
// verdict; and the pure functions that build and judge such samples. Free of state and I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/face_mesh.h"
#include "engine/looks/face_region.h"
#include "engine/util/linear_rgb.h"

namespace lumora::looks {

enum class FaceSampleIssue : int {
  None = 0,
  LowConfidence = 1,
  InvalidGeometry = 2,
  Motion = 4,
  PoorCoverage = 8,
  Clipping = 16,
  InvalidReading = 32,
};

constexpr FaceSampleIssue operator|(FaceSampleIssue a, FaceSampleIssue b) {
  return static_cast<FaceSampleIssue>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr FaceSampleIssue operator&(FaceSampleIssue a, FaceSampleIssue b) {
  return static_cast<FaceSampleIssue>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr FaceSampleIssue operator~(FaceSampleIssue a) {
  return static_cast<FaceSampleIssue>(~static_cast<int>(a));
}
constexpr FaceSampleIssue& operator|=(FaceSampleIssue& a, FaceSampleIssue b) { return a = a | b; }
constexpr bool HasAny(FaceSampleIssue set, FaceSampleIssue flags) {
  return (set & flags) != FaceSampleIssue::None;
}
// True when the set holds nothing beyond `allowed`.
constexpr bool OnlyWithin(FaceSampleIssue set, FaceSampleIssue allowed) {
  return (set & ~allowed) == FaceSampleIssue::None;
}

// "None", or the flag names joined by ", " ("Motion, Clipping").
std::string ToString(FaceSampleIssue issues);

using LandmarkList = std::vector<Point3f>;
// Shared, never changed after it was made; samples compare it by identity.
using LandmarksPtr = std::shared_ptr<const LandmarkList>;

struct FaceSampleQuality {
  FaceSampleIssue Issues = FaceSampleIssue::None;
  double MotionFraction = 0;
  std::optional<std::string> SubjectId{};

  std::string ToString() const;
  friend bool operator==(const FaceSampleQuality& a, const FaceSampleQuality& b);
};

struct RegionReading {
  util::LinearRgb Mean{};
  std::int32_t PixelCount = 0;
  std::optional<RegionStatistics> Statistics{};  // none when the region had no pixel

  std::string ToString() const;
  friend bool operator==(const RegionReading&, const RegionReading&) = default;
};

struct HeadPose {
  double YawDegrees = 0;
  double PitchDegrees = 0;
};

struct FaceSample {
  std::vector<RegionReading> Regions{};  // five, indexed by FaceRegion
  LandmarksPtr Landmarks{};              // frame pixels, y downwards
  double Confidence = 0;
  double YawDegrees = 0;
  double PitchDegrees = 0;
  core::TimePoint Timestamp{};  // on the clock of the sampler that took it
  bool ExposureLocked = false;
  std::optional<FaceSampleQuality> Quality{};
  std::optional<CameraSampleMetadata> Camera{};

  std::string ToString() const;
  // Regions by value, landmarks by identity.
  friend bool operator==(const FaceSample& a, const FaceSample& b);

  // The regions of a BGRA frame (rows `stride` bytes apart, alpha ignored) under the landmarks.
  // Invalid-argument errors: "Invalid BGRA frame dimensions.", "Expected 468 landmarks.",
  // "Landmarks must be finite.".
  static std::vector<RegionReading> MeasureRegions(std::span<const std::uint8_t> frame, int width,
                                                   int height, int stride,
                                                   const LandmarkList& landmarks);
  // Mean luminance over the regions that had pixels; 0 when none had.
  static double MeanY(const FaceSample& sample);
  // The yaw and pitch at which the canonical mesh best matches the landmarks. NaN for a list too
  // short to fit or holding a non-finite point.
  static HeadPose EstimateHeadPose(const LandmarkList& landmarks);

  // Mean luminance of the first bin, with at least one pixel, at which the running count reaches
  // pixel_count × fraction; 0 when none does.
  static double Quantile(std::span<const std::int32_t> bin_counts,
                         std::span<const double> bin_luminance_sums, std::int32_t pixel_count,
                         double fraction);
  // How well the turned, projected model points match the observed ones (centred, y up);
  // distance 0 or infinity means an orthographic view.
  static double PoseFit(std::span<const Point2f> observed, double yaw_degrees, double pitch_degrees,
                        double distance);
  // Marks the pixels of one triangle whose centres lie inside or on an edge, within the box
  // (x0, y0, box_width, box_height); answers the triangle's area in pixels.
  static double FillTriangle(std::span<std::uint8_t> mask, int x0, int y0, int box_width,
                             int box_height, Point2f a, Point2f b, Point2f c);
};

class FaceSampleUsability {
 public:
  // The quality's issues plus every problem found here; InvalidReading alone for no sample.
  static FaceSampleIssue Assess(const FaceSample* sample);
  static FaceSampleIssue Assess(const std::optional<FaceSample>& sample) {
    return Assess(sample ? &*sample : nullptr);
  }
  static FaceSampleIssue Assess(const FaceSample& sample) { return Assess(&sample); }
};

class FaceLandmarkGeometry {
 public:
  static bool IsPlausible(const LandmarkList& landmarks, int frame_width, int frame_height);
  // RMS image-plane displacement over the first list's x extent (at least 1); infinity unless
  // both lists hold 468 points.
  static double MotionFraction(const LandmarkList& previous, const LandmarkList& current);
};

}  // namespace lumora::looks
