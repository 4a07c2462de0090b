#include "engine/lights/kit/failure_streak.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lumora::lights::kit {
namespace {

// Each step is a send over link 'a' or 'b' ('A', 'B': it failed) or a delivered send ('+');
// `reported` marks the failures that report the link.
struct StreakCase {
  const char* name;
  std::string steps;
  std::string reported;
};

class FailureStreakTest : public ::testing::TestWithParam<StreakCase> {};

TEST_P(FailureStreakTest, ReportsTheLinkOnceAtTheThirdFailureInARowOverIt) {
  const auto a = std::make_shared<int>(1);
  const auto b = std::make_shared<int>(2);
  FailureStreak<std::shared_ptr<int>> streak(3);
  std::string reported;
  for (char step : GetParam().steps) {
    if (step == '+') {
      streak.Delivered();
      reported += '.';
    } else {
      reported += streak.Failed(step == 'A' ? a : b) ? '!' : '.';
    }
  }
  EXPECT_EQ(reported, GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FailureStreakTest,
    ::testing::Values(StreakCase{"three_in_a_row", "AAAAA", "..!.."},
                      StreakCase{"a_delivery_starts_again", "AA+AAA", ".....!"},
                      StreakCase{"another_link_starts_again", "AABAAA", ".....!"},
                      StreakCase{"each_link_its_own_run", "BBB", "..!"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::lights::kit
