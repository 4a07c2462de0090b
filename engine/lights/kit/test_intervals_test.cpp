/*
 * Runs CapTestIntervals over a table of setting texts, starting from pauses of 3 s and 30 s in
 * each case, and checks the pauses it leaves and the warning it logs. The setting comes from a
 * lookup function, so no case touches the process environment.
 */
#include "engine/lights/kit/test_intervals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "testing/scoped_app_log.h"

namespace lumora::lights::kit {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct CapCase {
  // Unset and empty differ: nullopt leaves the pauses alone without a word, while "" is warned of.
  std::optional<std::string> value;
  // Expected after the call. A value never lengthens a pause: 4000 cuts 30 s to 4 s and leaves 3 s
  // as it is.
  core::Duration short_pause, long_pause;
  bool warned;
};

std::vector<std::string> Warnings(const testing::ScopedAppLog& log) {
  std::vector<std::string> out;
  for (const auto& line : log.Messages()) {
    if (line.find("LUMORA_TEST_PAUSE_MS") != std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(CapTestIntervalsTest, ShortensToAWholeNumberInRangeAndWarnsOfAnythingElse) {
  const CapCase cases[] = {
      {std::nullopt, seconds(3), seconds(30), false},
      {"50", milliseconds(50), milliseconds(50), false},
      {"4000", seconds(3), milliseconds(4000), false},
      {"5000", seconds(3), milliseconds(5000), false},
      {"49", seconds(3), seconds(30), true},
      {"5001", seconds(3), seconds(30), true},
      {"-100", seconds(3), seconds(30), true},
      {"100ms", seconds(3), seconds(30), true},
      {" 100", seconds(3), seconds(30), true},
      {"", seconds(3), seconds(30), true},
  };
  for (const CapCase& c : cases) {
    const std::string what = c.value.value_or("<unset>");
    // A new log for each case, so a warning from an earlier row is not counted again.
    testing::ScopedAppLog log;
    core::Duration short_pause = seconds(3);
    core::Duration long_pause = seconds(30);
    CapTestIntervals(
        [&](std::string_view name) -> std::optional<std::string> {
          if (name == "LUMORA_TEST_PAUSE_MS") return c.value;
          return std::nullopt;
        },
        "LUMORA_TEST_PAUSE_MS", "maker", "whole number of pauses", {&short_pause, &long_pause});
    EXPECT_EQ(short_pause, c.short_pause) << what;
    EXPECT_EQ(long_pause, c.long_pause) << what;
    if (c.warned) {
      // Exactly one warning is allowed. Rows that expect one all hold a text, so `*c.value` has
      // something to read.
      EXPECT_THAT(Warnings(log),
                  ::testing::ElementsAre("[maker] LUMORA_TEST_PAUSE_MS ignored: \"" + *c.value +
                                         "\" is no whole number of pauses from 50 "
                                         "to 5000"))
          << what;
    } else {
      EXPECT_THAT(Warnings(log), ::testing::IsEmpty()) << what;
    }
  }
}

}  // namespace
}  // namespace lumora::lights::kit
