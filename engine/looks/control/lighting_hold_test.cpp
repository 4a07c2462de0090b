// The continuous hold over the four mock lights and the simulated face, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log/app_log.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"
#include "testing/looks/controller_harness.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

constexpr char kKeeping[] = "Keeping lighting up to date";

class LightingHoldTest : public ::testing::Test {
 protected:
  LightingHoldTest() {
    h_.Set("mock-dimmer", {.Power = true, .Brightness = 30});
    h_.Set("mock-warm-panel", {.Power = true, .Brightness = 30, .TemperatureK = 3000});
    h_.Set("mock-rgbww", {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 3000});
    h_.Set("mock-mixer", {.Power = true, .Brightness = 30});
  }

  ProfilePtr Measure() {
    auto measured = h_.Executor().Start(
        C().MeasureAsync(h_.Sampler(), FaceSource::Simulated, [](const MeasureProgress&) {}));
    EXPECT_TRUE(h_.RunUntilDone(measured, 30min));
    return measured.Value();
  }

  LightingTarget Look(const std::string& id, double percent) {
    LightIdSet ids;
    for (const auto& light : C().ControlledLights(*C().Profile())) ids.insert(light->Id());
    const LightingTarget built =
        LightingPresets::Build(id, C().Profile(), ids, std::nullopt, nullptr);
    return LightingTarget::WithIntensity(built, *C().Profile(), percent);
  }

  // Measures, then holds "daylight" at 65 % with deadbands wide enough for the face to stay
  // within them.
  void StartHold() {
    ASSERT_TRUE(Measure());
    C().SetTolerances({.Brightness = 10, .Colour = 10});
    auto started =
        h_.Executor().Start(C().StartContinuousAsync(h_.Sampler(), Look("daylight", 65)));
    ASSERT_TRUE(h_.RunUntilDone(started, 30min));
    ASSERT_TRUE(started.Value()) << C().StatusText();
    ASSERT_TRUE(C().HoldRunning());
    ASSERT_FALSE(C().Starting());
  }

  // The adjustment passes logged so far: their virtual times and lines.
  std::vector<core::LogEntry> Passes() {
    std::vector<core::LogEntry> out;
    for (const auto& entry : log_.Entries()) {
      if (entry.message.find("daylight 65%: target Y [") != std::string::npos) out.push_back(entry);
    }
    return out;
  }

  void Stop() {
    auto stopped = h_.Executor().Start(C().StopKeepActiveAsync());
    ASSERT_TRUE(h_.RunUntilDone(stopped, 1min));
    EXPECT_FALSE(C().HoldRunning());
  }

  LightingController& C() { return h_.Controller(); }

  ControllerHarness h_{{"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}};
  testing::ScopedAppLog log_{h_.Clock()};
};

TEST_F(LightingHoldTest, WithinTheDeadbandsACycleRunsAboutEveryThirtySecondsAndWritesNothing) {
  StartHold();
  EXPECT_EQ(C().StatusText(), kKeeping);
  EXPECT_EQ(C().Activity(), LightingActivity::Holding);
  h_.RecordChanges();
  const core::WallTime start = h_.Clock().WallNow();
  const std::size_t before = Passes().size();
  h_.RunUntil([] { return false; }, 100s);

  const std::vector<core::LogEntry> all = Passes();
  const std::vector<core::LogEntry> cycles(all.begin() + static_cast<std::ptrdiff_t>(before),
                                           all.end());
  ASSERT_EQ(cycles.size(), 3u);
  core::WallTime previous = start;
  for (const auto& cycle : cycles) {
    SCOPED_TRACE(cycle.message);
    EXPECT_NE(cycle.message.find("writes 0,"), std::string::npos);
    const auto gap = cycle.timestamp_utc - previous;
    EXPECT_GE(gap, 30s);
    EXPECT_LE(gap, 35s);
    previous = cycle.timestamp_utc;
  }
  EXPECT_TRUE(h_.Changes().empty());
  EXPECT_EQ(C().StatusText(), kKeeping);

  Stop();
  EXPECT_EQ(C().StatusText(), "");
  EXPECT_EQ(C().Activity(), LightingActivity::Idle);
  EXPECT_FALSE(C().HoldsCamera());
}

}  // namespace
}  // namespace lumora::looks
