// What the Looks page draws over the camera picture: the closed outlines of the five face
// regions. The outlines as landmark indices are built once and shared.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/looks/face_mesh.h"

namespace lumora::looks {

using Outline = std::vector<std::uint16_t>;  // landmark indices, first point repeated at the end

class TrackedFace {
 public:
  // The closed outlines of a region (region order), from the mesh's boundary edges.
  static const std::vector<Outline>& Contours(std::size_t region);
  // Chains boundary edges into closed outlines. An open chain (a boundary that is not closed)
  // ends where no edge continues it instead of searching forever.
  static std::vector<Outline> ChainOutlines(std::vector<FaceRegions::Edge> edges);
};

}  // namespace lumora::looks
