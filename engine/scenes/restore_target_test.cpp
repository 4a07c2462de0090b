// The backlight match of one activation and what a restore target compares.
#include "engine/scenes/restore_target.h"

#include <gtest/gtest.h>

namespace lumora::scenes {
namespace {

// A match needs both flags: nothing matches before arming, and arming again after an invalidation
// does not help, because arming leaves the invalidated flag set.
TEST(SceneBacklightMatchTest, MatchesOnlyOnceArmedAndUntilInvalidatedForGood) {
  SceneBacklightMatch match;
  int changes = 0;
  auto sub = match.Changed().Subscribe([&changes] { ++changes; });
  EXPECT_FALSE(match.Matches());
  match.Arm();
  EXPECT_TRUE(match.Matches());
  match.Invalidate();
  // The second call finds the flag already set, so the count of raised events stays at 1.
  match.Invalidate();
  EXPECT_EQ(changes, 1);
  match.Arm();
  EXPECT_FALSE(match.Matches());
}

TEST(RestoreTargetTest, LookTargetsCompareByNameAndSceneTargetsByTheirParts) {
  EXPECT_EQ(RestoreTarget::ForLook("Warm"), RestoreTarget::ForLook("Warm"));
  EXPECT_NE(RestoreTarget::ForLook("Warm"), RestoreTarget::ForLook("Cool"));
  EXPECT_EQ(RestoreTarget::ForLook("Warm").ToString(), "RestoreTarget { Name = Warm }");

  RestoreTarget scene = RestoreTarget::ForLook("Desk");
  scene.Scene = SceneDefinition{"scene-1", "Desk"};
  scene.BacklightMatch = std::make_shared<SceneBacklightMatch>();
  scene.IsCurrent = std::make_shared<const RestoreTarget::Check>([] { return true; });
  // The copy shares the pointers of the original, which is what makes the two equal.
  const RestoreTarget copy = scene;
  EXPECT_EQ(copy, scene);
  RestoreTarget other_check = scene;
  // It gives the same answer from a new object: the pointers are compared, not the functions, for
  // which C++ has no equality.
  other_check.IsCurrent = std::make_shared<const RestoreTarget::Check>([] { return true; });
  EXPECT_NE(other_check, scene);
  RestoreTarget other_match = scene;
  // This too is compared by address, so a fresh match differs although neither is armed.
  other_match.BacklightMatch = std::make_shared<SceneBacklightMatch>();
  EXPECT_NE(other_match, scene);
  RestoreTarget other_scene = scene;
  other_scene.Scene = SceneDefinition{"scene-1", "Desk"};  // a new entries list
  EXPECT_NE(other_scene, scene);
  EXPECT_EQ(scene.ToString(), "RestoreTarget { Name = Desk }");
}

}  // namespace
}  // namespace lumora::scenes
