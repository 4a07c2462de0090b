/*
 * Decides whether the latest face sample may be drawn over the current picture and, if so, turns
 * its landmarks into outlines relative to the frame. From runs its refusals first and builds the
 * result only when all of them pass. The shape of the outlines comes from Contours, which chains
 * the mesh's boundary edges with ChainOutlines on first use and keeps the result for later calls.
 */
#include "engine/looks/camera/tracked_face.h"

#include <array>
#include <chrono>
#include <stdexcept>

namespace lumora::looks {

// Edges have no direction, so a walk may enter one at either end. The list is taken by value
// because it is consumed. For {1,2}, {2,3}, {1,3} the walk starts at the last edge with 1, 3, then
// finds 2 and then 1, giving 1, 3, 2, 1.
std::vector<Outline> TrackedFace::ChainOutlines(std::vector<FaceRegions::Edge> edges) {
  std::vector<Outline> outlines;
  while (!edges.empty()) {
    const FaceRegions::Edge start = edges.back();
    edges.pop_back();
    Outline outline{start.Low, start.High};
    // Each pass removes one edge, so the walk ends after at most edges.size() steps.
    while (outline.back() != outline.front()) {
      const std::uint16_t last = outline.back();
      auto it = edges.begin();
      while (it != edges.end() && it->Low != last && it->High != last) ++it;
      // The unfinished chain is still kept as an outline, and its last point then differs from its
      // first.
      if (it == edges.end()) break;
      outline.push_back(it->Low == last ? it->High : it->Low);
      edges.erase(it);
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

const std::vector<Outline>& TrackedFace::Contours(std::size_t region) {
  // A function-local static is initialised once, even with several threads calling, and the
  // returned references stay valid until the program shuts down.
  static const std::array<std::vector<Outline>, kRegionCount> contours = [] {
    std::array<std::vector<Outline>, kRegionCount> out;
    const auto& boundaries = FaceRegions::Boundaries();
    for (std::size_t r = 0; r < kRegionCount; ++r) out[r] = ChainOutlines(boundaries[r]);
    return out;
  }();
  if (region >= kRegionCount) throw std::out_of_range("No such face region");
  return contours[region];
}

std::optional<TrackedFace> TrackedFace::From(const FaceSample* sample,
                                             const ICameraService& cameras,
                                             const core::IClock& clock) {
  if (sample == nullptr || !sample->Camera || !sample->Camera->Identity) return std::nullopt;
  const CameraCaptureIdentity& identity = *sample->Camera->Identity;
  const auto active = cameras.ActiveCamera();
  // Landmarks from another camera would land on the wrong picture, so a change of camera drops the
  // sample at once.
  if (active == nullptr || active->Id() != identity.CameraId) return std::nullopt;
  if (!cameras.MatchesRecentFrame(identity.Width, identity.Height)) return std::nullopt;
  const core::TimePoint now = clock.Now();
  const core::Duration age = now - sample->Timestamp;
  // The limit is exclusive: 999 ms is drawn, exactly 1 s is not.
  if (age >= std::chrono::seconds(1)) return std::nullopt;
  if (FaceSampleUsability::Assess(*sample) != FaceSampleIssue::None) return std::nullopt;
  // The null test has to come first, as the plausibility check dereferences the list.
  if (sample->Landmarks == nullptr ||
      !FaceLandmarkGeometry::IsPlausible(*sample->Landmarks, identity.Width, identity.Height)) {
    return std::nullopt;
  }

  TrackedFace face;
  face.Width = identity.Width;
  face.Height = identity.Height;
  const auto taken_ms =
      std::chrono::floor<std::chrono::milliseconds>(clock.WallNow().time_since_epoch() - age);
  face.Timestamp = static_cast<double>(taken_ms.count()) / 1000.0;
  // Plausible landmarks are exactly the mesh's 468 points, so every outline index is in range.
  const LandmarkList& points = *sample->Landmarks;
  const float width = static_cast<float>(identity.Width);
  const float height = static_cast<float>(identity.Height);
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    for (const Outline& outline : Contours(r)) {
      // Outlines and points are added in the order of Contours(r), so the repeated closing point
      // carries over and the drawn outline closes too.
      FrameOutline& out = face.Regions[r].emplace_back();
      out.reserve(outline.size());
      for (const std::uint16_t i : outline) {
        out.push_back(Point2f{points[i].X / width, points[i].Y / height});
      }
    }
  }
  return face;
}

}  // namespace lumora::looks
