// Region intensity and master brightness over two mock lights on virtual time.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"
#include "testing/fake_lights.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::ControllerHarness;
using testing::FixtureLight;

// A dimmable light whose brightness writes wait, while held, until the test lets them go.
class HeldDimmer final : public testing::FakeLight {
 public:
  using FakeLight::FakeLight;

  // While held, each call queues a gate of its own and waits on it before passing the write on, so
  // the light's state keeps its old brightness until Release. The token also reaches the wait, not
  // only the write behind it.
  core::Task<void> SetBrightnessAsync(double brightness,
                                      core::CancellationToken cancellation) override {
    if (holding_) {
      const core::Completion<> gate;
      // Release completes the stored copy while this coroutine waits on the local one, so this
      // relies on copies of a Completion sharing one state.
      held_.push_back(gate);
      co_await gate.Wait(cancellation);
    }
    co_await FakeLight::SetBrightnessAsync(brightness, cancellation);
  }
  void Hold() { holding_ = true; }
  // Clears the flag before completing the gates, so that a write started by a resumed caller goes
  // straight through. With the flag still set it would queue a new gate, possibly while the loop
  // is walking the list.
  void Release() {
    holding_ = false;
    for (const auto& gate : held_) gate.TrySetResult();
    held_.clear();
  }

 private:
  bool holding_ = false;
  std::vector<core::Completion<>> held_;
};

class LightingRegionsTest : public ::testing::Test {
 protected:
  // Gives all three lights the same gain in every region, so each region is lit by all of them and
  // a change of one region's intensity has to scale all three. The capabilities are taken from the
  // mock lights, so the profile fits the lights it is loaded for.
  LightingRegionsTest() {
    testing::FixtureProfileBuilder b;
    b.Ambient({0.05, 0.05, 0.05});
    for (const std::string id : {"mock-dimmer", "mock-warm-panel", "mock-rgbww"}) {
      b.Light(FixtureLight{.Id = id,
                           .Capabilities = h_.Light(id)->Capabilities(),
                           .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}});
    }
    profile_ = b.Build();
    C().Load(profile_, std::nullopt);
  }

  LightingController& C() { return h_.Controller(); }
  double B(const std::string& id) { return h_.Light(id)->State().Brightness; }
  bool On(const std::string& id) { return h_.Light(id)->State().IsOn; }
  // The brightness that counts as 100 % of a region for this light. Tests set fractions of it, so
  // 0.8 of this value reads back as an intensity of 80 whatever the light's own limit is.
  double Max(const std::string& id) {
    return LightingController::MaxBrightnessOf(*profile_, *h_.Light(id));
  }

  // Returns a value, so it has to use EXPECT: gtest's ASSERT macros work only in functions
  // returning void. The minute is virtual time.
  template <class T>
  T Finish(testing::Outcome<T>& outcome) {
    EXPECT_TRUE(h_.RunUntilDone(outcome, std::chrono::minutes(1)));
    return outcome.Value();
  }

  ControllerHarness h_{{"mock-dimmer", "mock-warm-panel", "mock-rgbww"}};
  ProfilePtr profile_;
};

TEST_F(LightingRegionsTest, ARegionScalesItsLightsAndReturnsExactlyFromZero) {
  h_.Set("mock-dimmer", {.Power = true, .Brightness = 0.8 * Max("mock-dimmer")});
  h_.Set("mock-warm-panel", {.Power = true, .Brightness = 0.4 * Max("mock-warm-panel")});
  h_.Set("mock-rgbww", {.Power = true, .Brightness = 0.2 * Max("mock-rgbww")});
  // Read back from the lights instead of computed, so the exact comparisons at the end are made
  // against what each light really held.
  const double dimmer = B("mock-dimmer");
  const double panel = B("mock-warm-panel");
  const double rgbww = B("mock-rgbww");
  // The lights stand at 80, 40 and 20 % of their maxima, and the region reads as the strongest of
  // them, not as their mean of about 47.
  EXPECT_NEAR(C().GetRegionIntensity(FaceRegion::Forehead), 80, 1e-9);

  // From 80 to 40 is a factor of 0.5, applied to each light, so their proportions of 4 : 2 : 1 are
  // kept.
  auto to40 = h_.Executor().Start(C().SetRegionIntensityAsync(FaceRegion::Forehead, 40, {}));
  EXPECT_TRUE(Finish(to40));
  EXPECT_NEAR(B("mock-dimmer"), dimmer / 2, 0.5);
  EXPECT_NEAR(B("mock-warm-panel"), panel / 2, 0.5);
  EXPECT_NEAR(B("mock-rgbww"), rgbww / 2, 0.5);

  auto to0 = h_.Executor().Start(C().SetRegionIntensityAsync(FaceRegion::Forehead, 0, {}));
  EXPECT_TRUE(Finish(to0));
  EXPECT_FALSE(On("mock-dimmer"));
  EXPECT_FALSE(On("mock-warm-panel"));
  EXPECT_NEAR(C().GetRegionIntensity(FaceRegion::Forehead), 0, 1e-9);

  // No factor leads from 0 back to 80, so the earlier proportions have to be remembered by the
  // controller. The comparisons are exact for that reason: the values are restored, not scaled
  // again.
  auto back = h_.Executor().Start(C().SetRegionIntensityAsync(FaceRegion::Forehead, 80, {}));
  EXPECT_TRUE(Finish(back));
  EXPECT_TRUE(On("mock-dimmer"));
  EXPECT_DOUBLE_EQ(B("mock-dimmer"), dimmer);
  EXPECT_DOUBLE_EQ(B("mock-warm-panel"), panel);
  EXPECT_DOUBLE_EQ(B("mock-rgbww"), rgbww);
}

TEST_F(LightingRegionsTest, RefusalsWriteNothing) {
  h_.Set("mock-dimmer", {.Power = true, .Brightness = 50});
  struct Case {
    std::string name;
    FaceRegion region;
    double percent;
  };
  // A region value beyond the five and a percentage that is not a number are both answered with
  // false before anything reaches the light, so the brightness stays at exactly 50.
  for (const Case& c : {Case{"outside the five", static_cast<FaceRegion>(7), 50},
                        Case{"not finite", FaceRegion::Chin, std::nan("")}}) {
    SCOPED_TRACE(c.name);
    auto r = h_.Executor().Start(C().SetRegionIntensityAsync(c.region, c.percent, {}));
    EXPECT_FALSE(Finish(r));
    EXPECT_EQ(B("mock-dimmer"), 50);
  }
  // A negative region value gives an empty list as well, so the check has to cover both ends of
  // the range.
  EXPECT_TRUE(C().RegionLights(static_cast<FaceRegion>(-1)).empty());
}

TEST_F(LightingRegionsTest, MasterBrightnessScalesLitLightsFromTheirBases) {
  h_.Set("mock-dimmer", {.Power = true, .Brightness = 50});
  h_.Set("mock-warm-panel", {.Power = true, .Brightness = 77});
  h_.Set("mock-rgbww", {.Power = false});
  const double dimmer = B("mock-dimmer");
  const double panel = B("mock-warm-panel");
  LightingTarget target;
  target.PresetId = "custom";
  target.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount, RegionTarget{.Y = 0.1});
  // Puts the controller into a pause for a change made elsewhere. The master change below is
  // expected to go ahead all the same and to clear the pause.
  C().Intervene(*h_.Light("mock-dimmer"), "state update", std::nullopt,
                h_.Light("mock-dimmer")->State());
  ASSERT_TRUE(C().PendingIntervention());

  // From 90 to 30 is a factor of a third: 50 becomes about 16.7 and 77 about 25.7. The light that
  // is off stays off, since only lit lights are scaled.
  auto down = h_.Executor().Start(C().SetMasterBrightnessAsync(target, {}, nullptr, 90, 30));
  EXPECT_TRUE(Finish(down));
  EXPECT_NEAR(B("mock-dimmer"), dimmer / 3, 0.5);
  EXPECT_NEAR(B("mock-warm-panel"), panel / 3, 0.5);
  EXPECT_FALSE(On("mock-rgbww"));
  EXPECT_FALSE(C().PendingIntervention());
  EXPECT_EQ(C().Target(), target);

  // The light reports its own rounding of a third; the stored base still brings it back exactly.
  h_.Set("mock-warm-panel", {.Brightness = std::round(B("mock-warm-panel") + 0.3)});
  // Scaling the reported value would miss: about 26 times 3 is 78, not 77. Only the base stored
  // before the first change gives the exact value back.
  auto up = h_.Executor().Start(C().SetMasterBrightnessAsync(target, {}, nullptr, 30, 90));
  EXPECT_TRUE(Finish(up));
  EXPECT_DOUBLE_EQ(B("mock-dimmer"), dimmer);
  EXPECT_DOUBLE_EQ(B("mock-warm-panel"), panel);
  EXPECT_FALSE(On("mock-rgbww"));
  EXPECT_TRUE(C().AppliedSolution().has_value());
}

TEST(LightingRegionRequestsTest, OfThreeQuickRequestsForOneRegionOnlyTheNewestRuns) {
  auto dimmer = std::make_shared<HeldDimmer>("held-dimmer", "Held dimmer");
  dimmer->ReportIsOn(true);
  dimmer->ReportBrightness(50);
  ControllerHarness h(std::vector<std::shared_ptr<core::ILight>>{dimmer});
  LightingController& c = h.Controller();
  c.Load(testing::FixtureProfileBuilder()
             .Ambient({0.05, 0.05, 0.05})
             .Light(FixtureLight{.Id = "held-dimmer",
                                 .Capabilities = h.Light("held-dimmer")->Capabilities(),
                                 .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}})
             .Build(),
         std::nullopt);
  // Without a light in this region the requests below would have nothing to write, and the test
  // would say nothing about their order.
  ASSERT_EQ(c.RegionLights(FaceRegion::Chin).size(), 1u);

  // A page edit of the light holds the operation lock while its write waits.
  dimmer->Hold();
  auto edit = h.Executor().Start(c.SetLightAsync("held-dimmer", {.Brightness = 60}, {}));
  h.Executor().RunUntilIdle();
  // Guards the setup: if the edit had finished, the lock would be free and the three requests
  // would not have to queue.
  ASSERT_FALSE(edit.Done());

  auto first = h.Executor().Start(c.SetRegionIntensityAsync(FaceRegion::Chin, 30, {}));
  auto second = h.Executor().Start(c.SetRegionIntensityAsync(FaceRegion::Chin, 40, {}));
  auto third = h.Executor().Start(c.SetRegionIntensityAsync(FaceRegion::Chin, 50, {}));
  h.Executor().RunUntilIdle();
  // The first two end with false while the edit still holds the lock. A request that has been
  // overtaken gives up at once and does not wait for its turn, and the third is still waiting.
  ASSERT_TRUE(first.Done());
  ASSERT_TRUE(second.Done());
  EXPECT_FALSE(first.Value());
  EXPECT_FALSE(second.Value());
  EXPECT_FALSE(third.Done());

  // Lets the edit finish and free the lock, after which the third request can run. That is why the
  // edit has to be done by the time the third one is.
  dimmer->Release();
  ASSERT_TRUE(h.RunUntilDone(third, std::chrono::minutes(1)));
  EXPECT_TRUE(edit.Done());
  EXPECT_TRUE(third.Value());
  // From 60 % of its maximum to 50 %: only the newest request wrote.
  EXPECT_NEAR(dimmer->Brightness(), 50, 0.5);
}

}  // namespace
}  // namespace lumora::looks
