/*
 * Checks the service against a real player on virtual time, with fake lights behind real
 * controllers. The fixture installs a recording usage object in the shared slot before each test,
 * and its builders supply three kinds of light: one with colour, a white one with transient
 * output, and one without transient output. Tests compare the full result list, so the order of
 * targets and the notes are checked along with the outcomes.
 */
#include "engine/scenes/effects/light_effect_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_controller.h"
#include "testing/fake_lights.h"
#include "testing/light_service_doubles.h"
#include "testing/test_executor.h"
#include "testing/transient_fake_light.h"
#include "testing/virtual_clock.h"

namespace lumora::scenes {
namespace {

using namespace std::chrono_literals;

// A white light with passing output and no colour tone.
class WhiteTransient final : public testing::FakeTunableWhiteLight,
                             public virtual core::ITransientOutputLight {
 public:
  using FakeTunableWhiteLight::FakeTunableWhiteLight;
  // Counting the calls is enough to show whether an effect reached this light; the level is
  // ignored and the frame completes at once.
  core::Task<void> SetTransientBrightnessAsync(double, core::CancellationToken) override {
    ++frames;
    co_return;
  }
  core::Task<void> EndTransientAsync(core::CancellationToken) override { co_return; }
  int frames = 0;
};

class LightEffectServiceTest : public ::testing::Test {
 protected:
  // The service reads the slot at each play, so the recorder has to be in place before a test
  // starts one. Members are initialised before this body runs, so the recorder already exists.
  LightEffectServiceTest() { core::ILightSessionUsage::Slot().Set(usage_); }
  ~LightEffectServiceTest() override {
    auto disposed = executor_.Start(service_.DisposeAsync());
    executor_.AdvanceAndRun(clock_, 5s);
    // The slot outlives the fixture, so it is cleared for the next test, after disposal has let
    // running plays finish.
    core::ILightSessionUsage::Slot().Reset();
  }

  std::shared_ptr<core::LightController> Colour(const std::string& id, double brightness = 40) {
    auto light = std::make_shared<testing::TransientFakeLight>(id, clock_);
    light->ReportIsOn(true);
    light->ReportBrightness(brightness);
    return std::make_shared<core::LightController>(light);
  }
  std::shared_ptr<core::LightController> White(const std::string& id) {
    auto light = std::make_shared<WhiteTransient>(id);
    light->ReportIsOn(true);
    light->ReportBrightness(30);
    return std::make_shared<core::LightController>(light);
  }
  // This light has no transient output, so it stands for the targets that are declined.
  std::shared_ptr<core::LightController> Plain(const std::string& id) {
    return std::make_shared<core::LightController>(std::make_shared<testing::FakeLight>(id));
  }
  std::vector<LightEffectPlayResult> Play(std::shared_ptr<core::ILightController> c,
                                          std::optional<util::Color> colour = std::nullopt) {
    auto out = executor_.Start(service_.PlayAsync(std::move(c), "pulse", colour, {}));
    // The pulse lasts 1000 ms; the extra 200 ms leave room for the put-back, so the task is
    // complete when its value is read.
    executor_.AdvanceAndRun(clock_, 1200ms);
    return out.Value();
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::shared_ptr<testing::RecordingSessionUsage> usage_ =
      std::make_shared<testing::RecordingSessionUsage>();
  LightEffectService service_{std::make_shared<LightEffectPlayer>(clock_, executor_.Get())};
};

TEST_F(LightEffectServiceTest, AGroupPlaysOnTheMembersThatCanAndDeclinesTheRestFirst) {
  auto group = std::make_shared<core::LightGroupController>("g", "Desk");
  group->Attach(Colour("one"));
  group->Attach(Plain("two"));
  EXPECT_TRUE(service_.CanPlay(group));
  EXPECT_EQ(service_.Grade(group),
            (std::vector<std::pair<std::string, bool>>{{"one", true}, {"two", false}}));
  const auto results = Play(group);
  // "two" was attached second but comes first, because declined targets are reported before those
  // that play.
  EXPECT_EQ(results,
            (std::vector<LightEffectPlayResult>{{"two", std::nullopt, std::nullopt},
                                                {"one", EffectPlayback::Played, std::nullopt}}));
  const auto timed = usage_->TimedUses();
  // A declined light never reaches the point where a use is begun, so just "one" is recorded.
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_EQ(timed[0],
            (testing::RecordingSessionUsage::Timed{"one", core::LightControl::Effect, true, true}));
}

TEST_F(LightEffectServiceTest, AColourALightCannotWearIsDeclinedWithoutTouchingIt) {
  auto white = White("w");
  // The white light is the single target, so no light can wear the colour and the service returns
  // before it asks the player for anything.
  const auto results = Play(white, util::Color{255, 255, 0, 0});
  EXPECT_EQ(results, (std::vector<LightEffectPlayResult>{
                         {"w", std::nullopt, std::string(LightEffectService::kNoColour)}}));
  EXPECT_EQ(dynamic_cast<WhiteTransient&>(*white->Light()).frames, 0);
}

TEST_F(LightEffectServiceTest, GroupMembersWithoutColourPulseInTheirOwnAndCarryTheNote) {
  auto group = std::make_shared<core::LightGroupController>("g", "Desk");
  group->Attach(Colour("c"));
  auto white = White("w");
  group->Attach(white);
  // One member with a hue tone is enough for the group to play. The white light then pulses too,
  // and its frame count proves it, whereas alone it would be declined.
  const auto results = Play(group, util::Color{255, 255, 0, 0});
  EXPECT_EQ(results,
            (std::vector<LightEffectPlayResult>{
                {"c", EffectPlayback::Played, std::nullopt},
                {"w", EffectPlayback::Played, std::string(LightEffectService::kNoColour)}}));
  EXPECT_GT(dynamic_cast<WhiteTransient&>(*white->Light()).frames, 0);
}

TEST_F(LightEffectServiceTest, UnknownEffectsAndDirection) {
  auto colour = Colour("c", 70);
  // Ids are matched with their case, so "Pulse" is unknown. The error is held by the task, which
  // is why the test looks at Failed() instead of expecting a throw.
  auto failed = executor_.Start(service_.PlayAsync(colour, "Pulse", std::nullopt, {}));
  executor_.RunUntilIdle();
  EXPECT_TRUE(failed.Failed());
  EXPECT_TRUE(service_.RunsDownward(colour));
  auto off = Colour("off", 70);
  // Turned off through the controller with 70 reported earlier: the off state must win over the
  // remembered brightness.
  executor_.Run(off->ApplyAsync(core::LightIntent{.Power = false}, {}));
  EXPECT_FALSE(service_.RunsDownward(off));
  // This call is not a coroutine, so the null controller throws directly, as a kind of
  // std::invalid_argument.
  EXPECT_THROW(service_.CanPlay(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::scenes
