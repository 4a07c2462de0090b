// The closed loop's brightness ceiling on its own: whose it is, how it comes down and what it
// does to a look.
#include "engine/looks/control/brightness_ceiling.h"

#include <gtest/gtest.h>

#include "testing/looks/face_sample_builders.h"

namespace lumora::looks {
namespace {

using testing::GreySample;

// A look asking the forehead for y1 (highlights up to twice that) and the left cheek for y2.
LightingTarget Look(double y1, double y2) {
  LightingTarget target;
  target.Regions.emplace(kRegionCount);
  (*target.Regions)[0] = RegionTarget{.Y = y1, .HighlightLimit = 2 * y1};
  (*target.Regions)[1] = RegionTarget{.Y = y2};
  return target;
}

// A grey face that is brighter in the forehead.
FaceSample Face(double forehead, double rest) {
  FaceSample sample = GreySample(rest);
  const FaceSample bright = GreySample(forehead);
  sample.Regions[0] = bright.Regions[0];
  return sample;
}

TEST(BrightnessCeilingTest, WithoutACeilingEveryLookIsAskedAsItIs) {
  BrightnessCeiling ceiling;
  EXPECT_EQ(ceiling.Capped(Look(0.4, 0.2)), Look(0.4, 0.2));
  // No usable face, or none over the look's regions: still no ceiling.
  FaceSample unusable = GreySample(0.1);
  unusable.Confidence = 0.1;
  ceiling.Lower(Look(0.4, 0.2), {unusable});
  ceiling.Lower(LightingTarget{}, {GreySample(0.1)});
  EXPECT_EQ(ceiling.Capped(Look(0.4, 0.2)), Look(0.4, 0.2));
}

TEST(BrightnessCeilingTest, TheLookIsScaledToTheBrightestUsableFaceOverItsRegions) {
  BrightnessCeiling ceiling;
  const LightingTarget look = Look(0.4, 0.2);  // mean 0.3
  FaceSample unusable = GreySample(0.9);
  unusable.Confidence = 0.1;
  // Means over the forehead and the left cheek: 0.15 and 0.2; the unusable face does not count.
  ceiling.Lower(look, {Face(0.2, 0.1), unusable, Face(0.3, 0.1)});
  const LightingTarget capped = ceiling.Capped(look);
  ASSERT_TRUE(capped.Regions);
  const double f = 0.2 / 0.3;
  EXPECT_NEAR((*capped.Regions)[0]->Y, 0.4 * f, 1e-9);
  EXPECT_NEAR(*(*capped.Regions)[0]->HighlightLimit, 0.8 * f, 1e-9);
  EXPECT_NEAR((*capped.Regions)[1]->Y, 0.2 * f, 1e-9);
  EXPECT_FALSE((*capped.Regions)[2]);
  // A look already below the ceiling keeps its brightness.
  ceiling.Lower(Look(0.1, 0.1), {GreySample(0.3)});
  EXPECT_EQ(ceiling.Capped(Look(0.1, 0.1)), Look(0.1, 0.1));
}

TEST(BrightnessCeilingTest, TheCeilingBelongsToOneLookAndOnlyComesDownForIt) {
  BrightnessCeiling ceiling;
  const LightingTarget look = Look(0.4, 0.2);
  ceiling.Lower(look, {GreySample(0.2)});
  // A brighter face later does not raise the ceiling of the same look.
  ceiling.Lower(look, {GreySample(0.25)});
  EXPECT_NEAR((*ceiling.Capped(look).Regions)[1]->Y, 0.2 * 0.2 / 0.3, 1e-9);
  // Another look is not capped by it, and lowering for that look replaces it.
  const LightingTarget other = Look(0.5, 0.5);
  EXPECT_EQ(ceiling.Capped(other), other);
  ceiling.Lower(other, {GreySample(0.25)});
  EXPECT_EQ(ceiling.Capped(look), look);
  EXPECT_NEAR((*ceiling.Capped(other).Regions)[0]->Y, 0.25, 1e-9);
  // Forgotten, a look starts again without one, and the next ceiling may be higher.
  ceiling.Forget();
  EXPECT_EQ(ceiling.Capped(other), other);
  ceiling.Lower(other, {GreySample(0.4)});
  EXPECT_NEAR((*ceiling.Capped(other).Regions)[0]->Y, 0.4, 1e-9);
}

}  // namespace
}  // namespace lumora::looks
