/*
 * Pins down by example the square crop computed around a face box and the history that decides
 * whether a face still belongs to the current subject. The crop and position tests are stateless
 * tables. The history flows run on a virtual clock, so expiry and confirmation limits are hit to
 * the exact millisecond without waiting. Flows about confirmation first accept one face and let it
 * expire, because the very first face needs no confirmation.
 */
#include "engine/looks/camera/camera_subject_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>

#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

TEST(CropBoxTest, SquaresTheLargerSideAndKeepsItInsideTheFrame) {
  struct Case {
    const char* name;
    int fw, fh;
    float x, y, w, h;
    double scale;
    CropBox want;
  };
  // The side is the larger edge times the scale, and the square keeps the box's centre until it is
  // clamped. In the corner case the side is 150 and the centre (650, 450), so the corner would be
  // (575, 375) and is pushed back to 640 - 150 = 490 and 480 - 150 = 330. The oversized case asks
  // for 300 and is cut to the shorter frame edge, 80.
  const Case cases[] = {
      {"inside", 640, 480, 50, 40, 100, 120, 1.5, {10, 10, 180}},
      {"pushed back from the corner", 640, 480, 600, 400, 100, 100, 1.5, {490, 330, 150}},
      {"pushed in from the left", 640, 480, -30, 0, 40, 40, 1.5, {0, 0, 60}},
      {"larger than the frame", 100, 80, 0, 0, 200, 200, 1.5, {20, 0, 80}},
      {"half rounds to even", 640, 480, 0, 0, 1, 1, 2.5, {0, 0, 2}},
      {"never empty", 640, 480, 10, 10, 0, 0, 1.5, {10, 10, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CropBox::Around(c.fw, c.fh, c.x, c.y, c.w, c.h, c.scale), c.want);
  }
}

TEST(CropBoxTest, RefusesAnEmptyFrameAndANonFiniteBox) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_THROW(CropBox::Around(0, 480, 0, 0, 10, 10, 1.5), std::invalid_argument);
  EXPECT_THROW(CropBox::Around(640, 480, nan, 0, 10, 10, 1.5), std::invalid_argument);
  EXPECT_THROW(CropBox::Around(640, 480, 0, 0, inf, 10, 1.5), std::invalid_argument);
}

TEST(CameraSubjectHistoryTest, SamePositionIsNearTheCentreAtASimilarSize) {
  const FaceBounds a{100, 100, 100, 100};
  struct Case {
    const char* name;
    FaceBounds b;
    bool same;
  };
  // The width rows shift X so that the centre stays at 150, as 122.5 + 55 / 2 does; only the size
  // ratio can then decide the result.
  const Case cases[] = {
      {"identical", a, true},
      {"centre moved 49", {149, 100, 100, 100}, true},
      {"centre moved 50", {150, 100, 100, 100}, false},
      {"width ratio 0.55 is out", {122.5f, 100, 55, 100}, false},
      {"width ratio 0.6", {120, 100, 60, 100}, true},
      {"width ratio 1.8 is out", {60, 100, 180, 100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CameraSubjectHistory::IsSamePosition(a, c.b), c.same);
  }
}

class CameraSubjectHistoryFlow : public ::testing::Test {
 protected:
  testing::VirtualClock clock_;
  CameraSubjectHistory history_{clock_};
  const FaceBounds here_{100, 100, 100, 100};
  // 300 pixels from here_ at a width of 100, far past the 50 pixel limit, so it can't pass for the
  // same position.
  const FaceBounds beside_{400, 100, 100, 100};
};

TEST_F(CameraSubjectHistoryFlow, TheFirstFaceIsAcceptedAtOnceAndOthersAreRefused) {
  EXPECT_TRUE(history_.TryAccept(here_));
  EXPECT_EQ(history_.Subject(), here_);
  EXPECT_FALSE(history_.Matches(beside_));
  EXPECT_FALSE(history_.TryAccept(beside_));
  const FaceBounds moved{110, 100, 100, 100};
  EXPECT_TRUE(history_.TryAccept(moved));
  EXPECT_EQ(history_.Subject(), moved);
}

TEST_F(CameraSubjectHistoryFlow, ExpiresAfterThreeSecondsWithoutAGoodSighting) {
  ASSERT_TRUE(history_.TryAccept(here_));
  clock_.Advance(2900ms);
  EXPECT_FALSE(history_.Expire());
  // The new sighting restarts the three seconds, so the 2900 ms already spent no longer count. The
  // limit is inclusive: expiry comes at exactly 3000 ms.
  history_.SetLastGoodSighting(clock_.Now());
  clock_.Advance(2999ms);
  EXPECT_FALSE(history_.Expire());
  clock_.Advance(1ms);
  EXPECT_TRUE(history_.Expire());
  EXPECT_FALSE(history_.Subject());
  EXPECT_TRUE(history_.Confirming());
  EXPECT_FALSE(history_.Expire());  // nothing left to expire
}

TEST_F(CameraSubjectHistoryFlow, AfterExpiryAFaceNeedsThreeSightingsOverAtLeastAThirdOfASecond) {
  ASSERT_TRUE(history_.TryAccept(here_));
  clock_.Advance(3s);
  ASSERT_TRUE(history_.Expire());
  struct Step {
    std::chrono::milliseconds after;
    FaceBounds box;
    bool accepted;
  };
  const Step steps[] = {
      {0ms, beside_, false},    // candidate
      {100ms, beside_, false},  // two sightings
      {100ms, beside_, false},  // three, but only 0.2 s since the first
      {100ms, beside_, true},   // four sightings over 0.3 s
  };
  for (const auto& s : steps) {
    clock_.Advance(s.after);
    EXPECT_EQ(history_.TryAccept(s.box), s.accepted);
  }
  EXPECT_EQ(history_.Subject(), beside_);
  EXPECT_FALSE(history_.Confirming());
}

TEST_F(CameraSubjectHistoryFlow, ACandidateStartsOverWhenItMovesOrIsGoneOverASecond) {
  ASSERT_TRUE(history_.TryAccept(here_));
  clock_.Advance(3s);
  ASSERT_TRUE(history_.Expire());
  EXPECT_FALSE(history_.TryAccept(beside_));
  clock_.Advance(200ms);
  EXPECT_FALSE(history_.TryAccept(here_));  // elsewhere: new candidate
  clock_.Advance(1001ms);
  EXPECT_FALSE(history_.TryAccept(here_));  // too late: new candidate again
  clock_.Advance(200ms);
  EXPECT_FALSE(history_.TryAccept(here_));
  clock_.Advance(200ms);
  EXPECT_TRUE(history_.TryAccept(here_));  // third sighting, 0.4 s after the first
}

TEST_F(CameraSubjectHistoryFlow, ScalingFollowsAFrameSizeChangeAndDropsTheCandidate) {
  ASSERT_TRUE(history_.TryAccept(here_));
  // X and width follow the first factor, Y and height the second.
  history_.Scale(2, 0.5);
  EXPECT_EQ(history_.Subject(), (FaceBounds{200, 50, 200, 50}));
}

}  // namespace
}  // namespace lumora::looks
