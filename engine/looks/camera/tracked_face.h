// What the Looks page draws over the camera picture: the closed outlines of the five face
// regions. The outlines as landmark indices are built once and shared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/looks/camera/camera_service.h"
#include "engine/looks/face_mesh.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

using Outline = std::vector<std::uint16_t>;  // landmark indices, first point repeated at the end

// Points relative to the frame: x / width, y / height.
using FrameOutline = std::vector<Point2f>;

struct TrackedFace {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  double Timestamp = 0;  // seconds since the Unix epoch, whole milliseconds
  std::array<std::vector<FrameOutline>, kRegionCount> Regions{};

  friend bool operator==(const TrackedFace&, const TrackedFace&) = default;

  // The face to draw for the latest sample, or none unless that sample is fresh, usable and of
  // the picture the camera service shows now. The sample's steady time stamp is read on `clock`
  // (the clock it was taken on) and turned into wall time there.
  static std::optional<TrackedFace> From(const FaceSample* sample, const ICameraService& cameras,
                                         const core::IClock& clock);

  // The closed outlines of a region (region order), from the mesh's boundary edges.
  static const std::vector<Outline>& Contours(std::size_t region);
  // Chains boundary edges into closed outlines. An open chain (a boundary that is not closed)
  // ends where no edge continues it instead of searching forever.
  static std::vector<Outline> ChainOutlines(std::vector<FaceRegions::Edge> edges);
};

}  // namespace lumora::looks
