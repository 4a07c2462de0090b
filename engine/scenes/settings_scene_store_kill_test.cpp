// Scene saves and deletes killed at random moments: the settings file always parses, never holds
// half a scene or a key that no scene reads, and keeps every step a completed flush covered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "testing/scene_kill_trial.h"

namespace lumora::scenes {
namespace {

TEST(SettingsSceneStoreKillTest, AKilledSaveOrDeleteLeavesWholeScenes) {
  // A kill loses the process, not the page cache: in memory the file system's flushes cost
  // nothing, and each trial covers many more steps.
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : ::testing::TempDir();
  const std::filesystem::path folder = base / ("scene-kill-" + std::to_string(::getpid()));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  int steps = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const testing::SceneKillTrial result = testing::RunSceneKillTrial(folder, random());
    ASSERT_EQ(result.problem, "") << "trial " << trial;
    ASSERT_GE(result.found, result.durable);
    ASSERT_LE(result.found, std::max(result.started, 1));
    steps += result.started;
  }
  EXPECT_GT(steps, 40) << "the kills landed inside the work";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumora::scenes
