// The closed loop's stall tracking on its own.
#include "engine/looks/control/stall_tracker.h"

#include <gtest/gtest.h>

#include "testing/looks/face_sample_builders.h"

namespace lumora::looks {
namespace {

using testing::GreySample;

TEST(StallTrackerTest, ThreePassesWithoutProgressStallAgainstTheFirstOnesStart) {
  StallTracker stall;
  const FaceSample first = GreySample(0.20);
  const FaceSample second = GreySample(0.21);
  EXPECT_EQ(&stall.Reference(first), &first);  // nothing stalled: a pass is judged on its own
  stall.Passed(false, first);
  stall.Passed(false, second);
  EXPECT_EQ(stall.Count(), 2);
  EXPECT_FALSE(stall.Stalled());
  // Later passes are judged against where the stall began.
  EXPECT_EQ(stall.Reference(second).Regions[0].Mean.Y(), first.Regions[0].Mean.Y());
  stall.Passed(false, GreySample(0.22));
  EXPECT_TRUE(stall.Stalled());

  // One pass with progress starts the count again, and the reference with it.
  stall.Passed(true, GreySample(0.3));
  EXPECT_EQ(stall.Count(), 0);
  EXPECT_FALSE(stall.Stalled());
  const FaceSample later = GreySample(0.4);
  EXPECT_EQ(&stall.Reference(later), &later);
  stall.Passed(false, later);
  stall.Reset();
  EXPECT_EQ(stall.Count(), 0);
  EXPECT_EQ(&stall.Reference(first), &first);
}

TEST(StallTrackerTest, TheFaceCountsAsUnchangedOnlyOnceStalledAndAsItLookedThen) {
  StallTracker stall;
  FaceSample face = GreySample(0.2);
  face.Camera = testing::FixedCamera("camera-1");
  stall.Passed(false, face);
  stall.Passed(false, GreySample(0.25));
  EXPECT_FALSE(stall.Unchanged(face));  // two passes are no stall yet
  stall.Passed(false, GreySample(0.25));
  EXPECT_TRUE(stall.Unchanged(face));

  FaceSample unusable = face;
  unusable.Confidence = 0.1;
  FaceSample other_camera = face;
  other_camera.Camera = testing::FixedCamera("camera-2");
  struct Case {
    const char* name;
    FaceSample sample;
  };
  FaceSample brighter = GreySample(0.3);
  brighter.Camera = face.Camera;
  for (const Case& c : {Case{"brighter", brighter}, Case{"unusable", unusable},
                        Case{"another camera", other_camera}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(stall.Unchanged(c.sample));
  }
}

}  // namespace
}  // namespace lumora::looks
