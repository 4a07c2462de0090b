// Usage counting: merging of continuous gestures on virtual time, saturation and "lastUsed".
#include "engine/core/model/light_usage.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "testing/in_memory_settings.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::InMemorySettingsService;
using testing::VirtualClock;

struct LightUsageTest : ::testing::Test {
  std::shared_ptr<InMemorySettingsService> store = std::make_shared<InMemorySettingsService>();
  VirtualClock clock;
  LightUsage usage{store, clock};
};

TEST_F(LightUsageTest, ContinuousRecordsMergeOnlyWithinTheWindowFromTheSameControl) {
  struct Case {
    const char* name;
    LightUsageChange change;
    Duration gap;
    bool continuous;
    std::optional<std::string> second_control;
    std::int64_t expected;
  };
  const std::vector<Case> cases{
      {"500 ms apart", LightUsageChange::Brightness, 500ms, true, "slider", 1},
      {"at the window's edge", LightUsageChange::Brightness, 750ms, true, "slider", 1},
      {"800 ms apart", LightUsageChange::Brightness, 800ms, true, "slider", 2},
      {"another control", LightUsageChange::Brightness, 500ms, true, "wheel", 2},
      {"no control then a control", LightUsageChange::Brightness, 500ms, true, std::nullopt, 2},
      {"not continuous", LightUsageChange::Brightness, 500ms, false, "slider", 2},
      {"power on never merges", LightUsageChange::PowerOn, 100ms, true, "slider", 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "light" + std::to_string(n++);
    usage.Record(id, c.change, c.continuous, "slider");
    clock.Advance(c.gap);
    usage.Record(id, c.change, c.continuous, c.second_control);
    const LightUsageSnapshot s = usage.Read(id);
    const std::int64_t counted =
        c.change == LightUsageChange::PowerOn ? s.PowerOnCount : s.BrightnessCount;
    EXPECT_EQ(counted, c.expected) << c.name;
  }
}

TEST_F(LightUsageTest, ASteadyDragCountsOnceAndAPauseStartsAnotherCount) {
  for (int i = 0; i < 5; ++i) {
    usage.Record("desk", LightUsageChange::Colour, true, "hue");
    clock.Advance(700ms);  // each record renews the window
  }
  EXPECT_EQ(usage.Read("desk").ColourCount, 1);
  clock.Advance(100ms);
  usage.Record("desk", LightUsageChange::Colour, true, "hue");
  EXPECT_EQ(usage.Read("desk").ColourCount, 2);
}

TEST_F(LightUsageTest, AnswersTheCountedKindsAndStampsLastUsedOnlyWhenSomethingCounted) {
  std::vector<std::string> recorded;
  auto sub = usage.Recorded().Subscribe([&](const std::string& id) { recorded.push_back(id); });

  EXPECT_EQ(usage.Record("desk", LightUsageChange::None, false, std::nullopt),
            LightUsageChange::None);
  EXPECT_TRUE(recorded.empty()) << "nothing to record raises nothing";

  const auto both = LightUsageChange::PowerOn | LightUsageChange::Brightness;
  EXPECT_EQ(usage.Record("desk", both, true, "slider"), both);
  const std::string first_stamp = store->Values().at("light.desk.usage.lastUsed");
  EXPECT_EQ(first_stamp, "639028224000000000") << "2026-01-01 in ticks since 0001-01-01";

  clock.Advance(200ms);
  EXPECT_EQ(usage.Record("desk", LightUsageChange::Brightness, true, "slider"),
            LightUsageChange::None);
  EXPECT_EQ(store->Values().at("light.desk.usage.lastUsed"), first_stamp);
  EXPECT_EQ(recorded.size(), 2u) << "a fully merged record still raises Recorded";

  const LightUsageSnapshot s = usage.Read("desk");
  EXPECT_EQ(s.ToString(),
            "LightUsageSnapshot { PowerOnCount = 1, PowerOffCount = 0, BrightnessCount = 1, "
            "ColourCount = 0, SettingsCount = 0, LastUsed = 2026-01-01T00:00:00.0000000+00:00 }");
}

TEST_F(LightUsageTest, CountsSaturateAndOutOfRangeValuesReadAsAbsent) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  store->Set("light.desk.usage.settings", max);
  store->Set("light.desk.usage.powerOff", std::int64_t{-7});
  store->Set("light.desk.usage.lastUsed", std::int64_t{3'155'378'976'000'000'000});
  LightUsageSnapshot s = usage.Read("desk");
  EXPECT_EQ(s.PowerOffCount, 0);
  EXPECT_EQ(s.LastUsed, std::nullopt) << "past the year 9999";

  usage.Record("desk", LightUsageChange::Settings | LightUsageChange::PowerOff, false, "menu");
  s = usage.Read("desk");
  EXPECT_EQ(s.SettingsCount, max);
  EXPECT_EQ(s.PowerOffCount, 1) << "a negative count restarts from zero";
  ASSERT_TRUE(s.LastUsed.has_value());
  EXPECT_EQ(ToUsageTicks(*s.LastUsed), 639'028'224'000'000'000);

  store->Set("light.desk.usage.lastUsed", std::int64_t{1});
  EXPECT_NE(usage.Read("desk").ToString().find("LastUsed = 0001-01-01T00:00:00.0000001+00:00"),
            std::string::npos);
}

}  // namespace
}  // namespace lumora::core
