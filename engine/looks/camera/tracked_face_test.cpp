/*
 * Tests how boundary edges become outlines, first on small hand-made edge lists and then on the
 * real regions of the mesh.
 */
#include "engine/looks/camera/tracked_face.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumora::looks {
namespace {

using Edges = std::vector<FaceRegions::Edge>;

TEST(TrackedFaceTest, ChainsBoundaryEdgesIntoClosedOutlines) {
  struct Case {
    const char* name;
    Edges edges;
    std::vector<Outline> want;
  };
  // Chaining starts from the last edge in the list, so the later island comes out first. The open
  // chain gives two pieces: 2, 3 finds no edge on from 3, and the left-over 1, 2 becomes its own
  // outline.
  const Case cases[] = {
      {"one triangle", {{1, 2}, {2, 3}, {1, 3}}, {{1, 3, 2, 1}}},
      {"two islands",
       {{1, 2}, {2, 3}, {1, 3}, {7, 8}, {8, 9}, {7, 9}},
       {{7, 9, 8, 7}, {1, 3, 2, 1}}},
      {"an open chain stops instead of looping", {{1, 2}, {2, 3}}, {{2, 3}, {1, 2}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrackedFace::ChainOutlines(c.edges), c.want);
  }
}

TEST(TrackedFaceTest, EveryMeshRegionHasClosedOutlines) {
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    SCOPED_TRACE(r);
    const auto& outlines = TrackedFace::Contours(r);
    ASSERT_FALSE(outlines.empty());
    std::size_t points = 0;
    for (const auto& o : outlines) {
      // The smallest closed outline is a triangle: three points plus the repeated first one.
      ASSERT_GE(o.size(), 4u);
      EXPECT_EQ(o.front(), o.back());
      // A closed outline has one edge fewer than it has stored points, so the sum counts edges.
      points += o.size() - 1;
    }
    EXPECT_EQ(points, FaceRegions::Boundaries()[r].size());  // every edge used once
  }
  EXPECT_THROW(TrackedFace::Contours(kRegionCount), std::out_of_range);
}

}  // namespace
}  // namespace lumora::looks
