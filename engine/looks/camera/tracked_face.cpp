#include "engine/looks/camera/tracked_face.h"

#include <array>
#include <stdexcept>

namespace lumora::looks {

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
      if (it == edges.end()) break;
      outline.push_back(it->Low == last ? it->High : it->Low);
      edges.erase(it);
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

const std::vector<Outline>& TrackedFace::Contours(std::size_t region) {
  static const std::array<std::vector<Outline>, kRegionCount> contours = [] {
    std::array<std::vector<Outline>, kRegionCount> out;
    const auto& boundaries = FaceRegions::Boundaries();
    for (std::size_t r = 0; r < kRegionCount; ++r) out[r] = ChainOutlines(boundaries[r]);
    return out;
  }();
  if (region >= kRegionCount) throw std::out_of_range("No such face region");
  return contours[region];
}

}  // namespace lumora::looks
