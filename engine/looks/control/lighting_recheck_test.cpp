// Rechecking the lights the measurement left uncertain, once per applied look.
#include <gtest/gtest.h>

#include "engine/looks/control/lighting_controller.h"
#include "testing/looks/controller_harness.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

TEST(LightingRecheckTest, AnUnreachableLookRechecksTheUncertainLightOncePerApply) {
  testing::ControllerHarness h(std::vector<std::string>{"mock-dimmer", "mock-rgbww"});
  h.Set("mock-dimmer", {.Power = true, .Brightness = 30});
  h.Set("mock-rgbww", {.Power = true, .Brightness = 30, .Mode = "white", .TemperatureK = 4000});
  LightingController& c = h.Controller();
  auto measured = h.Executor().Start(
      c.MeasureAsync(h.Sampler(), FaceSource::Simulated, [](const MeasureProgress&) {}));
  ASSERT_TRUE(h.RunUntilDone(measured, 30min));
  ASSERT_TRUE(measured.Value());

  // The RGBWW light as if the measurement had not been sure of it.
  auto uncertain = std::make_shared<LightingProfile>(*c.Profile());
  for (InfluencePtr& influence : *uncertain->Lights) {
    if (influence->LightId != "mock-rgbww") continue;
    auto copy = std::make_shared<LightInfluence>(*influence);
    copy->Contribution = LightContribution::Uncertain;
    influence = copy;
  }
  c.Load(uncertain, std::nullopt);

  // Far brighter than the dimmer alone can make the face.
  auto sample = h.Executor().Start(h.Sampler()->SampleAsync({}));
  ASSERT_TRUE(h.RunUntilDone(sample, 1min));
  ASSERT_TRUE(sample.Value());
  LightingTarget target = LightingTarget::Capture(sample.Value()->Regions);
  for (auto& region : *target.Regions) {
    if (region) region->Y *= 3;
  }

  c.Excluded().insert("mock-rgbww");
  EXPECT_FALSE(c.ShouldRecheck(target, *sample.Value()));  // every uncertain light excluded
  c.Excluded().clear();
  ASSERT_TRUE(c.ShouldRecheck(target, *sample.Value()));

  auto applied = h.Executor().Start(c.ApplyAsync(h.Sampler(), target, false, {}));
  ASSERT_TRUE(h.RunUntilDone(applied, 30min));
  EXPECT_TRUE(c.Rechecked());
  EXPECT_FALSE(c.Measuring());
  EXPECT_NE(c.Profile(), uncertain);
  // Within one applied look there is no second recheck.
  EXPECT_FALSE(c.ShouldRecheck(target, *sample.Value()));
}

}  // namespace
}  // namespace lumora::looks
