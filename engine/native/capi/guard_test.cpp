#include "engine/native/capi/guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log/app_log.h"
#include "testing/scoped_app_log.h"

namespace lumora::capi {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

class GuardTest : public ::testing::Test {
 protected:
  std::vector<std::string> Lines() { return log_.Messages(); }

  testing::ScopedAppLog log_;
};

TEST_F(GuardTest, ValueReturnsTheWorkOrTheFallbackWithOneSeamLine) {
  EXPECT_EQ(Guard::Value<int>(
                "Fine", [] { return 7; }, -1),
            7);
  EXPECT_EQ(Guard::Value<int>(
                "LightGetInt", []() -> int { throw std::runtime_error("no facade"); }, -1),
            -1);
  EXPECT_THAT(Lines(), ElementsAre("[seam] LightGetInt failed: std::runtime_error: no facade"));
}

TEST_F(GuardTest, NintFallsBackToTheNeutralWorkAndThenToNull) {
  char neutral_text[] = "default";
  EXPECT_EQ(Guard::Nint(
                "SettingGetString", []() -> char* { throw std::logic_error("a"); },
                [&] { return neutral_text; }),
            neutral_text);
  EXPECT_EQ(Guard::Nint(
                "SettingGetString", []() -> char* { throw std::logic_error("a"); },
                []() -> char* { throw std::logic_error("b"); }),
            nullptr);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[2], StartsWith("[seam] SettingGetString (neutral) failed: "));
}

TEST_F(GuardTest, RunReportsThenHandsTheErrorToItsHandler) {
  std::string seen;
  Guard::Run(
      "Search", [] { throw std::invalid_argument("bad"); },
      [&](std::exception_ptr error) { seen = Guard::Describe(error); });
  EXPECT_EQ(seen, "std::invalid_argument: bad");
  Guard::Run(
      "Search", [] { throw 42; }, [](std::exception_ptr) { throw std::runtime_error("worse"); });
  EXPECT_THAT(Lines(), ElementsAre("[seam] Search failed: std::invalid_argument: bad",
                                   "[seam] Search failed: int",
                                   "[seam] Search (failure handler) failed: "
                                   "std::runtime_error: worse"));
}

}  // namespace
}  // namespace lumora::capi
