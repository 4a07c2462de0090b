/*
 * Drives the face view through its public calls, with a snapshot holder as the input source and a
 * recording page as the target. Page changes are only posted, so a test sees them after
 * ApplyPosted has run them. The cases cover the flat item format, missing input, turning by drag
 * and key, selection by click, and the difference between the outline and point forms.
 */
#include "engine/looks/face_interaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/snapshot_holder.h"

namespace lumora::looks {
namespace {

constexpr float kWidth = 400;
constexpr float kHeight = 300;
// Fills buffers before a call, so that any float still holding it was not written.
constexpr float kUntouched = -12345;

// Logs each call as text, with a dash for none, so one vector comparison checks the calls, their
// order and their number.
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

class FaceInteractionTest : public ::testing::Test {
 protected:
  FaceInteractionTest() {
    auto input = std::make_shared<FaceSceneInput>();
    input->Interactive = {true, true, false, true, true};
    // This light has no direction, unlike the one in the last test.
    input->Lights = {{"disc", "Disc", std::nullopt, true, {}, {}}};
    published.Store(input);
  }

  // Projects the region's centre with the scene's own camera, so the point follows the current
  // angles. The Build call also leaves a kept scene of this size, which the following Handle calls
  // can use.
  Point2f Forehead() {
    const auto scene = face.Build(0, 0, false, kWidth, kHeight);
    const Point3f centre = FaceScene::RegionCentres()[0];
    const Point3f at = scene->Camera().Project(centre.X, centre.Y, centre.Z);
    return {at.X, at.Y};
  }

  core::SnapshotHolder<FaceSceneInput> published;
  RecordingPage page;
  std::vector<FaceOrbit::Action> posted;
  // Declared last because its callbacks use the members above, which therefore outlive it.
  FaceInteraction face{[this] { return published.Load(); },
                       [this](FaceOrbit::Action action) { posted.push_back(std::move(action)); }};

  // Runs what was posted, as the owner thread would.
  std::vector<std::string> ApplyPosted() {
    for (auto& action : posted) action(page);
    posted.clear();
    // Empties the log while returning it, so the next call reports only newer entries.
    return std::exchange(page.log, {});
  }
};

TEST_F(FaceInteractionTest, WritesItemsOnlyWhenAllFit) {
  // A null buffer is the way to learn the count without writing.
  const std::int32_t count =
      face.WriteFace(0xFFFFFFFF, 0xFF00FF00, false, nullptr, 0, kWidth, kHeight);
  ASSERT_GT(count, 1);
  struct Case {
    std::int32_t capacity;
    bool written;
  };
  // The limits around a full buffer: no room, one item short, one float short, and an exact fit.
  const std::vector<Case> cases = {
      {0, false},
      {FaceInteraction::kFloatsPerItem * (count - 1), false},
      {FaceInteraction::kFloatsPerItem * count - 1, false},
      {FaceInteraction::kFloatsPerItem * count, true},
  };
  for (const auto& c : cases) {
    // The one float beyond the items is a guard: it must stay untouched even when everything is
    // written.
    std::vector<float> items(FaceInteraction::kFloatsPerItem * count + 1, kUntouched);
    EXPECT_EQ(
        face.WriteFace(0xFFFFFFFF, 0xFF00FF00, false, items.data(), c.capacity, kWidth, kHeight),
        count);
    EXPECT_EQ(items[0] != kUntouched, c.written) << c.capacity;
    EXPECT_EQ(items.back(), kUntouched);
    if (c.written) {
      // The same arguments give the same items, so the last record can be compared with the last
      // item. It starts at 14 * (count - 1); within it, offset 10 is the colour's alpha, 12 the
      // index and 13 the mark.
      const auto scene = face.Build(0xFFFFFFFF, 0xFF00FF00, false, kWidth, kHeight);
      const FaceItem& last = scene->Items().back();
      const float* record = &items[FaceInteraction::kFloatsPerItem * (count - 1)];
      EXPECT_EQ(record[0], static_cast<float>(static_cast<int>(last.Kind)));
      EXPECT_EQ(record[1], last.A.X);
      EXPECT_EQ(record[10], last.Colour.A);
      EXPECT_EQ(record[12], static_cast<float>(last.Index));
      EXPECT_EQ(record[13], last.Marked ? 1.0F : 0.0F);
    }
  }
  // A null buffer with room claimed is no room.
  EXPECT_EQ(face.WriteFace(0, 0, true, nullptr, 1 << 20, kWidth, kHeight),
            face.WriteFace(0, 0, true, nullptr, 0, kWidth, kHeight));
}

TEST_F(FaceInteractionTest, NothingWithoutInputOrSize) {
  EXPECT_EQ(face.WriteFace(0, 0, false, nullptr, 0, 0, kHeight), 0);
  EXPECT_EQ(face.WriteFace(0, 0, false, nullptr, 0, kWidth, -1), 0);
  // Both calls above failed on size, so no scene was kept, and after the reset the move cannot get
  // one either.
  published.Reset();
  EXPECT_EQ(face.WriteFace(0, 0, false, nullptr, 0, kWidth, kHeight), 0);
  EXPECT_EQ(face.Handle(FaceInteraction::kMove, kWidth, kHeight, 200, 150), 0);
}

TEST_F(FaceInteractionTest, DragsTurnOnlyPastTheThreshold) {
  struct Case {
    float dx;
    int result;
    float yaw;
  };
  // A drag of 3 stays under the threshold. A drag of 5 turns by 2 degrees, or 0.4 for each unit,
  // and 1000 would give 400 but stops at 90.
  const std::vector<Case> cases = {{3, 0, 0}, {5, 1, 2}, {1000, 1, 90}};
  for (const auto& c : cases) {
    // Key 4 resets the angles, so each case starts from yaw 0.
    face.Handle(FaceInteraction::kKey, kWidth, kHeight, 4, 0);
    face.Handle(FaceInteraction::kPress, kWidth, kHeight, 10, 10);
    EXPECT_EQ(face.Handle(FaceInteraction::kMove, kWidth, kHeight, 10 + c.dx, 10), c.result);
    face.Handle(FaceInteraction::kRelease, kWidth, kHeight, 10 + c.dx, 10);
    EXPECT_FLOAT_EQ(face.Yaw(), c.yaw) << c.dx;
  }
}

TEST_F(FaceInteractionTest, KeysTurnAndResetUnknownKeysDoNothing) {
  struct Case {
    float key;
    int result;
    float yaw, pitch;
  };
  // The cases share one face and run in order, so the angles carry over: yaw 10, then pitch 10 on
  // top, kept through the unknown keys until key 4 clears both. 1e30 is refused by the range test,
  // whereas -1 passes it and reaches the orbit.
  const std::vector<Case> cases = {
      {1, 1, 10, 0},   {2, 1, 10, 10},     {7, 0, 10, 10},
      {-1, 0, 10, 10}, {1e30F, 0, 10, 10}, {4, 1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(face.Handle(FaceInteraction::kKey, kWidth, kHeight, c.key, 0), c.result) << c.key;
    EXPECT_FLOAT_EQ(face.Yaw(), c.yaw);
    EXPECT_FLOAT_EQ(face.Pitch(), c.pitch);
  }
  EXPECT_EQ(face.Handle(9, kWidth, kHeight, 0, 0), 0);
}

TEST_F(FaceInteractionTest, AClickOverARegionSelectsItOnThePage) {
  const Point2f forehead = Forehead();
  // The result 2 is the hand cursor without a redraw.
  EXPECT_EQ(face.Handle(FaceInteraction::kMove, kWidth, kHeight, forehead.X, forehead.Y), 2);
  face.Handle(FaceInteraction::kPress, kWidth, kHeight, forehead.X, forehead.Y);
  face.Handle(FaceInteraction::kRelease, kWidth, kHeight, forehead.X, forehead.Y);
  EXPECT_EQ(ApplyPosted(), (std::vector<std::string>{"hover - Forehead", "select Forehead"}));
  // This point near the lower left corner lies on no region, so the click clears the selection. No
  // move is sent, so the hover is cleared only by the exit, which is why it comes second in the
  // log.
  face.Handle(FaceInteraction::kPress, kWidth, kHeight, 2, 290);
  face.Handle(FaceInteraction::kRelease, kWidth, kHeight, 2, 290);
  face.Handle(FaceInteraction::kExit, kWidth, kHeight, 0, 0);
  EXPECT_EQ(ApplyPosted(), (std::vector<std::string>{"select -", "hover - -"}));
}

// The outline form asks for no disc size: no adjustment points, and every disc where its light
// projects; the point form keeps its discs off its adjustment points.
TEST_F(FaceInteractionTest, OnlyThePointFormHasAdjustmentPointsAndMovesDiscsOffThem) {
  auto input = std::make_shared<FaceSceneInput>();
  input->Interactive = {true, true, true, true, true};
  input->Lights = {{"front", "Front", LightDirection{0, 0, 1}, true, {}, FaceRegion::Nose}};
  published.Store(input);
  const auto scene = face.Build(0, 0, false, kWidth, kHeight);
  const Point3f centre = FaceScene::FaceCentre();
  // The light's direction is along Z alone, so its disc is expected straight in front of the face
  // centre, 14 units out, before projection.
  const Point3f projected = scene->Camera().Project(centre.X, centre.Y, centre.Z + 14);
  struct Case {
    bool points;
    bool adjustment_points;
    bool disc_moved;
  };
  for (const Case c : {Case{false, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(c.points ? "point form" : "outline form");
    const std::int32_t count = face.WriteFace(0, 0, c.points, nullptr, 0, kWidth, kHeight);
    std::vector<float> items(FaceInteraction::kFloatsPerItem * count);
    ASSERT_EQ(face.WriteFace(0, 0, c.points, items.data(), static_cast<std::int32_t>(items.size()),
                             kWidth, kHeight),
              count);
    int adjustment_points = 0;
    std::optional<Point2f> disc;
    for (std::int32_t i = 0; i < count; ++i) {
      const float* item = &items[FaceInteraction::kFloatsPerItem * i];
      // Offset 0 holds the kind, and a disc's position is in the item's first point, offsets 1 and
      // 2.
      if (item[0] == static_cast<float>(FaceItemKind::AdjustmentPoint)) ++adjustment_points;
      if (item[0] == static_cast<float>(FaceItemKind::Disc)) disc = Point2f{item[1], item[2]};
    }
    EXPECT_EQ(adjustment_points > 0, c.adjustment_points) << adjustment_points;
    ASSERT_TRUE(disc);
    // The small tolerance lets float rounding pass as unmoved.
    const bool moved =
        std::abs(disc->X - projected.X) > 1e-3F || std::abs(disc->Y - projected.Y) > 1e-3F;
    EXPECT_EQ(moved, c.disc_moved) << disc->X << ", " << disc->Y;
  }
}

}  // namespace
}  // namespace lumora::looks
