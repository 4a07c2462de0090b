/*
 * Exercises turning, hovering and clicking on a face view, and the placing of light discs round
 * the face. The fixture builds one 400 by 300 scene with a single light and hands it to the orbit
 * through a supplier. Posted actions run at once on a recording page, so a test can read the log
 * straight after a call. A Move without a Press counts as hovering, and between Press and Release
 * it can turn the view. The layout tests pass plain numbers to static functions and compare with
 * hand-worked positions.
 */
#include "engine/looks/face_orbit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace lumora::looks {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Records what the orbit posts, in order, as text.
class RecordingPage final : public IFaceViewTarget {
 public:
  void SetHovered(std::optional<std::string> light, std::optional<FaceRegion> region) override {
    log.push_back("hover " + light.value_or("-") + " " + (region ? ToString(*region) : "-"));
  }
  void SelectRegion(std::optional<FaceRegion> region) override {
    log.push_back("select " + (region ? ToString(*region) : std::string("-")));
  }
  std::vector<std::string> log;
};

class FaceOrbitTest : public ::testing::Test {
 protected:
  FaceOrbitTest() {
    FaceSceneInput input;
    // Index 2 is the one region switched off; its centre becomes right_cheek_ below, the spot for
    // the "region not interactive" case.
    input.Interactive = {true, true, false, true, true};
    input.Lights = {{"disc", "Disc", std::nullopt, true, {}, {}}};
    scene_ = FaceScene::Build(input, {}, {}, false, 400, 300, 0, 0, 0, 0);
    const Point3f forehead = FaceScene::RegionCentres()[0];
    // Going through the scene's own camera gives canvas points, so no test needs fixed pixel
    // positions for the face.
    const Point3f at = scene_->Camera().Project(forehead.X, forehead.Y, forehead.Z);
    forehead_ = {at.X, at.Y};
    const Point3f cheek = FaceScene::RegionCentres()[2];
    const Point3f cheek_at = scene_->Camera().Project(cheek.X, cheek.Y, cheek.Z);
    right_cheek_ = {cheek_at.X, cheek_at.Y};
  }
  FaceOrbit::PostAction Post() {
    return [this](FaceOrbit::Action action) { action(page_); };
  }
  FaceOrbit::SceneSupplier Supplier() {
    return [this] { return scene_; };
  }

  RecordingPage page_;
  std::shared_ptr<const FaceScene> scene_;
  Point2f forehead_{};
  Point2f right_cheek_{};
};

// Three pixels of travel still make a click and five make a turn, so the limit lies between them.
// The log shows that a turn selects nothing and that neither case posts a hover.
TEST_F(FaceOrbitTest, ShortPressIsAClickLongerOneATurn) {
  ASSERT_EQ(scene_->RegionAt(forehead_.X, forehead_.Y), FaceRegion::Forehead);
  struct Case {
    float move;
    std::vector<std::string> posted;
    bool turned;
  };
  const Case cases[] = {{3, {"select Forehead"}, false}, {5, {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    page_.log.clear();
    FaceOrbit orbit(Post());
    orbit.Press(forehead_.X, forehead_.Y);
    EXPECT_EQ(orbit.Move(Supplier(), forehead_.X + c.move, forehead_.Y),
              c.turned ? FaceOrbit::kTurned : FaceOrbit::kNothing);
    orbit.Release(Supplier(), forehead_.X + c.move, forehead_.Y);
    EXPECT_EQ(page_.log, c.posted);
    EXPECT_EQ(orbit.Yaw() != 0, c.turned);
  }
}

// The cases pin 0.4 degrees per pixel and the stops: 100 px right gives yaw 40, 300 px would give
// 120 but stops at 90, and 200 px up would give pitch 80 but stops at 60.
TEST_F(FaceOrbitTest, DragsTurnWithinTheLimits) {
  struct Case {
    float dx, dy;
    float yaw, pitch;
  };
  const Case cases[] = {
      {100, 0, 40, 0}, {300, 0, 90, 0}, {-500, 0, -90, 0}, {0, -200, 0, 60}, {0, 100, 0, -40}};
  for (const Case& c : cases) {
    FaceOrbit orbit(Post());
    orbit.Press(10, 10);
    EXPECT_EQ(orbit.Move(Supplier(), 10 + c.dx, 10 + c.dy), FaceOrbit::kTurned);
    EXPECT_FLOAT_EQ(orbit.Yaw(), c.yaw) << c.dx << "," << c.dy;
    EXPECT_FLOAT_EQ(orbit.Pitch(), c.pitch) << c.dx << "," << c.dy;
    orbit.Release(Supplier(), 10 + c.dx, 10 + c.dy);
  }
  EXPECT_TRUE(page_.log.empty());
}

TEST_F(FaceOrbitTest, KeysStepAndHomeResets) {
  FaceOrbit orbit(Post());
  struct Case {
    int key;
    bool handled;
    float yaw, pitch;
  };
  // The cases share one orbit and build on each other: key 1 twice gives yaw 20, and key 0 later
  // takes it back to 10. Keys 7 and -1 are refused and leave the angles alone.
  const Case cases[] = {{1, true, 10, 0}, {1, true, 20, 0},  {2, true, 20, 10},  {3, true, 20, 0},
                        {0, true, 10, 0}, {7, false, 10, 0}, {-1, false, 10, 0}, {4, true, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(orbit.KeyDown(c.key), c.handled) << c.key;
    EXPECT_FLOAT_EQ(orbit.Yaw(), c.yaw) << c.key;
    EXPECT_FLOAT_EQ(orbit.Pitch(), c.pitch) << c.key;
  }
  // Twelve steps of 10 degrees would reach -120, so the keys must stop at a limit too.
  for (int i = 0; i < 12; ++i) orbit.KeyDown(3);
  EXPECT_FLOAT_EQ(orbit.Pitch(), -60);
}

TEST_F(FaceOrbitTest, HoverAndExit) {
  FaceOrbit orbit(Post());
  struct Case {
    const char* name;
    Point2f at;
    int answer;
    std::string posted;
  };
  // This orbit has no light handler, which is why the disc answers kNothing although its hover is
  // posted. A region is clickable without a handler.
  const Case cases[] = {
      {"disc", {21, 21}, FaceOrbit::kNothing, "hover disc -"},
      {"interactive region", forehead_, FaceOrbit::kClickable, "hover - Forehead"},
      {"region not interactive", right_cheek_, FaceOrbit::kNothing, "hover - -"},
      {"nothing", {2, 290}, FaceOrbit::kNothing, "hover - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_.log.clear();
    EXPECT_EQ(orbit.Move(Supplier(), c.at.X, c.at.Y), c.answer);
    EXPECT_EQ(page_.log, std::vector<std::string>{c.posted});
  }
  page_.log.clear();
  orbit.Exit();
  EXPECT_EQ(page_.log, std::vector<std::string>{"hover - -"});
  // Leaving during a drag keeps it going and the hover as it was.
  page_.log.clear();
  // From the press at x 100 to the last move at 200 is 100 px, or yaw 40, so the Exit in between
  // neither ends nor restarts the drag.
  orbit.Press(100, 100);
  orbit.Move(Supplier(), 150, 100);
  orbit.Exit();
  EXPECT_EQ(orbit.Move(Supplier(), 200, 100), FaceOrbit::kTurned);
  EXPECT_FLOAT_EQ(orbit.Yaw(), 40);
  EXPECT_TRUE(page_.log.empty());
}

// With a light handler the disc becomes clickable, and its click goes to that handler without
// posting a selection. A region click does both, and a click on bare canvas posts an empty
// selection and calls neither handler.
TEST_F(FaceOrbitTest, HandlersForChosenLightsAndRegions) {
  std::vector<std::string> chosen;
  FaceOrbit orbit(
      Post(), [&](const std::string& id) { chosen.push_back("light " + id); },
      [&](FaceRegion r) { chosen.push_back("region " + ToString(r)); });
  EXPECT_EQ(orbit.Move(Supplier(), 21, 21), FaceOrbit::kClickable);
  orbit.Press(21, 21);
  orbit.Release(Supplier(), 21, 21);
  orbit.Press(forehead_.X, forehead_.Y);
  orbit.Release(Supplier(), forehead_.X, forehead_.Y);
  orbit.Press(2, 290);
  orbit.Release(Supplier(), 2, 290);
  EXPECT_EQ(chosen, (std::vector<std::string>{"light disc", "region Forehead"}));
  EXPECT_EQ(page_.log, (std::vector<std::string>{"hover disc -", "select Forehead", "select -"}));
}

// A Press with a bad coordinate starts no drag. Step has to drop the whole call, or the valid
// pitch of 1 would get through while the yaw is refused. The one logged line comes from the hover
// at (50, 50).
TEST_F(FaceOrbitTest, InputThatIsNotANumberChangesNothing) {
  FaceOrbit orbit(Post());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  orbit.Press(nan, 10);
  EXPECT_EQ(orbit.Move(Supplier(), 50, 50), FaceOrbit::kNothing);  // a hover, not a drag
  orbit.Press(10, 10);
  EXPECT_EQ(orbit.Move(Supplier(), nan, nan), FaceOrbit::kNothing);
  orbit.Step(nan, 1);
  EXPECT_EQ(orbit.Yaw(), 0);
  EXPECT_EQ(orbit.Pitch(), 0);
  orbit.Release(Supplier(), nan, 10);
  EXPECT_EQ(page_.log, std::vector<std::string>{"hover - -"});
}

// The box is centred across, (1000 - 300) / 2 = 350. Its middle sits at 0.47 of the height, 282,
// so its top is 282 - 135 = 147.
TEST(CameraPreviewGeometryTest, CentredFaceBox) {
  EXPECT_EQ(CameraPreviewGeometry::CentredFaceBox(1000, 600),
            (PreviewBox{350, 0.47f * 600 - 135, 300, 270}));
}

struct Ellipse {
  double cx, cy, rx, ry;
};
// Each radius is the larger of a fixed margin and a share of the box: a 300 by 270 box gives rx =
// max(184, 285) = 285 and ry = max(162.2, 183.6) = 183.6. The margin wins only for small boxes.
Ellipse EllipseOf(double width, double height) {
  const PreviewBox b =
      CameraPreviewGeometry::CentredFaceBox(static_cast<float>(width), static_cast<float>(height));
  return {b.X + b.Width / 2.0, b.Y + b.Height / 2.0, std::max(b.Width / 2.0 + 34, b.Width * 0.95),
          std::max(b.Height / 2.0 + 27.2, b.Height * 0.68)};
}

TEST(LightDiscLayoutTest, PlacesByDirection) {
  const double w = 800, h = 600;
  const Ellipse e = EllipseOf(w, h);
  struct Case {
    const char* name;
    std::optional<LightDirection> direction;
    double x, y;
  };
  // Canvas y grows downwards, so a light in front lands at the bottom of the ellipse and one
  // behind it at the top.
  const Case cases[] = {
      {"straight ahead", LightDirection{0, 0, 1}, e.cx, e.cy + e.ry},
      {"from the right", LightDirection{1, 0, 0}, e.cx + e.rx, e.cy},
      {"from above, behind", LightDirection{0, 1, -1}, e.cx, e.cy - e.ry},
      {"straight up counts as in front", LightDirection{0, 1, 0}, e.cx, e.cy + e.ry},
      {"no direction", std::nullopt, 25, 25},
      {"direction not a number", LightDirection{kNaN, 0, 1}, 25, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = LightDiscLayout::Place({c.direction}, w, h);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].X, c.x, 1e-3);
    EXPECT_NEAR(points[0].Y, c.y, 1e-3);
  }
  // Only lights without a direction use up a place in the column, so the directed one at index 1
  // leaves no gap: the others get y 25, 69 and 113, 44 apart.
  const auto column = LightDiscLayout::Place(
      {std::nullopt, LightDirection{1, 0, 0}, std::nullopt, std::nullopt}, w, h);
  EXPECT_EQ(column[0], (Point2f{25, 25}));
  EXPECT_EQ(column[2], (Point2f{25, 69}));
  EXPECT_EQ(column[3], (Point2f{25, 113}));
}

TEST(LightDiscLayoutTest, NeighboursOnOneSpotSpreadAlongTheEllipse) {
  const double w = 800, h = 600;
  const Ellipse e = EllipseOf(w, h);
  const auto points =
      LightDiscLayout::Place({LightDirection{1, 0, 0}, LightDirection{1, 0, 0}}, w, h);
  // An arc of 40 px divided by the mean radius gives the angle by which the second disc moves on;
  // the first keeps its spot.
  const double moved = 40 / ((e.rx + e.ry) / 2);
  EXPECT_NEAR(points[0].X, e.cx + e.rx, 1e-3);
  EXPECT_NEAR(points[1].X, e.cx + e.rx * std::cos(moved), 1e-3);
  EXPECT_NEAR(points[1].Y, e.cy + e.ry * std::sin(moved), 1e-3);
  // A narrow preview keeps every x at 21.
  for (const auto& p : LightDiscLayout::Place(
           {LightDirection{1, 0, 0}, LightDirection{-1, 0, 0}, LightDirection{0, 1, -1}}, 40,
           300)) {
    EXPECT_EQ(p.X, 21);
  }
}

TEST(LightDiscLayoutTest, OverlapsAndAngles) {
  // The test is per axis, as for squares: 35.9 both ways is about 50.8 in a straight line and
  // still overlaps, while exactly 36 on one axis does not.
  EXPECT_TRUE(LightDiscLayout::Overlaps(0, 0, 35.9f, 35.9f, 36));
  EXPECT_FALSE(LightDiscLayout::Overlaps(0, 0, 36, 0, 36));
  EXPECT_NEAR(LightDiscLayout::AngleOf(0, 0, 1), std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(LightDiscLayout::AngleOf(1, 0, 0), 0, 1e-12);
  EXPECT_NEAR(LightDiscLayout::AngleOf(0, 1, -1), -std::numbers::pi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(LightDiscLayout::Distance(0, 0, 3, 4), 5);
}

TEST(LightDiscLayoutTest, ClearFaceTargetsMovesOnlyDiscsOnTargets) {
  const Point2f target{200, 200};
  struct Case {
    const char* name;
    std::vector<Point2f> discs;
    std::vector<Point2f> targets;
    float width, height;
    bool first_moves;
  };
  const Case cases[] = {
      {"no targets", {{200, 200}}, {}, 400, 400, false},
      {"canvas below the disc size", {{20, 20}}, {{20, 20}}, 30, 400, false},
      {"35.9 away both ways", {{235.9f, 235.9f}}, {target}, 400, 400, true},
      {"36 away in x", {{236, 200}}, {target}, 400, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point2f> discs = c.discs;
    LightDiscLayout::ClearFaceTargets(discs, c.targets, c.width, c.height, 34, 30);
    EXPECT_EQ(discs[0] != c.discs[0], c.first_moves);
    for (const auto& t : c.targets) {
      if (c.first_moves)
        EXPECT_FALSE(LightDiscLayout::Overlaps(discs[0].X, discs[0].Y, t.X, t.Y, 36));
    }
  }
  // The nearest free spot: straight out of the clearance on the nearer side.
  std::vector<Point2f> one{{210, 200}};
  // Leaving to the right takes 26 px, to 236; leaving to the left would take 46, to 164.
  LightDiscLayout::ClearFaceTargets(one, std::vector<Point2f>{target}, 400, 400, 34, 30);
  EXPECT_EQ(one[0], (Point2f{236, 200}));
}

TEST(LightDiscLayoutTest, HemmedInDiscStillLeavesTheTargets) {
  // A 110-wide canvas: the disc on the target can only leave it by sitting on a neighbour.
  const std::vector<Point2f> targets{{55, 55}};
  // A clear spot needs x or y at most 19 or at least 91, just where the corner discs sit, so
  // leaving the target has to outrank keeping off other discs.
  std::vector<Point2f> discs{{55, 55}, {17, 17}, {93, 17}, {17, 93}, {93, 93}};
  LightDiscLayout::ClearFaceTargets(discs, targets, 110, 110, 34, 30);
  EXPECT_FALSE(LightDiscLayout::Overlaps(discs[0].X, discs[0].Y, 55, 55, 36));
}

}  // namespace
}  // namespace lumora::looks
