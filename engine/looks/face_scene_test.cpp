/*
 * Checks built scenes against separately worked arithmetic and against their own geometry. Except
 * for the last test, which reads fixed data only, each test fills a FaceSceneInput, has the Build
 * helper make a scene in a fixed ink and accent, and then reads the item list, the projected
 * vertices or the hit tests. Reference repeats the camera and the facing rule in doubles, so a
 * slip in the scene's own arithmetic does not carry over into the expected values. Plain numbers
 * used as region indexes are FaceRegion values: 0 is the forehead, 1 the left cheek, 3 the nose
 * and 4 the chin.
 */
#include "engine/looks/face_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "engine/looks/face_orbit.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

using util::Color;

// Colours are written alpha first. Ink and accent differ, so a line's colour alone tells a hovered
// outline from a selected one.
constexpr Color kInk{255, 20, 20, 20};
constexpr Color kAccent{255, 0, 120, 255};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Interactive is an empty list by default, so tests that need regions to respond start from here.
// Colours, lights, hover and selection stay unset.
FaceSceneInput AllInteractive() {
  FaceSceneInput input;
  input.Interactive.assign(kRegionCount, true);
  return input;
}

// The zeros for disc and spacing make the scene use its own defaults of 34 and 30, and the zero
// angles give the front view.
std::shared_ptr<const FaceScene> Build(const FaceSceneInput& input, bool points = false,
                                       float width = 500, float height = 360, float yaw = 0,
                                       float pitch = 0, float disc = 0, float spacing = 0) {
  return FaceScene::Build(input, kInk, kAccent, points, width, height, yaw, pitch, disc, spacing);
}

// Keeps the paint order of the scene, which the depth and outline checks depend on.
std::vector<FaceItem> OfKind(const FaceScene& scene, FaceItemKind kind) {
  std::vector<FaceItem> items;
  for (const auto& item : scene.Items()) {
    if (item.Kind == kind) items.push_back(item);
  }
  return items;
}

// The view as the test works it out on its own, in double precision.
struct Reference {
  // Angles are in degrees, focal is in pixels, and cx, cy is the middle of the view.
  double yaw, pitch, focal, cx, cy;

  std::array<double, 3> Turn(double x, double y, double z) const {
    // Yaw about the vertical axis comes first, then pitch about the horizontal one; swapping them
    // gives another view when both are non-zero. A point at (0, 0, 1) goes to (1, 0, 0) at yaw 90,
    // and to (0, 1, 0) at pitch 90.
    const double a = yaw * std::numbers::pi / 180, b = pitch * std::numbers::pi / 180;
    const double x1 = x * std::cos(a) + z * std::sin(a);
    const double z1 = -x * std::sin(a) + z * std::cos(a);
    return {x1, y * std::cos(b) + z1 * std::sin(b), -y * std::sin(b) + z1 * std::cos(b)};
  }
  std::array<double, 3> Project(const Point3f& v) const {
    const auto r = Turn(v.X, v.Y, v.Z);
    // The eye sits 60 units out on the z axis, so a larger depth is farther away. With focal 540
    // and cx 250, a turned point at x 10, z 0 lands at 250 + 540 * 10 / 60 = 340. Screen y grows
    // downwards, hence the minus on that axis.
    const double depth = 60 - r[2];
    return {cx + focal * r[0] / depth, cy - focal * r[1] / depth, depth};
  }
  // Positive when the triangle faces the viewer.
  double Facing(int t) const {
    const Triangle& tri = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(t)];
    const auto& v = CanonicalFaceMesh::Vertices();
    const Point3f &a = v[tri[0]], &b = v[tri[1]], &c = v[tri[2]];
    const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
    const double vx = c.X - a.X, vy = c.Y - a.Y, vz = c.Z - a.Z;
    // The cross product follows the corner order of the triangle, so the mesh's winding decides
    // which side counts as its front.
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    const auto n = Turn(nx / l, ny / l, nz / l);
    const auto m = Turn((a.X + b.X + c.X) / 3, (a.Y + b.Y + c.Y) / 3, (a.Z + b.Z + c.Z) / 3);
    // Dots the unit normal with the vector from the triangle's centre to the eye at (0, 0, 60).
    // The sign of the normal's z would not do: under perspective a triangle near the edge of the
    // view can tilt slightly forward and still show its back. As the normal has length 1, the
    // result is the eye's distance from the triangle's plane in mesh units.
    return n[0] * -m[0] + n[1] * -m[1] + n[2] * (60 - m[2]);
  }
  // The mean depth of the three corners, the key by which triangles are expected to be sorted.
  double Depth(int t) const {
    const Triangle& tri = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(t)];
    const auto& v = CanonicalFaceMesh::Vertices();
    return (Project(v[tri[0]])[2] + Project(v[tri[1]])[2] + Project(v[tri[2]])[2]) / 3;
  }
};

TEST(FaceSceneTest, MatchesAProjectionWorkedOutApart) {
  struct Case {
    float width, height, yaw, pitch;
  };
  // A front view, a view turned on both axes, and one in portrait shape turned the other way, so
  // the shorter side is the height in two cases and the width in one.
  const Case cases[] = {{500, 360, 0, 0}, {500, 360, 35, -12}, {300, 420, -50, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yaw << ", " << c.pitch);
    FaceSceneInput input = AllInteractive();
    input.Lights = {{"a", "A", LightDirection{0.6, 0.2, 0.77}, true, Color{255, 255, 0, 0}, {}},
                    {"b", "B", LightDirection{-0.6, 0.5, 0.6}, true, Color{255, 0, 255, 0}, {}}};
    const auto scene = Build(input, false, c.width, c.height, c.yaw, c.pitch);
    // The focal length is one and a half times the shorter side: 540 for 500 by 360, and 450 for
    // 300 by 420.
    const Reference ref{c.yaw, c.pitch, 1.5 * std::min(c.width, c.height), c.width / 2.0,
                        c.height / 2.0};
    const auto triangles = OfKind(*scene, FaceItemKind::Triangle);
    std::set<int> drawn;
    // Starting at infinity lets the first triangle pass whatever its depth.
    double last_depth = std::numeric_limits<double>::infinity();
    for (const FaceItem& item : triangles) {
      drawn.insert(item.Index);
      const Triangle& tri = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(item.Index)];
      const Point2f corners[] = {item.A, item.B, item.C};
      for (int k = 0; k < 3; ++k) {
        const auto p = ref.Project(CanonicalFaceMesh::Vertex(tri[static_cast<std::size_t>(k)]));
        EXPECT_NEAR(corners[k].X, p[0], 1e-2);
        EXPECT_NEAR(corners[k].Y, p[1], 1e-2);
      }
      const double depth = ref.Depth(item.Index);
      // Depth may only fall from one triangle to the next, which is back to front. The small slack
      // allows for near-equal depths that float and double put in a different order.
      EXPECT_LE(depth, last_depth + 1e-3) << "triangle " << item.Index << " out of order";
      last_depth = depth;
    }
    for (int t = 0; t < 898; ++t) {
      const double facing = ref.Facing(t);
      if (std::abs(facing) < 1e-3) continue;  // on the rim: either answer is fair
      // Checks both directions at once: a triangle facing the viewer must be drawn, and one facing
      // away must not be.
      EXPECT_EQ(drawn.count(t) == 1, facing > 0) << "triangle " << t;
    }
    // Discs: 14 units from the face centre along the light's direction.
    const auto discs = OfKind(*scene, FaceItemKind::Disc);
    ASSERT_EQ(discs.size(), 2u);
    for (const FaceItem& disc : discs) {
      // Index is the light's place in input.Lights, so the check holds whichever of the two discs
      // is painted first.
      const LightDirection& d = *input.Lights[static_cast<std::size_t>(disc.Index)].Direction;
      const Point3f centre = FaceScene::FaceCentre();
      const auto p = ref.Project({centre.X + 14 * static_cast<float>(d.X),
                                  centre.Y + 14 * static_cast<float>(d.Y),
                                  centre.Z + 14 * static_cast<float>(d.Z)});
      EXPECT_NEAR(disc.A.X, p[0], 1e-2);
      EXPECT_NEAR(disc.A.Y, p[1], 1e-2);
      EXPECT_FALSE(disc.Marked);
    }
  }
}

TEST(FaceSceneTest, HiddenTrianglesAreNeitherDrawnNorHitNorOutlined) {
  FaceSceneInput input = AllInteractive();
  input.Hovered = FaceRegion::LeftCheek;
  const auto front = Build(input);
  // Only the yaw differs from the front view, so a change in triangles or outline edges comes from
  // turning alone.
  const auto turned = Build(input, false, 500, 360, 80, 0);
  std::set<int> drawn;
  for (const auto& item : OfKind(*turned, FaceItemKind::Triangle)) drawn.insert(item.Index);
  int hidden_cheek = 0;
  for (int t : FaceRegions::Triangles()[1]) {
    if (drawn.count(t)) continue;
    ++hidden_cheek;
    // Where the front view drew the triangle, the turned view answers something else or none.
    const Triangle& tri = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(t)];
    // Projected holds every vertex, including those of hidden triangles, so a triangle that was
    // not drawn still has a centre on the screen at which to ask.
    const auto& p = turned->Projected();
    const float x = (p[tri[0]].X + p[tri[1]].X + p[tri[2]].X) / 3;
    const float y = (p[tri[0]].Y + p[tri[1]].Y + p[tri[2]].Y) / 3;
    const auto region = turned->RegionAt(x, y);
    if (region == FaceRegion::LeftCheek) {
      // Only because another, visible cheek triangle lies in front there.
      bool covered = false;
      for (int v : drawn) {
        if (FaceRegions::RegionOf(v) != FaceRegion::LeftCheek) continue;
        const Triangle& o = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(v)];
        covered = covered ||
                  FaceRegions::TriangleContains({x, y}, {p[o[0]].X, p[o[0]].Y},
                                                {p[o[1]].X, p[o[1]].Y}, {p[o[2]].X, p[o[2]].Y});
      }
      EXPECT_TRUE(covered) << t;
    }
  }
  // The subject's left cheek turns away at yaw 80.
  ASSERT_GT(hidden_cheek, 0);
  std::size_t visible_edges = 0;
  // Each boundary edge names the triangle it belongs to and is expected only while that triangle
  // is drawn. The input has no lights and no selected region, so the hovered outline accounts for
  // every line item.
  for (const auto& edge : FaceRegions::Boundaries()[1]) visible_edges += drawn.count(edge.Triangle);
  EXPECT_EQ(OfKind(*turned, FaceItemKind::Line).size(), visible_edges);
  EXPECT_GT(OfKind(*front, FaceItemKind::Line).size(), visible_edges);
}

// The colour a front-view triangle of a region gets for a region colour and highlight.
Color PaintedColour(const FaceScene& scene, int triangle) {
  for (const auto& item : scene.Items()) {
    if (item.Kind == FaceItemKind::Triangle && item.Index == triangle) return item.Colour;
  }
  // Records the failure without ending the test, so the remaining cases of the caller's table
  // still run.
  ADD_FAILURE() << "triangle " << triangle << " not drawn";
  return {};
}

TEST(FaceSceneTest, RegionColoursShadeAndHighlightsBlendTowardsTheAccent) {
  // Any forehead triangle would do; it belongs to region 0, the entry that the cases fill in.
  const int forehead = FaceRegions::Triangles()[0].front();
  const Point3f n = CanonicalFaceMesh::TriangleNormals()[static_cast<std::size_t>(forehead)];
  const Point3f key = FaceScene::KeyLight();
  // The shade runs from 0.45 for a triangle turned away from the key light to 1 for one facing it
  // squarely. A dot product of 0.6 gives 0.6 * 0.55 + 0.45 = 0.78.
  const double shade = std::max(n.X * key.X + n.Y * key.Y + n.Z * key.Z, 0.0f) * 0.55 + 0.45;
  const util::LinearRgb red{0.5, 0.1, 0.1};
  // Shading multiplies the linear colour before the conversion to sRGB; doing it afterwards would
  // give different bytes.
  const Color shaded_red = util::LightingColour::ToSrgb(red * shade);
  const Color shaded_grey = util::LightingColour::ToSrgb(FaceScene::NeutralColour() * shade);
  struct Case {
    const char* name;
    std::optional<util::LinearRgb> colour;
    std::vector<double> highlights;
    Color expected;
  };
  // One channel that is not a number discards the whole region colour. Highlights are held to 0 to
  // 1 and scaled by 0.55, so 3 blends like 1, and 0.5 blends by 0.275; not a number counts as 0.
  const Case cases[] = {
      {"no colour", std::nullopt, {}, shaded_grey},
      {"colour not a number", util::LinearRgb{kNaN, 0.1, 0.1}, {}, shaded_grey},
      {"red", red, {}, shaded_red},
      {"highlight 0", red, {0}, shaded_red},
      {"highlight below 0", red, {-2}, shaded_red},
      {"highlight not a number", red, {kNaN}, shaded_red},
      {"highlight 1", red, {1}, FaceScene::Blend(shaded_red, kAccent, 0.55f)},
      {"highlight 3", red, {3}, FaceScene::Blend(shaded_red, kAccent, 0.55f)},
      {"highlight 0.5", red, {0.5}, FaceScene::Blend(shaded_red, kAccent, 0.275f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceSceneInput input;
    input.RegionColours[0] = c.colour;
    input.Highlights = c.highlights;
    EXPECT_EQ(PaintedColour(*Build(input), forehead), c.expected);
  }
  // Red is 100 + 100 * 0.55 = 155, green is 255 * 0.55 = 140.25 cut to 140, and blue is 200 - 200
  // * 0.55 = 90.
  EXPECT_EQ(FaceScene::Blend({255, 100, 0, 200}, {255, 200, 255, 0}, 0.55f),
            (Color{255, 155, 140, 90}));
}

TEST(FaceSceneTest, DiscsLinesAndMarkedDiscsInPaintOrder) {
  FaceSceneInput input;
  input.HoveredLightId = "front";
  input.Lights = {
      {"front", "Front", LightDirection{0, 0, 1}, true, Color{255, 1, 2, 3}, FaceRegion::Nose},
      {"loose-1", "Loose", std::nullopt, true, Color{255, 4, 5, 6}, {}},
      {"none", "None", std::nullopt, false, Color{255, 7, 8, 9}, {}},
      {"loose-2", "Loose", LightDirection{kNaN, 0, 1}, true, Color{255, 4, 5, 6}, {}},
  };
  const auto scene = Build(input);
  const auto& items = scene->Items();
  // The front disc comes after every triangle behind it, right after its line to the nose.
  std::size_t disc_at = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].Kind == FaceItemKind::Disc && items[i].Index == 0) disc_at = i;
  }
  ASSERT_LT(disc_at, items.size());
  // Together with the check above, this makes disc_at - 1 a valid index; at 0 the unsigned
  // subtraction would wrap round.
  ASSERT_GT(disc_at, 0u);
  const FaceItem& line = items[disc_at - 1];
  EXPECT_EQ(line.Kind, FaceItemKind::Line);
  // The line uses the ink at alpha 90. It starts at the disc's centre and ends at the projected
  // centre of the light's primary region.
  EXPECT_EQ(line.Colour, (Color{90, kInk.R, kInk.G, kInk.B}));
  EXPECT_EQ(line.Width, 1);
  EXPECT_EQ(line.A, items[disc_at].A);
  const Point3f nose = FaceScene::RegionCentres()[3];
  const Point3f nose_at = scene->Camera().Project(nose.X, nose.Y, nose.Z);
  EXPECT_EQ(line.B, (Point2f{nose_at.X, nose_at.Y}));
  // The hovered light's disc is 2.5 wide, against 1 for the discs that are not hovered.
  EXPECT_EQ(items[disc_at].Width, 2.5f);
  const auto& projected = scene->Projected();
  const Point3f centre = FaceScene::FaceCentre();
  // The direction (0, 0, 1) puts the disc 14 units straight in front of the face centre, so only z
  // changes. Whatever was painted before the disc must be at least this far from the eye.
  const float disc_depth = scene->Camera().Project(centre.X, centre.Y, centre.Z + 14).Z;
  for (std::size_t i = 0; i < disc_at; ++i) {
    if (items[i].Kind != FaceItemKind::Triangle) continue;
    const Triangle& t = CanonicalFaceMesh::Triangles()[static_cast<std::size_t>(items[i].Index)];
    EXPECT_GE((projected[t[0]].Z + projected[t[1]].Z + projected[t[2]].Z) / 3, disc_depth);
  }
  // Undirected lights that reach the face (a direction not a number counts as none): marked,
  // last, in a column.
  ASSERT_GE(items.size(), 2u);
  const FaceItem& first = items[items.size() - 2];
  const FaceItem& second = items.back();
  EXPECT_EQ(first.Kind, FaceItemKind::Disc);
  EXPECT_TRUE(first.Marked);
  EXPECT_EQ(first.Index, 1);
  EXPECT_EQ(first.A, (Point2f{21, 21}));
  EXPECT_EQ(first.Width, 1);
  // Index keeps the light's place in the input: the light at 2 has no disc, and the next one is
  // still 3, not 2.
  EXPECT_EQ(second.Index, 3);
  // The column runs downwards in input order, here from y 21 to y 47, a step of 26.
  EXPECT_EQ(second.A, (Point2f{21, 47}));
  EXPECT_EQ(OfKind(*scene, FaceItemKind::Disc).size(), 3u);  // "none" gets no disc
}

TEST(FaceSceneTest, LightAtFindsDiscsWithinElevenLastAddedFirst) {
  FaceSceneInput input;
  input.Lights = {{"a", "A", std::nullopt, true, {}, {}}, {"b", "B", std::nullopt, true, {}, {}}};
  const auto scene = Build(input);
  struct Case {
    float x, y;
    std::optional<std::string> light;
  };
  // The discs sit at (21, 21) and (21, 47). A distance of exactly 11 still hits and 11.5 misses,
  // while y 34 lies 13 from both centres and finds nothing.
  const Case cases[] = {
      {21, 21 - 11, "a"}, {21 - 11.5f, 21, std::nullopt}, {21, 34, std::nullopt},
      {21, 47 + 11, "b"}, {21, 47 + 11.5f, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(scene->LightAt(c.x, c.y), c.light) << c.x << "," << c.y;
  // Two discs on one spot: the one added last answers.
  FaceSceneInput same;
  same.Lights = {{"first", "", LightDirection{0.3, 0.2, 0.9}, true, {}, {}},
                 {"second", "", LightDirection{0.3, 0.2, 0.9}, true, {}, {}}};
  const auto stacked = Build(same);
  // Both discs share one centre, so it does not matter which of them is taken.
  const FaceItem disc = OfKind(*stacked, FaceItemKind::Disc).at(0);
  EXPECT_EQ(stacked->LightAt(disc.A.X, disc.A.Y), "second");
}

TEST(FaceSceneTest, OutlinesOfHoveredThenSelected) {
  FaceSceneInput input = AllInteractive();
  input.Hovered = FaceRegion::Chin;
  input.Selected = FaceRegion::Chin;
  const auto scene = Build(input);
  const auto lines = OfKind(*scene, FaceItemKind::Line);
  const std::size_t edges = FaceRegions::Boundaries()[4].size();
  // The same region is hovered and selected, and both outlines are drawn in full. From the front
  // every chin boundary triangle is visible, so no edge is missing.
  ASSERT_EQ(lines.size(), 2 * edges);
  for (std::size_t i = 0; i < edges; ++i) {
    EXPECT_EQ(lines[i].Colour, kInk);
    EXPECT_EQ(lines[i].Width, 1.5f);
    // The wider accent lines follow the ink lines, so on a shared edge the selection is what
    // shows.
    EXPECT_EQ(lines[edges + i].Colour, kAccent);
    EXPECT_EQ(lines[edges + i].Width, 3);
  }
  // With no lights there are no discs, so the last item is an edge of the selected outline.
  EXPECT_EQ(scene->Items().back().Width, 3);
}

TEST(FaceSceneTest, PointsModeAddsAdjustmentPointsAndMovesDiscsOffThem) {
  FaceSceneInput input = AllInteractive();
  // Region 2 is the one that must end up without an adjustment point.
  input.Interactive[2] = false;
  input.Hovered = FaceRegion::Nose;
  input.Selected = FaceRegion::Forehead;
  input.RegionColours[0] = util::LinearRgb{0.6, 0.1, 0.1};
  const auto plain = Build(input);
  // A light right in front of the nose: its disc would sit on the nose's adjustment point.
  input.Lights = {{"front", "Front", LightDirection{0, -0.15, 1}, true, {}, {}}};
  const auto scene = Build(input, true);
  // A hovered and a selected region are both set, yet points mode draws no outline for either.
  EXPECT_TRUE(OfKind(*scene, FaceItemKind::Line).empty());
  const auto points = OfKind(*scene, FaceItemKind::AdjustmentPoint);
  std::set<int> regions;
  for (const auto& p : points) {
    regions.insert(p.Index);
    // Each point must lie on a visible part of its own region, or a press on it would land
    // elsewhere.
    EXPECT_EQ(scene->RegionAt(p.A.X, p.A.Y), static_cast<FaceRegion>(p.Index));
    EXPECT_EQ(p.Colour, (Color{0, 0, 0, 0}));
    EXPECT_GT(p.Width, 0);
  }
  EXPECT_EQ(regions.count(2), 0u);
  EXPECT_EQ(regions.count(3), 1u);
  // Samples 20 by 15 spots across the view; in points mode none of them may answer with an
  // interactive region, although four regions are interactive.
  for (float x = 0; x < 500; x += 25) {
    for (float y = 0; y < 360; y += 25) EXPECT_FALSE(scene->InteractiveRegionAt(x, y));
  }
  const FaceItem disc = OfKind(*scene, FaceItemKind::Disc).at(0);
  for (const auto& p : points) {
    EXPECT_FALSE(LightDiscLayout::Overlaps(disc.A.X, disc.A.Y, p.A.X, p.A.Y, 36)) << p.Index;
  }
  // Outside points mode the forehead's triangles show its colour alone; in points mode colours
  // mix across region borders, so some non-forehead triangles pick up red.
  int reddish = 0;
  for (const auto& item : OfKind(*scene, FaceItemKind::Triangle)) {
    // Only the forehead has a colour, a red one, so a clear lead of red over green elsewhere must
    // have been mixed in from it. The margin of 8 keeps near-equal channels from counting.
    if (FaceRegions::RegionOf(item.Index) != FaceRegion::Forehead &&
        item.Colour.R > item.Colour.G + 8) {
      ++reddish;
    }
  }
  EXPECT_GT(reddish, 0);
  EXPECT_TRUE(OfKind(*plain, FaceItemKind::AdjustmentPoint).empty());
}

TEST(FaceSceneTest, RegionWeightsSumToOne) {
  // Steps of 37 sample 25 triangles spread over the mesh, from 0 to 888.
  for (int t = 0; t < 898; t += 37) {
    const auto& w = FaceScene::RegionWeights(t);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3] + w[4], 1, 1e-5);
  }
  const Point3f key = FaceScene::KeyLight();
  // The key light is (-0.4, 0.5, 1) divided by its length, the square root of 1.41, so dot
  // products with unit normals stay within -1 to 1.
  EXPECT_NEAR(key.X, -0.3368608, 1e-6);
  EXPECT_NEAR(key.Y, 0.4210760, 1e-6);
  EXPECT_NEAR(key.Z, 0.8421519, 1e-6);
}

}  // namespace
}  // namespace lumora::looks
