// Writes against a recording light on virtual time: spacing between bursts, ramp steps and hues,
// the brightness cap, a change elsewhere mid-ramp, the write log lines and the camera hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/looks/control/lighting_controller.h"
#include "engine/util/hue_colour.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/fixture_profile.h"
#include "testing/recording_light.h"
#include "testing/scoped_app_log.h"
#include "testing/stub_light_controller.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

// The recording light notes the calls made on it in calls_, and the harness runs a controller over
// it on a virtual clock. Tests compare the calls with the light's state and the time passed. The
// log, the light and the harness are declared in the order in which they depend on each other.
class LightingWritesTest : public ::testing::Test {
 protected:
  LightingWritesTest()
      : calls_(std::make_shared<testing::CallLog>()),
        light_(std::make_shared<testing::RecordingLight>("rec", calls_, "Recording light")),
        h_(std::vector<std::shared_ptr<core::ILight>>{light_}) {
    // Setting the start state goes through the recording light, so the calls are cleared
    // afterwards and each test sees only its own.
    h_.Set("rec", {.Power = true, .Brightness = 40, .Mode = "white", .TemperatureK = 4000});
    calls_->Clear();
  }

  // Reads the values back from the recorded text, in the order of the calls. Tests use the count
  // as the number of ramp steps.
  std::vector<double> BrightnessWrites() const {
    std::vector<double> out;
    for (const auto& call : calls_->Calls()) {
      if (call.method == "SetBrightnessAsync") out.push_back(std::stod(call.value));
    }
    return out;
  }

  // An operation that failed also counts as done, so its exception is thrown again here. Without
  // that a failed write would pass as a finished one.
  template <class T>
  void Finish(testing::Outcome<T>& outcome) {
    ASSERT_TRUE(h_.RunUntilDone(outcome, 5min));
    if (outcome.Failed()) std::rethrow_exception(outcome.Error());
  }

  LightingController& C() { return h_.Controller(); }
  std::shared_ptr<core::ILightController> Rec() { return h_.Light("rec"); }

  // Declared first and so destroyed last, which keeps the log in place while the harness is torn
  // down.
  testing::ScopedAppLog log_;
  std::shared_ptr<testing::CallLog> calls_;
  std::shared_ptr<testing::RecordingLight> light_;
  ControllerHarness h_;
};

TEST_F(LightingWritesTest, ABurstWaitsForTheRestOfTheSpacing) {
  auto first = h_.Executor().Start(C().WriteAsync(Rec(), {.Brightness = 30}, {}, false));
  Finish(first);
  h_.Executor().AdvanceAndRun(h_.Clock(), 1200ms);
  auto wait = h_.Executor().Start(C().WaitForWriteSpacingAsync({}));
  // The spacing is 2 s from the last write: 1200 + 790 = 1990 ms is still too early, and the next
  // 10 ms complete it.
  h_.Executor().AdvanceAndRun(h_.Clock(), 790ms);
  EXPECT_FALSE(wait.Done());
  h_.Executor().AdvanceAndRun(h_.Clock(), 10ms);
  EXPECT_TRUE(wait.Done());
  // Once the spacing has passed a burst starts at once.
  auto later = h_.Executor().Start(C().WaitForWriteSpacingAsync({}));
  // Runs what is ready without moving the clock, so the second wait can finish only if it needs no
  // time at all.
  h_.Executor().RunUntilIdle();
  EXPECT_TRUE(later.Done());
}

TEST_F(LightingWritesTest, RampsTakeOneStepPerTwoPoints) {
  struct Case {
    const char* name;
    core::LightIntent start;
    core::LightIntent target;
    std::size_t writes;
    core::Duration takes;
  };
  // A step covers two points and steps are 250 ms apart, with the first one written at once. From
  // 0 to 100 that is 50 writes and 49 gaps. From 40 to 41 it is a single step with no gap. From 60
  // to off it is 30 steps, the last of which switches off, which leaves 29 brightness writes and
  // 29 gaps.
  const std::vector<Case> cases = {
      {"0 to 100", {.Power = false}, {.Power = true, .Brightness = 100}, 50, 49 * 250ms},
      {"40 to 41", {.Power = true, .Brightness = 40}, {.Power = true, .Brightness = 41}, 1, 0ms},
      {"60 to off", {.Power = true, .Brightness = 60}, {.Power = false}, 29, 29 * 250ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h_.Set("rec", c.start);
    // Drops the calls made by setting the start state, which would otherwise be counted as ramp
    // steps.
    calls_->Clear();
    // The previous case has just written. Without this pause the rest of the 2 s spacing would be
    // added to the time measured for the ramp.
    h_.Executor().AdvanceAndRun(h_.Clock(), 3s);  // past the spacing
    const core::TimePoint begin = h_.Clock().Now();
    auto ramp = h_.Executor().Start(
        C().RampLightsAsync({{Rec(), Rec()->State(), c.target}}, core::CancellationToken{}));
    Finish(ramp);
    EXPECT_EQ(BrightnessWrites().size(), c.writes);
    EXPECT_EQ(Rec()->State().IsOn, c.target.Power.value_or(true));
    // The last step has to land on the target exactly. A ramp to off has no target brightness, so
    // there is nothing to compare.
    if (c.target.Brightness) EXPECT_EQ(Rec()->State().Brightness, *c.target.Brightness);
    EXPECT_LE(h_.Clock().Now() - begin, c.takes + 10ms);
    // The lower bound is exact, since a ramp that ends early has skipped a gap. The upper one
    // leaves 10 ms for the way the virtual clock is moved on.
    EXPECT_GE(h_.Clock().Now() - begin, c.takes);
  }
}

TEST_F(LightingWritesTest, RampIntent) {
  core::LightControlState colour;
  colour.IsOn = true;
  colour.Brightness = 40;
  colour.Mode = "colour";
  // The state holds its hue in degrees while the intent holds a colour, so both forms are covered.
  // The result is turned back from a colour into degrees, and the comparisons allow 1.5 degrees
  // for that.
  const auto hue_at = [&](double from, double to, double x) {
    core::LightControlState s = colour;
    s.HueDegrees = from;
    const core::LightIntent i = LightingController::RampIntent(
        s, {.Brightness = 40, .Mode = "colour", .Colour = util::HueColour::ToColour(to, 100)}, x);
    return util::HueColour::FromColour(*i.Colour);
  };
  // 350 to 10 goes through 0; 0 to 180 goes down through 270.
  EXPECT_LT(LightOutput::HueDistance(hue_at(350, 10, 0.5), 0), 1.5);
  // The short way from 350 to 10 is 20 degrees, and a quarter of it is 5, so 355. Interpolating
  // the plain numbers would give 265.
  EXPECT_LT(LightOutput::HueDistance(hue_at(350, 10, 0.25), 355), 1.5);
  EXPECT_LT(LightOutput::HueDistance(hue_at(0, 180, 0.5), 270), 1.5);

  core::LightControlState white;
  white.IsOn = true;
  white.Brightness = 60;
  white.Mode = "white";
  white.TemperatureK = 3000;
  const core::LightIntent warmer{.Brightness = 20, .Mode = "white", .TemperatureK = 5000};
  // Halfway from 60 to 20 is 40, and halfway from 3000 to 5000 K is 4000. The intent carries no
  // Power, as the light is already on.
  EXPECT_EQ(LightingController::RampIntent(white, warmer, 0.5),
            (core::LightIntent{.Brightness = 40, .Mode = "white", .TemperatureK = 4000}));
  // Another tone jumps to its colour while the brightness fades.
  const core::LightIntent red{
      .Brightness = 20, .Mode = "colour", .Colour = util::HueColour::ToColour(0, 100)};
  EXPECT_EQ(LightingController::RampIntent(white, red, 0.5),
            (core::LightIntent{.Brightness = 40, .Mode = "colour", .Colour = red.Colour}));
  // An off light starts from 0 and takes the colour at once.
  core::LightControlState off = white;
  // Brightness remains 60 in the state. Half of the way from 0 to 20 is the 10 expected below,
  // whereas starting from 60 would give 40.
  off.IsOn = false;
  EXPECT_EQ(LightingController::RampIntent(off, warmer, 0.5),
            (core::LightIntent{.Brightness = 10, .Mode = "white", .TemperatureK = 5000}));
  // Switching off dims while on and switches off at the last step.
  EXPECT_EQ(LightingController::RampIntent(white, {.Power = false}, 0.25),
            (core::LightIntent{.Brightness = 45}));
  // Up to here a ramp to off writes brightness only, for example 60 × 0.75 = 45 at a quarter. The
  // last step carries Power alone and no brightness of 0.
  EXPECT_EQ(LightingController::RampIntent(white, {.Power = false}, 1),
            (core::LightIntent{.Power = false}));
}

TEST_F(LightingWritesTest, AChangeElsewhereMidRampStopsBeforeTheNextWrite) {
  h_.Executor().AdvanceAndRun(h_.Clock(), 3s);
  auto ramp = h_.Executor().Start(C().RampLightsAsync(
      {{Rec(), Rec()->State(), {.Power = true, .Brightness = 100}}}, core::CancellationToken{}));
  // Long enough for several steps of 250 ms and far too short for the 30 steps from 40 to 100, so
  // the ramp is caught in the middle.
  h_.Executor().AdvanceAndRun(h_.Clock(), 1s);
  ASSERT_FALSE(ramp.Done());
  const std::size_t written = BrightnessWrites().size();
  ASSERT_GT(written, 1u);
  // Passes the light's own current state, so the ramp stops because an intervention was reported,
  // not because of a differing value.
  C().Intervene(*Rec(), "state update", std::nullopt, Rec()->State());
  ASSERT_TRUE(h_.RunUntilDone(ramp, 1min));
  // The ramp ends as failed, not as finished, so its caller can tell that the target was not
  // reached. The unchanged number of writes shows that no further step slipped through.
  EXPECT_TRUE(ramp.Failed());
  EXPECT_EQ(BrightnessWrites().size(), written);
  EXPECT_EQ(C().PendingIntervention(), "Recording light");
  EXPECT_EQ(C().StatusText(), "Paused: Recording light was changed elsewhere");
}

TEST_F(LightingWritesTest, TheCapAppliesOnlyWhenAsked) {
  // The limit of 60 lies in the measured profile and not in the light, which takes 90 when the cap
  // is not asked for.
  testing::FixtureLight rec{.Id = "rec",
                            .Capabilities = Rec()->Capabilities(),
                            .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1},
                            .MaxBrightness = 60};
  C().Load(testing::FixtureProfileBuilder().Ambient({0.05, 0.05, 0.05}).Light(rec).Build(),
           std::nullopt);
  struct Case {
    bool cap;
    double written;
  };
  for (const Case& c : {Case{true, 60}, Case{false, 90}}) {
    SCOPED_TRACE(c.cap);
    auto write = h_.Executor().Start(C().WriteAsync(Rec(), {.Brightness = 90}, {}, c.cap));
    Finish(write);
    EXPECT_EQ(Rec()->State().Brightness, c.written);
    // The expected state follows the value written, not the one asked for. If it kept 90 after a
    // capped write, the light's own report of 60 would look like a change made elsewhere.
    EXPECT_EQ(C().ExpectedState("rec")->Brightness, c.written);
  }
}

TEST_F(LightingWritesTest, BrightnessOnlyWritesKeepTheExpectedColour) {
  auto tone = h_.Executor().Start(
      C().WriteAsync(Rec(), {.Brightness = 50, .Mode = "white", .TemperatureK = 3500}, {}, false));
  Finish(tone);
  const core::LightControlState expected = *C().ExpectedState("rec");
  // The light reports another temperature back; a brightness-only write must not adopt it.
  h_.Executor().Run(light_->SetTemperatureAsync(5000, {}));
  auto dim = h_.Executor().Start(C().WriteAsync(Rec(), {.Brightness = 30}, {}, false));
  Finish(dim);
  // Only the brightness may differ from the earlier expectation. The temperature has to stay at
  // 3500 K, although the light itself now stands at 5000 K.
  core::LightControlState now = expected;
  now.Brightness = 30;
  EXPECT_EQ(*C().ExpectedState("rec"), now);
}

TEST_F(LightingWritesTest, PageEditsWriteOnlyAPresentLightAndEndAPause) {
  // Two edits that must not write: one names a light that isn't there, the other has a function
  // that returns no intent. Both give false, and the recorded calls stay empty.
  auto unknown = h_.Executor().Start(C().SetLightAsync("nope", {.Brightness = 10}, {}));
  h_.Executor().RunUntilIdle();
  EXPECT_FALSE(unknown.Value());
  auto nothing = h_.Executor().Start(C().UpdateLightAsync(
      "rec", [](core::ILightController&) { return std::optional<core::LightIntent>(); }, {}));
  h_.Executor().RunUntilIdle();
  EXPECT_FALSE(nothing.Value());
  EXPECT_TRUE(calls_->Calls().empty());

  C().Intervene(*Rec(), "state update", std::nullopt, Rec()->State());
  ASSERT_TRUE(C().PendingIntervention());
  auto edit = h_.Executor().Start(C().SetLightAsync("rec", {.Brightness = 90}, {}));
  h_.Executor().RunUntilIdle();
  EXPECT_TRUE(edit.Value());
  EXPECT_FALSE(C().PendingIntervention());
  // A page edit is not capped and counts as the user's own change.
  EXPECT_EQ(Rec()->State().Brightness, 90);
  // A count of exactly one: neither the edit without an intent nor the test's own setup was
  // counted as a change by the user.
  EXPECT_EQ(h_.Usage()->Read("rec").BrightnessCount, 1);
}

TEST(LightingWriteLogTest, LinesByteForByte) {
  testing::ScopedAppLog log;
  core::LightControlState key;
  key.IsOn = true;
  key.Brightness = 48.5;
  key.Mode = "white";
  key.TemperatureK = 5600;
  key.Availability = core::LightAvailability::Ready;
  // Keeps the brightness and temperature of the other light and differs only in being off. The log
  // has to say "now off" and must not print the stored 48.5 %.
  core::LightControlState fill = key;
  fill.IsOn = false;
  const auto caps = testing::FixtureProfileBuilder::White();
  auto a = std::make_shared<testing::StubLightController>("key", caps, key, "Key");
  auto b = std::make_shared<testing::StubLightController>("fill", caps, fill, "Fill");
  LightingSolution solution;
  solution.Lights = {LightSetting{.LightId = "key", .Brightness = 50, .TemperatureK = 5600},
                     LightSetting{.LightId = "fill", .Brightness = 0}};
  // Without a set of lights every light is logged, joined into one line. With a set, the second
  // call logs only the lights whose pointers are in it.
  LightingController::LogWrites({a, b}, solution, nullptr);
  const std::set<const core::ILightController*> only{b.get()};
  LightingController::LogWrites({a, b}, solution, &only);
  EXPECT_EQ(log.Messages(),
            (std::vector<std::string>{
                "[lighting] Wrote Key asked 50% 5600 K, now 48.5% 5600 K; Fill asked 0% , now off",
                "[lighting] Wrote Fill asked 0% , now off"}));
}

// A camera sampler's exposure lock, recorded.
class LockingSampler final : public IFaceSampler, public IExposureLockingSampler {
 public:
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken) override {
    co_return std::nullopt;
  }
  // Counts before it throws, so a failed attempt is visible in the number of locks as well.
  core::Task<void> LockExposureAsync(core::CancellationToken) override {
    ++locks;
    if (fail) throw std::runtime_error("no controls");
    co_return;
  }
  core::Task<void> UnlockExposureAsync() override {
    ++unlocks;
    co_return;
  }
  int locks = 0;
  int unlocks = 0;
  bool fail = false;
};

TEST(LightingCameraHoldTest, HoldsOnlyCameraSamplersWhenAsked) {
  testing::ScopedAppLog log;
  ControllerHarness h({"mock-dimmer"});
  LightingController& c = h.Controller();
  struct Case {
    const char* name;
    bool setting;
    bool fail;
    int locks;
    // The full log line expected for the case, or empty where no warning is expected.
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"held", true, false, 1, ""},
      {"setting off", false, false, 0, ""},
      {"lock fails", true, true, 1, "[lighting] Camera hold unavailable: no controls"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new sampler for each case, so its counters start at 0 and nothing held in an earlier case
    // carries over.
    auto sampler = std::make_shared<LockingSampler>();
    sampler->fail = k.fail;
    c.SetHoldCameraSettings(k.setting);
    h.Executor().Run(c.HoldCameraAsync(sampler, {}));
    h.Executor().Run(c.HoldCameraAsync(sampler, {}));  // a held sampler is not locked again
    EXPECT_EQ(sampler->locks, k.locks);
    // Even a failed lock leaves the sampler recorded, so the release unlocks it.
    EXPECT_EQ(c.HoldsCamera(), k.locks > 0);
    h.Executor().Run(c.ReleaseCameraAsync());
    // One unlock for each lock attempt, the failed one included, and none when the setting is off.
    // The release must not touch a camera that was never held.
    EXPECT_EQ(sampler->unlocks, k.locks);
    EXPECT_FALSE(c.HoldsCamera());
    const auto messages = log.Messages();
    // The failing case calls for the hold twice but warns once, since the second call finds the
    // sampler already recorded and does not try again.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), k.warning), k.warning.empty() ? 0 : 1);
  }
  // The simulated sampler has no exposure to lock.
  c.SetHoldCameraSettings(true);
  h.Executor().Run(c.HoldCameraAsync(h.Sampler(), {}));
  EXPECT_FALSE(c.HoldsCamera());
}

}  // namespace
}  // namespace lumora::looks
