/*
 * Pins the mesh tables, the five regions laid over them and the camera to known values, so that a
 * changed entry, triangle number or axis sign fails here. ParseTriples turns the region strings
 * into corner triples, and these are matched with the tessellation through the region's triangle
 * numbers. Normals and outline edges are then checked on that same numbering. Arrays of regions
 * run from 0 to 4 as forehead, left cheek, right cheek, nose and chin. The tests share no state
 * that they change, so they can run in any order.
 */
#include "engine/looks/face_mesh.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lumora::looks {
namespace {

struct VertexRow {
  std::size_t index;
  Point3f expected;
};

// Rows are compared with == and no tolerance, so the table must hold exactly the floats these
// literals give. Vertices 33 and 263 are a mirrored pair that differs only in the sign of X, so a
// flipped X axis shows up.
TEST(CanonicalFaceMeshTest, TellingVerticesHoldTheModelsValues) {
  const VertexRow rows[] = {
      {0, {0, -3.406404f, 5.979507f}},          {1, {0, -1.126865f, 7.475604f}},
      {4, {0, -0.463170f, 7.586580f}},          {10, {0, 8.261778f, 4.481535f}},
      {33, {-4.445859f, 2.663991f, 3.173422f}}, {263, {4.445859f, 2.663991f, 3.173422f}},
      {152, {0, -9.403378f, 4.264492f}},
  };
  for (const VertexRow& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(CanonicalFaceMesh::Vertex(row.index), row.expected);
  }
  // 468 is the first index past the end, the one a bound check that is off by one would let
  // through.
  EXPECT_THROW(CanonicalFaceMesh::Vertex(468), std::out_of_range);
}

// Walks every vertex to find the box around the mesh, which also covers vertices the row test does
// not name. The X limits are equal and opposite because the face is symmetrical; the lowest Y,
// highest Y and highest Z belong to vertices 152, 10 and 4.
TEST(CanonicalFaceMeshTest, ExtentsAndTriangleOrderAreTheModels) {
  // Each minimum starts far above the mesh's coordinates and each maximum far below, so the first
  // vertex replaces them all.
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f, min_z = 1e9f, max_z = -1e9f;
  for (const Point3f& v : CanonicalFaceMesh::Vertices()) {
    min_x = std::min(min_x, v.X);
    max_x = std::max(max_x, v.X);
    min_y = std::min(min_y, v.Y);
    max_y = std::max(max_y, v.Y);
    min_z = std::min(min_z, v.Z);
    max_z = std::max(max_z, v.Z);
  }
  EXPECT_EQ(min_x, -7.743095f);
  EXPECT_EQ(max_x, 7.743095f);
  EXPECT_EQ(min_y, -9.403378f);
  EXPECT_EQ(max_y, 8.261778f);
  EXPECT_EQ(min_z, -2.435867f);
  EXPECT_EQ(max_z, 7.586580f);

  const auto& triangles = CanonicalFaceMesh::Triangles();
  // ASSERT leaves the test on a short table, before entry 897 is read.
  ASSERT_EQ(triangles.size(), 898u);
  // Arrays compare corner by corner, so {155, 133, 173} would fail although it is the same
  // triangle. The order matters beyond numbering: swapping two corners flips the sign of (B - A) x
  // (C - A), and with it the normal.
  EXPECT_EQ(triangles[0], (Triangle{173, 155, 133}));
  EXPECT_EQ(triangles[1], (Triangle{246, 33, 7}));
  EXPECT_EQ(triangles[897], (Triangle{191, 95, 80}));
}

// The regions as landmark triples, in the order of their triangle numbers.
const char* const kRegionTriples[kRegionCount] = {
    "299 333 297; 69 67 104; 337 151 336; 108 107 151; 337 299 338; 108 109 69; 297 338 299; "
    "67 69 109; 333 299 334; 104 105 69; 299 337 296; 69 66 108; 151 337 10; 151 10 108; "
    "338 10 337; 109 108 10",
    "280 347 330; 348 330 347; 322 270 410; 280 425 411; 427 411 425; 425 266 426; 423 426 266; "
    "425 426 427; 436 427 426; 330 329 266; 371 266 329; 371 358 266; 423 266 358; 427 436 434; "
    "280 411 352; 376 352 411; 330 348 329; 349 329 348; 329 349 277; 352 346 280; 347 280 346; "
    "426 322 436; 410 436 322; 280 330 425; 266 425 330; 423 391 426; 322 426 391; 411 427 416; "
    "411 416 376; 433 376 416",
    "50 101 118; 119 118 101; 92 186 40; 50 187 205; 207 205 187; 205 206 36; 203 36 206; "
    "205 207 206; 216 206 207; 101 36 100; 142 100 36; 142 36 129; 203 129 36; 207 214 216; "
    "50 123 187; 147 187 123; 101 100 119; 120 119 100; 100 47 120; 123 50 117; 118 117 50; "
    "206 216 92; 186 92 216; 50 205 101; 36 101 205; 203 206 165; 92 165 206; 187 192 207; "
    "187 147 192; 213 192 147",
    "4 275 5; 4 5 45; 281 5 275; 51 45 5; 417 465 413; 193 189 245; 464 413 465; 244 245 189; "
    "248 456 419; 3 196 236; 399 419 456; 174 236 196; 327 460 326; 98 97 240; 328 326 460; "
    "99 240 97; 309 392 438; 79 218 166; 439 438 392; 219 166 218; 281 275 363; 51 134 45; "
    "440 363 275; 220 45 134; 1 19 274; 1 44 19; 354 274 19; 125 19 44; 248 281 456; "
    "3 236 51; 363 456 281; 134 51 236; 290 250 328; 60 99 20; 462 328 250; 242 20 99; "
    "6 351 168; 6 168 122; 351 6 419; 122 196 6; 197 419 6; 197 6 196; 438 439 344; "
    "218 115 219; 5 281 195; 5 195 51; 248 195 281; 3 51 195; 19 94 354; 19 125 94; "
    "370 354 94; 141 94 125; 419 197 248; 196 3 197; 195 248 197; 195 197 3; 275 274 440; "
    "45 220 44; 457 440 274; 237 44 220; 417 351 465; 193 245 122; 412 465 351; 188 122 245; "
    "351 419 412; 122 188 196; 399 412 419; 174 196 188; 354 370 461; 125 241 141; "
    "462 461 370; 242 141 241; 457 438 440; 237 220 218; 344 440 438; 115 218 220; "
    "457 274 461; 237 241 44; 354 461 274; 125 44 241; 457 459 438; 237 218 239; "
    "309 438 459; 79 239 218; 4 1 275; 4 45 1; 274 275 1; 44 1 45; 392 289 439; 166 219 59; "
    "328 462 326; 99 97 242; 370 326 462; 141 242 97; 94 2 370; 94 141 2; 460 455 305; "
    "240 75 235; 289 305 455; 59 235 75; 250 309 458; 20 238 79; 459 458 309; 239 79 238; "
    "290 305 392; 60 166 75; 289 392 305; 59 75 166; 460 305 328; 240 99 75; 290 328 305; "
    "60 75 99; 250 290 309; 20 79 60; 392 309 290; 166 60 79; 465 357 464; 245 244 128; "
    "412 343 465; 188 245 114; 357 465 343; 128 114 245; 437 343 399; 217 174 114; "
    "412 399 343; 188 114 174; 363 440 360; 134 131 220; 344 360 440; 115 220 131; "
    "456 420 399; 236 174 198; 437 399 420; 217 198 174; 456 363 420; 236 198 134; "
    "360 420 363; 131 134 198",
    "175 152 396; 175 171 152; 377 396 152; 148 152 171; 262 431 418; 32 194 211; "
    "424 418 431; 204 211 194; 421 313 200; 201 200 83; 18 200 313; 18 83 200; 369 396 400; "
    "140 176 171; 377 400 396; 148 171 176; 431 262 395; 211 170 32; 369 395 262; "
    "140 32 170; 199 428 200; 199 200 208; 421 200 428; 201 208 200; 395 369 378; "
    "170 149 140; 400 378 369; 176 140 149; 396 428 175; 171 175 208; 199 175 428; "
    "199 208 175; 262 428 369; 32 140 208; 396 369 428; 171 208 140; 418 406 421; "
    "194 201 182; 313 421 406; 83 182 201; 428 262 421; 208 201 32; 418 421 262; 194 32 201",
};

// Splits at semicolons and reads three numbers from each piece; >> skips the blank after a
// separator. The text must not end in "; ", because the leftover blank would count as one more
// triple, {0, 0, 0}.
std::vector<Triangle> ParseTriples(const std::string& text) {
  std::vector<Triangle> triples;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ';')) {
    std::stringstream numbers(part);
    Triangle t{};
    numbers >> t[0] >> t[1] >> t[2];
    triples.push_back(t);
  }
  return triples;
}

// Checks both directions of the mapping: from region to triangle numbers to corners, and from each
// number back to its region through RegionOf.
TEST(FaceRegionsTest, EachRegionTripleIsTheTriangleOfItsNumber) {
  const std::size_t sizes[kRegionCount] = {16, 30, 30, 138, 44};
  // Shared by all regions, so a number is caught whether it repeats within one region or turns up
  // in two.
  std::set<int> seen;
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    SCOPED_TRACE(ToString(static_cast<FaceRegion>(r)));
    const auto& numbers = FaceRegions::Triangles()[r];
    const auto triples = ParseTriples(kRegionTriples[r]);
    // Both sizes are asserted first because the loop below indexes the two lists in step.
    ASSERT_EQ(numbers.size(), sizes[r]);
    ASSERT_EQ(triples.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(numbers[i])], triples[i])
          << "triangle " << numbers[i];
      EXPECT_TRUE(seen.insert(numbers[i]).second) << "triangle " << numbers[i] << " twice";
      EXPECT_EQ(FaceRegions::RegionOf(numbers[i]), static_cast<FaceRegion>(r));
    }
  }
  // 16 + 30 + 30 + 138 + 44 = 258; the other 640 of the 898 triangles belong to no region.
  EXPECT_EQ(seen.size(), 258u);
}

// Covers one triangle from each region, and the first and last triangle of the mesh, which are
// valid numbers without a region. None and a throw are different answers: 897 gives none, 898
// throws.
TEST(FaceRegionsTest, RegionOfAnswersTheTable) {
  struct Case {
    int triangle;
    std::optional<FaceRegion> region;
  };
  const Case cases[] = {{30, FaceRegion::Forehead},  {0, std::nullopt},
                        {42, FaceRegion::LeftCheek}, {43, FaceRegion::RightCheek},
                        {865, FaceRegion::Nose},     {737, FaceRegion::Chin},
                        {897, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(FaceRegions::RegionOf(c.triangle), c.region) << c.triangle;
  EXPECT_THROW(FaceRegions::RegionOf(898), std::out_of_range);
  EXPECT_THROW(FaceRegions::RegionOf(-1), std::out_of_range);
}

// Relies on the tessellation numbering mirrored cheek triangles next to each other: left 42 pairs
// with right 43. Both lists must therefore keep the same order.
TEST(FaceRegionsTest, CheeksAreMirrorImages) {
  const auto& left = FaceRegions::Triangles()[1];
  const auto& right = FaceRegions::Triangles()[2];
  ASSERT_EQ(left.size(), right.size());
  for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(right[i], left[i] + 1);
  const Point3f l = FaceRegions::Normals()[1];
  const Point3f r = FaceRegions::Normals()[2];
  // The left cheek lies on the positive X side; mirroring flips X alone and leaves Y and Z as they
  // were.
  EXPECT_GT(l.X, 0);
  EXPECT_FLOAT_EQ(r.X, -l.X);
  EXPECT_NEAR(r.Y, l.Y, 1e-6);
  EXPECT_NEAR(r.Z, l.Z, 1e-6);
}

// Forehead, nose and chin sit across the middle, so their X is 0. Y grows upwards in mesh axes:
// the forehead tilts up at 0.3202 and the chin down at -0.2652.
TEST(FaceRegionsTest, NormalsPointWhereTheRegionsFace) {
  const Point3f expected[kRegionCount] = {{0, 0.3202f, 0.9473f},
                                          {0.5773f, -0.0062f, 0.8165f},
                                          {-0.5773f, -0.0062f, 0.8165f},
                                          {0, 0.1889f, 0.9820f},
                                          {0, -0.2652f, 0.9642f}};
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    SCOPED_TRACE(r);
    const Point3f n = FaceRegions::Normals()[r];
    // The expected values are rounded to four decimals, hence 1e-4; the length has no such
    // rounding and is held to 1e-6.
    EXPECT_NEAR(n.X, expected[r].X, 1e-4);
    EXPECT_NEAR(n.Y, expected[r].Y, 1e-4);
    EXPECT_NEAR(n.Z, expected[r].Z, 1e-4);
    EXPECT_NEAR(std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z), 1, 1e-6);
  }
}

// Counts for each outline edge how many of the region's triangles contain both its ends. An inner
// edge would have two holders, an outline edge has one.
TEST(FaceRegionsTest, BoundariesAreEdgesHeldByOneTriangleOfTheRegion) {
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    SCOPED_TRACE(r);
    const auto& edges = FaceRegions::Boundaries()[r];
    // Also guards the front() call after the loop, which is undefined on an empty vector.
    ASSERT_FALSE(edges.empty());
    std::set<std::pair<int, int>> keys;
    for (const auto& edge : edges) {
      // Low before High gives an edge one key whichever way a triangle runs along it, so the set
      // finds repeats. Triangle 30 runs from 333 to 297, yet its edge is stored as 297, 333.
      EXPECT_LT(edge.Low, edge.High);
      EXPECT_TRUE(keys.insert({edge.Low, edge.High}).second);
      EXPECT_EQ(FaceRegions::RegionOf(edge.Triangle), static_cast<FaceRegion>(r));
      int holders = 0;
      for (int n : FaceRegions::Triangles()[r]) {
        const Triangle& t = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(n)];
        const std::set<int> corners(t.begin(), t.end());
        if (corners.count(edge.Low) && corners.count(edge.High)) ++holders;
      }
      EXPECT_EQ(holders, 1);
    }
  }
  // Triangle 30 (299, 333, 297) shares 299-333 with triangle 380; 333-297 is on the outline.
  EXPECT_EQ(FaceRegions::Boundaries()[0].front(), (FaceRegions::Edge{297, 333, 30}));
}

// Vertex 1 has X = 0, so with no turn it stays on the centre column at any distance.
TEST(MeshCameraTest, NoseTipProjectsThroughTheCentreLine) {
  for (float distance : {35.0f, 60.0f, 100.0f}) {
    const MeshCamera camera{0, 0, distance, 600, 320, 240};
    const auto points = CanonicalFaceMesh::Project(camera);
    ASSERT_EQ(points.size(), 468u);
    EXPECT_FLOAT_EQ(points[1].X, 320);
    // Depth is distance minus Z, and Y is subtracted because image y grows downwards. At distance
    // 35 the depth is 27.524 and the point lands at about 264.56, below the centre at 240.
    EXPECT_FLOAT_EQ(points[1].Y, 240 - 600 * (-1.126865f) / (distance - 7.475604f));
    EXPECT_FLOAT_EQ(points[1].Z, distance - 7.475604f);
  }
}

// Each camera turns about one axis only, so a wrong sign can be traced to that axis. The tolerance
// is there because the cosine of 90 degrees does not come out as exactly 0 in floating point.
TEST(MeshCameraTest, YawTurnsAboutTheVerticalAxisThenPitch) {
  const MeshCamera yaw90{90, 0, 60, 600, 0, 0};
  const Point3f x = yaw90.Rotate(1, 0, 0);
  EXPECT_NEAR(x.X, 0, 1e-6);
  // A positive yaw carries +X to -Z, away from the camera, since depth grows as Z falls.
  EXPECT_NEAR(x.Z, -1, 1e-6);
  const MeshCamera pitch90{0, 90, 60, 600, 0, 0};
  const Point3f z = pitch90.Rotate(0, 0, 1);
  // A positive pitch carries +Z to +Y, so the front of the face tips upwards.
  EXPECT_NEAR(z.Y, 1, 1e-6);
  EXPECT_NEAR(z.Z, 0, 1e-6);
}

TEST(FaceRegionsTest, TriangleContainsEdgesButNotSlivers) {
  struct Case {
    Point2f p, a, b, c;
    bool inside;
  };
  // The sliver heights are powers of two, exact in float: a base of 1 gives doubled areas of
  // 0.0009765625 and 0.001953125, either side of the 0.001 limit. The tested point lies inside
  // both triangles, so only the limit decides.
  const Case cases[] = {
      {{1, 1}, {0, 0}, {4, 0}, {0, 4}, true},                         // inside
      {{2, 0}, {0, 0}, {4, 0}, {0, 4}, true},                         // on an edge
      {{0, 0}, {0, 0}, {4, 0}, {0, 4}, true},                         // on a corner
      {{1, 1}, {0, 0}, {0, 4}, {4, 0}, true},                         // either winding
      {{3, 3}, {0, 0}, {4, 0}, {0, 4}, false},                        // outside
      {{0.25f, 0.0001f}, {0, 0}, {1, 0}, {0, 0.0009765625f}, false},  // doubled area below 0.001
      {{0.25f, 0.0001f}, {0, 0}, {1, 0}, {0, 0.001953125f}, true},
      {{0.5f, 0}, {0, 0}, {1, 0}, {2, 0}, false},  // zero area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaceRegions::TriangleContains(c.p, c.a, c.b, c.c), c.inside) << c.p.X << "," << c.p.Y;
  }
}

}  // namespace
}  // namespace lumora::looks
