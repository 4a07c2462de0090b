// The continuous hold over the four mock lights and the simulated face, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "engine/core/log/app_log.h"
#include "engine/looks/control/lighting_controller.h"
#include "testing/looks/controller_harness.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::ControllerHarness;

constexpr char kKeeping[] = "Keeping lighting up to date";

// The simulated face seen through a camera that can hold its exposure, with the head turned by a
// chosen yaw, a face that can leave and a camera that can fail.
class TurningSampler final : public IFaceSampler, public IExposureLockingSampler {
 public:
  explicit TurningSampler(std::shared_ptr<SimulatedFaceSampler> inner) : inner_(std::move(inner)) {}

  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken token) override {
    std::optional<FaceSample> sample = co_await inner_->SampleAsync(token);
    if (failure) throw std::runtime_error(failure);
    if (!present) co_return std::nullopt;
    if (sample) sample->YawDegrees += yaw;
    co_return sample;
  }
  core::Task<void> LockExposureAsync(core::CancellationToken) override {
    locked = true;
    co_return;
  }
  core::Task<void> UnlockExposureAsync() override {
    locked = false;
    co_return;
  }

  double yaw = 0;
  bool present = true;
  const char* failure = nullptr;
  bool locked = false;

 private:
  std::shared_ptr<SimulatedFaceSampler> inner_;
};

// Answers the samples it is given, one per request, then `rest` for ever.
class QueuedSampler final : public IFaceSampler {
 public:
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken) override {
    ++requests;
    if (queue.empty()) co_return rest;
    std::optional<FaceSample> next = queue.front();
    queue.pop_front();
    co_return next;
  }

  std::deque<std::optional<FaceSample>> queue;
  std::optional<FaceSample> rest;
  int requests = 0;
};

// The simulated face with its regions frozen at the first sample: the lights no longer change
// what the camera sees.
class FrozenSampler final : public IFaceSampler {
 public:
  explicit FrozenSampler(std::shared_ptr<SimulatedFaceSampler> inner) : inner_(std::move(inner)) {}
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken token) override {
    std::optional<FaceSample> sample = co_await inner_->SampleAsync(token);
    if (!sample) co_return sample;
    if (!regions_) regions_ = sample->Regions;
    sample->Regions = *regions_;
    co_return sample;
  }

 private:
  std::shared_ptr<SimulatedFaceSampler> inner_;
  std::optional<std::vector<RegionReading>> regions_;
};

class LightingHoldTest : public ::testing::Test {
 protected:
  LightingHoldTest() {
    h_.FollowAmbient(ambient_);
    h_.StartAtThirty();
  }

  ProfilePtr Measure() { return h_.Measure(); }

  LightingTarget Look(const std::string& id, double percent) { return h_.Look(id, percent); }

  // Measures, then holds "daylight" at 65 % with deadbands wide enough for the face to stay
  // within them.
  void StartHold() {
    ASSERT_TRUE(Measure());
    C().SetTolerances({.Brightness = 0.2, .Colour = 0.2});
    sampler_ = std::make_shared<TurningSampler>(h_.Sampler());
    auto started = h_.Executor().Start(C().StartContinuousAsync(sampler_, Look("daylight", 65)));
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

  // Runs until the next adjustment pass has been logged, at most `limit`.
  std::optional<core::LogEntry> NextPass(core::Duration limit) {
    const std::size_t before = Passes().size();
    if (!h_.RunUntil([&] { return Passes().size() > before; }, limit)) return std::nullopt;
    return Passes().back();
  }

  LightingController& C() { return h_.Controller(); }

  std::shared_ptr<double> ambient_ = std::make_shared<double>(0.085);
  std::shared_ptr<TurningSampler> sampler_;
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
  EXPECT_FALSE(sampler_->locked);
}

TEST_F(LightingHoldTest, ABrighterRoomGivesThreeDriftedSamplesAndACycleThatAdjusts) {
  StartHold();
  ASSERT_TRUE(NextPass(40s));  // a first quiet cycle: the watch starts afresh from here
  const core::WallTime quiet = h_.Clock().WallNow();
  *ambient_ = 0.25;
  const std::optional<core::LogEntry> pass = NextPass(40s);
  ASSERT_TRUE(pass);
  // Three samples about 3 s apart, well before the 30 s of a full watch.
  EXPECT_LT(pass->timestamp_utc - quiet, 20s);
  EXPECT_GE(pass->timestamp_utc - quiet, 9s);
  EXPECT_EQ(pass->message.find("writes 0,"), std::string::npos) << pass->message;
}

TEST_F(LightingHoldTest, AChangeMadeElsewherePausesTheHoldUntilTheUserReturnsToTheLook) {
  StartHold();
  const core::LightControlState expected = h_.Light("mock-warm-panel")->State();
  h_.UserChange("mock-warm-panel", {.Brightness = 5});
  EXPECT_EQ(C().StatusText(), "Paused: Mock warm panel was changed elsewhere");
  EXPECT_EQ(C().Activity(), LightingActivity::Paused);
  EXPECT_EQ(C().ActivityReason(), LightingActivityReason::ChangedElsewhere);
  const core::LightControlState user = h_.Light("mock-warm-panel")->State();

  h_.RecordChanges();
  const std::size_t passes = Passes().size();
  h_.RunUntil([] { return false; }, 10min);
  EXPECT_TRUE(h_.Changes().empty());
  EXPECT_EQ(Passes().size(), passes);
  EXPECT_TRUE(C().HoldRunning());
  EXPECT_EQ(h_.Light("mock-warm-panel")->State(), user);

  C().ReturnToPreset();
  ASSERT_TRUE(h_.RunUntil([&] { return C().StatusText() == kKeeping; }, 1min)) << C().StatusText();
  EXPECT_EQ(C().Activity(), LightingActivity::Holding);
  EXPECT_FALSE(C().PendingIntervention());
  EXPECT_TRUE(LightingController::SameOutput(expected, h_.Light("mock-warm-panel")->State()));
  // Ramped, not set at once: from 5 % back up in several writes.
  EXPECT_GT(h_.Changes().size(), 2u);
}

TEST_F(LightingHoldTest, ReturnToPresetDoesNothingWithoutAPause) {
  StartHold();
  C().ReturnToPreset();
  h_.RecordChanges();
  h_.RunUntil([] { return false; }, 20s);
  EXPECT_EQ(C().StatusText(), kKeeping);
  EXPECT_TRUE(h_.Changes().empty());
}

TEST_F(LightingHoldTest, AHeadTurnedByMoreThanFifteenDegreesPausesTheHold) {
  StartHold();
  sampler_->yaw = 15;
  ASSERT_TRUE(NextPass(40s));
  EXPECT_EQ(C().StatusText(), kKeeping);

  sampler_->yaw = 15.1;
  h_.RunUntil([&] { return C().ActivityReason() == LightingActivityReason::HeadTurned; }, 40s);
  EXPECT_EQ(C().StatusText(), "Paused: face the camera directly.");
  EXPECT_EQ(C().Activity(), LightingActivity::Paused);
  EXPECT_TRUE(C().HoldRunning());
  EXPECT_TRUE(C().HoldStatus());
}

TEST_F(LightingHoldTest, HeadTurnedIsMoreThanFifteenDegreesEitherWay) {
  StartHold();
  const ProfilePtr profile = C().Profile();
  struct Case {
    double yaw;
    double pitch;
    bool turned;
  };
  for (const Case& c : {Case{15, 0, false}, Case{-15, 0, false}, Case{15.1, 0, true},
                        Case{0, -15.1, true}, Case{0, 15, false}}) {
    SCOPED_TRACE(::testing::PrintToString(c.yaw) + "/" + ::testing::PrintToString(c.pitch));
    FaceSample sample;
    sample.YawDegrees = profile->HeadYawDegrees + c.yaw;
    sample.PitchDegrees = profile->HeadPitchDegrees + c.pitch;
    EXPECT_EQ(C().HeadTurned(sample), c.turned);
  }
}

TEST_F(LightingHoldTest, StopKeepActiveMidCycleLeavesTheLightsAndClearsTheHoldsStatus) {
  StartHold();
  ASSERT_TRUE(NextPass(40s));
  *ambient_ = 0.25;
  // Mid-cycle: the cycle is moving the lights.
  ASSERT_TRUE(h_.RunUntil([&] { return C().Activity() == LightingActivity::Adjusting; }, 40s));
  ASSERT_TRUE(sampler_->locked);
  Stop();
  EXPECT_EQ(C().StatusText(), "");
  EXPECT_EQ(C().Activity(), LightingActivity::Idle);
  EXPECT_FALSE(sampler_->locked);
  h_.RecordChanges();
  h_.RunUntil([] { return false; }, 2min);
  EXPECT_TRUE(h_.Changes().empty());
}

TEST_F(LightingHoldTest, AMeasurementStartedMidCycleGetsTheLockAndTheHoldStaysStopped) {
  StartHold();
  ASSERT_TRUE(NextPass(40s));
  *ambient_ = 0.25;
  ASSERT_TRUE(h_.RunUntil([&] { return C().Activity() == LightingActivity::Adjusting; }, 40s));
  auto measured = h_.Executor().Start(
      C().MeasureAsync(h_.Sampler(), FaceSource::Simulated, [](const MeasureProgress&) {}));
  h_.Executor().RunUntilIdle();
  EXPECT_TRUE(C().OperationRunning());
  ASSERT_TRUE(h_.RunUntilDone(measured, 30min));
  EXPECT_TRUE(measured.Value()) << C().StatusText();
  EXPECT_FALSE(C().HoldRunning());
  const std::size_t passes = Passes().size();
  h_.RecordChanges();
  h_.RunUntil([] { return false; }, 2min);
  EXPECT_EQ(Passes().size(), passes);
  EXPECT_TRUE(h_.Changes().empty());
  EXPECT_FALSE(C().HoldRunning());
}

TEST_F(LightingHoldTest, TheAutotuneCheckEndsTheHold) {
  StartHold();
  h_.SetAutotune(true);
  ASSERT_TRUE(h_.RunUntil([&] { return !C().HoldRunning(); }, 40s));
  EXPECT_EQ(C().StatusText(), "Autotune is on");
  EXPECT_EQ(C().Activity(), LightingActivity::Paused);
  EXPECT_EQ(C().ActivityReason(), LightingActivityReason::Autotune);
  EXPECT_FALSE(sampler_->locked);
  Stop();
  EXPECT_EQ(C().StatusText(), "Autotune is on");
}

TEST_F(LightingHoldTest, TheWatchEndsAfterThreeDriftedSamplesInARowOrAfterThirtySeconds) {
  StartHold();
  Stop();  // the look and the face it settled at stay
  const FaceSample within = *C().LastSample();
  FaceSample drifted = within;
  for (RegionReading& r : drifted.Regions) {
    r.Mean = util::LinearRgb{r.Mean.R * 1.6, r.Mean.G * 1.6, r.Mean.B * 1.6};
  }
  const std::optional<FaceSample> skipped;  // no face
  struct Case {
    std::string name;
    std::vector<std::optional<FaceSample>> samples;
    bool early;
    int requests;  // samples taken when the watch ended early
  };
  for (const Case& c : {
           Case{"two drifts, one within, three drifts",
                {drifted, drifted, within, drifted, drifted, drifted},
                true,
                6},
           Case{"a sample without a face leaves the count alone",
                {drifted, drifted, skipped, drifted},
                true,
                4},
           Case{"two drifts, one within, two drifts, within",
                {drifted, drifted, within, drifted, drifted},
                false,
                0},
           Case{"within throughout", {}, false, 0},
       }) {
    SCOPED_TRACE(c.name);
    auto sampler = std::make_shared<QueuedSampler>();
    sampler->queue.assign(c.samples.begin(), c.samples.end());
    sampler->rest = within;
    const core::TimePoint start = h_.Clock().Now();
    auto watch = h_.Executor().Start(C().WatchAsync(sampler, {}));
    ASSERT_TRUE(h_.RunUntilDone(watch, 1min));
    const core::Duration took = h_.Clock().Now() - start;
    if (c.early) {
      EXPECT_EQ(sampler->requests, c.requests);
      // One sample about every 3 s.
      EXPECT_GE(took, c.requests * 3s);
      EXPECT_LT(took, c.requests * 3s + 1s);
    } else {
      EXPECT_GE(took, 30s);
      EXPECT_LT(took, 31s);
    }
  }
}

TEST_F(LightingHoldTest, ReturnToPresetWakesTheWatchAtOnce) {
  StartHold();
  h_.UserChange("mock-warm-panel", {.Brightness = 5});
  ASSERT_TRUE(C().PendingIntervention());
  h_.RunUntil([] { return false; }, 5s);
  const core::TimePoint asked = h_.Clock().Now();
  C().ReturnToPreset();
  ASSERT_TRUE(h_.RunUntil([&] { return C().StatusText().starts_with("Returning to "); }, 30s));
  EXPECT_LT(h_.Clock().Now() - asked, 1s);
}

TEST_F(LightingHoldTest, StopContinuousWhileStartingCancelsTheApplyAndLeavesTheLights) {
  ASSERT_TRUE(Measure());
  for (const auto& light : h_.Lights()) h_.Set(light->Id(), {.Power = false});
  const auto lights = h_.Lights();
  h_.RecordChanges();
  auto started = h_.Executor().Start(C().StartContinuousAsync(h_.Sampler(), Look("daylight", 65)));
  // Stopped once the apply has switched a light on.
  ASSERT_TRUE(h_.RunUntil([&] { return !h_.Changes().empty(); }, 5min));
  ASSERT_TRUE(C().Starting());
  ASSERT_TRUE(C().OperationRunning());
  auto stopped = h_.Executor().Start(C().StopContinuousAsync());
  ASSERT_TRUE(h_.RunUntilDone(stopped, 1min));
  ASSERT_TRUE(h_.RunUntilDone(started, 1min));
  EXPECT_FALSE(started.Value());
  EXPECT_FALSE(C().HoldRunning());
  EXPECT_FALSE(C().Starting());
  EXPECT_EQ(C().StatusText(), "Applying cancelled");
  // Not put back: the light switched on stays on.
  EXPECT_TRUE(std::any_of(lights.begin(), lights.end(),
                          [](const auto& light) { return light->State().IsOn; }));
  const std::size_t changes = h_.Changes().size();
  h_.RunUntil([] { return false; }, 2min);
  EXPECT_EQ(h_.Changes().size(), changes);
}

TEST_F(LightingHoldTest, AMissingFacePausesTheHoldUntilItIsBack) {
  StartHold();
  sampler_->present = false;
  ASSERT_TRUE(
      h_.RunUntil([&] { return C().ActivityReason() == LightingActivityReason::NoFace; }, 2min));
  EXPECT_EQ(C().StatusText(), "Paused: can't see your face. Face the camera directly.");
  EXPECT_EQ(C().Activity(), LightingActivity::Paused);
  EXPECT_TRUE(C().HoldRunning());
  sampler_->present = true;
  ASSERT_TRUE(h_.RunUntil([&] { return C().StatusText() == kKeeping; }, 2min)) << C().StatusText();
  EXPECT_TRUE(C().HoldRunning());
}

TEST_F(LightingHoldTest, AnyOtherFailureEndsTheHoldWithItsMessage) {
  StartHold();
  sampler_->failure = "Camera unplugged.";
  ASSERT_TRUE(h_.RunUntil([&] { return !C().HoldRunning(); }, 1min));
  EXPECT_EQ(C().StatusText(), "Continuous stopped: Camera unplugged.");
  EXPECT_EQ(C().Activity(), LightingActivity::Idle);
  EXPECT_FALSE(C().HoldStatus());
  EXPECT_FALSE(sampler_->locked);
  const auto messages = log_.Messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.starts_with("[lighting] Continuous failed: ") &&
           m.find("Camera unplugged.") != std::string::npos;
  }));
  // The stop afterwards leaves the hold's last word.
  Stop();
  EXPECT_EQ(C().StatusText(), "Continuous stopped: Camera unplugged.");
}

// The simulated face stamped with a camera's identity; while the controller measures, another
// camera's.
class SwitchingCameraSampler final : public IFaceSampler {
 public:
  SwitchingCameraSampler(std::shared_ptr<SimulatedFaceSampler> inner,
                         const LightingController& controller)
      : inner_(std::move(inner)), controller_(controller) {}

  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken token) override {
    std::optional<FaceSample> sample = co_await inner_->SampleAsync(token);
    if (sample) {
      sample->Camera = CameraSampleMetadata{
          .Identity = controller_.Measuring() ? kOther : kMeasured, .Controls = std::nullopt};
    }
    co_return sample;
  }

  static inline const CameraCaptureIdentity kMeasured{
      .CameraId = "desk", .Width = 1280, .Height = 720, .PixelFormat = "NV12"};
  static inline const CameraCaptureIdentity kOther{
      .CameraId = "usb", .Width = 1280, .Height = 720, .PixelFormat = "NV12"};

 private:
  std::shared_ptr<SimulatedFaceSampler> inner_;
  const LightingController& controller_;
};

TEST_F(LightingHoldTest, ARecheckThatFindsTheCameraChangedEndsTheHold) {
  ASSERT_TRUE(Measure());
  C().SetTolerances({.Brightness = 0.2, .Colour = 0.2});
  auto sampler = std::make_shared<SwitchingCameraSampler>(h_.Sampler(), C());
  auto started = h_.Executor().Start(C().StartContinuousAsync(sampler, Look("daylight", 65)));
  ASSERT_TRUE(h_.RunUntilDone(started, 30min));
  ASSERT_TRUE(started.Value()) << C().StatusText();
  ASSERT_FALSE(C().Rechecked());

  // The measurement as if taken through the desk camera and sure of no light: a look out of
  // reach is rechecked.
  auto uncertain = std::make_shared<LightingProfile>(*C().Profile());
  uncertain->Camera = CameraSampleMetadata{.Identity = SwitchingCameraSampler::kMeasured};
  for (InfluencePtr& influence : *uncertain->Lights) {
    auto copy = std::make_shared<LightInfluence>(*influence);
    copy->Contribution = LightContribution::Uncertain;
    influence = copy;
  }
  C().Load(uncertain, C().Target());

  // A brighter room takes the face out of the look; the cycle rechecks, and the measurement
  // sees another camera.
  *ambient_ = 0.25;
  ASSERT_TRUE(h_.RunUntil([&] { return !C().HoldRunning(); }, 2min)) << C().StatusText();
  EXPECT_TRUE(C().Rechecked());
  EXPECT_EQ(C().StatusText(), "Continuous stopped: Camera changed.");
  EXPECT_EQ(C().Activity(), LightingActivity::Idle);
  EXPECT_FALSE(C().HoldStatus());
  EXPECT_FALSE(C().Measuring());
  // The recheck's profile is not taken.
  EXPECT_EQ(C().Profile(), uncertain);
}

TEST_F(LightingHoldTest, DisposingTheControllerEndsTheHold) {
  StartHold();
  auto disposed = h_.Executor().Start(C().DisposeAsync());
  ASSERT_TRUE(h_.RunUntilDone(disposed, 1min));
  EXPECT_FALSE(C().HoldRunning());
  EXPECT_FALSE(sampler_->locked);
}

TEST_F(LightingHoldTest, AfterAnUnsettledApplyTheHoldStillBeginsWithAFullWatch) {
  ASSERT_TRUE(Measure());
  // A look of its own, the face as every light at full makes it, from lights nearly off: a pass
  // moves a light at most 25 points an iteration, so the apply's one pass ends unsettled.
  for (const auto& light : h_.Lights()) h_.Set(light->Id(), {.Power = true, .Brightness = 100});
  h_.RunUntil([] { return false; }, 1s);
  auto bright = h_.Executor().Start(h_.Sampler()->SampleAsync({}));
  ASSERT_TRUE(h_.RunUntilDone(bright, 1min));
  ASSERT_TRUE(bright.Value());
  const LightingTarget look = LightingTarget::Capture(bright.Value()->Regions);
  for (const auto& light : h_.Lights()) h_.Set(light->Id(), {.Power = true, .Brightness = 1});
  h_.RunUntil([] { return false; }, 1s);

  sampler_ = std::make_shared<TurningSampler>(h_.Sampler());
  auto started = h_.Executor().Start(C().StartContinuousAsync(sampler_, look));
  ASSERT_TRUE(h_.RunUntilDone(started, 30min));
  ASSERT_TRUE(started.Value()) << C().StatusText();
  ASSERT_EQ(C().StatusText(), "Adjusting");

  // The face is still far from the look, so the watch drifts; the first cycle moves a light.
  const core::TimePoint start = h_.Clock().Now();
  h_.RecordChanges();
  ASSERT_TRUE(h_.RunUntil([&] { return !h_.Changes().empty(); }, 40s));
  // Not at once: three drifted watch samples about 3 s apart come first.
  EXPECT_GE(h_.Changes().front().At - start, 9s);
}

TEST_F(LightingHoldTest, AfterThreePassesWithoutProgressCyclesOnlyRenewTheOutcome) {
  ASSERT_TRUE(Measure());
  auto frozen = std::make_shared<FrozenSampler>(h_.Sampler());
  auto first = h_.Executor().Start(frozen->SampleAsync({}));
  ASSERT_TRUE(h_.RunUntilDone(first, 1min));
  ASSERT_TRUE(first.Value());
  // A look a little brighter than the face: every move is tried, makes no progress and is taken
  // back.
  LightingTarget look = LightingTarget::Capture(first.Value()->Regions);
  for (auto& region : *look.Regions) {
    if (region) region->Y *= 1.15;
  }
  auto started = h_.Executor().Start(C().StartContinuousAsync(frozen, look));
  ASSERT_TRUE(h_.RunUntilDone(started, 30min));
  ASSERT_TRUE(started.Value()) << C().StatusText();
  ASSERT_TRUE(h_.RunUntil([&] { return C().StallCount() >= 3; }, 3min));
  // Between cycles.
  ASSERT_TRUE(h_.RunUntil([&] { return C().CanReadPreview(); }, 1min));

  h_.RecordChanges();
  const std::size_t changes = h_.Changes().size();
  const std::size_t passes = log_.Entries().size();
  int changed = 0;
  auto subscription = C().Changed().Subscribe([&] { ++changed; });
  h_.RunUntil([] { return false; }, 100s);
  // Cycles ran (each reads the face) but no light moved and no adjustment pass was logged.
  EXPECT_GT(changed, 0);
  EXPECT_EQ(h_.Changes().size(), changes);
  const auto entries = log_.Entries();
  for (std::size_t k = passes; k < entries.size(); ++k) {
    EXPECT_EQ(entries[k].message.find("%: target Y ["), std::string::npos) << entries[k].message;
  }
  EXPECT_GE(C().StallCount(), 3);
  EXPECT_EQ(C().Activity(), LightingActivity::Holding);
  EXPECT_TRUE(C().StatusText().starts_with("Holding")) << C().StatusText();
  EXPECT_TRUE(C().HoldRunning());
}

// A room without ambient light: with every light off the camera sees no face.
class LightingHoldDarkRoomTest : public LightingHoldTest {
 protected:
  LightingHoldDarkRoomTest() {
    SimulatedSceneOptions options;
    options.MinimumY = 0.01;
    h_.SetSceneOptions(options);
    h_.FollowAmbient(ambient_);
  }
};

TEST_F(LightingHoldDarkRoomTest, WithEveryLightOffAndNoFaceTheCycleAppliesTheLookWithoutAFace) {
  StartHold();
  // The user switches every light off from the page: the controller's own writes, no pause.
  const auto lights = C().ControlledLights(*C().Profile());
  for (const auto& light : lights) {
    auto off = h_.Executor().Start(C().SetLightAsync(light->Id(), {.Power = false}, {}));
    ASSERT_TRUE(h_.RunUntilDone(off, 1min));
    ASSERT_TRUE(off.Value());
  }
  *ambient_ = 0;
  ASSERT_FALSE(C().PendingIntervention());
  h_.RunUntil([] { return false; }, 1s);  // the camera sees a change 0.2 s late
  auto face = h_.Executor().Start(h_.Sampler()->SampleAsync({}));
  ASSERT_TRUE(h_.RunUntilDone(face, 1min));
  ASSERT_FALSE(face.Value());

  const core::TimePoint dark = h_.Clock().Now();
  ASSERT_TRUE(h_.RunUntil(
      [&] {
        return std::any_of(lights.begin(), lights.end(),
                           [](const auto& light) { return light->State().IsOn; });
      },
      40s));
  // The cycle at the end of a full watch, whose samples found no face.
  EXPECT_GE(h_.Clock().Now() - dark, 30s);
  ASSERT_TRUE(
      h_.RunUntil([&] { return !C().OperationRunning() && C().StatusText() == kKeeping; }, 2min))
      << C().StatusText();
  EXPECT_TRUE(C().HoldRunning());
}

}  // namespace
}  // namespace lumora::looks
