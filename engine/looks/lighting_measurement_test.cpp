// Whole measurements over the simulated room and the mock lights, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include "engine/core/log/app_log.h"
#include "engine/core/log/log_file_limits.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/simulated_scene.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/scripted_face_sampler.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

// A mock light's controller whose writes can be made to fail and whose state can report
// nonsense values, as a faulty driver might.
class FaultyController final : public core::ILightController {
 public:
  explicit FaultyController(std::shared_ptr<core::ILightController> inner)
      : inner_(std::move(inner)) {}
  std::string Id() const override { return inner_->Id(); }
  std::string Name() const override { return inner_->Name(); }
  core::LightCapabilities Capabilities() const override { return inner_->Capabilities(); }
  core::LightControlState State() const override {
    core::LightControlState s = inner_->State();
    // Only the returned copy is spoilt. The inner light keeps its true state, so clearing the flag
    // gives finite values again.
    if (not_finite) {
      s.TemperatureK = std::nan("");
      s.Brightness = std::numeric_limits<double>::infinity();
      s.Tint = std::nan("");
    }
    return s;
  }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken cancellation) override {
    // The throw comes before the inner call, so a failed write leaves the inner light as it was.
    if (fail_writes) throw std::runtime_error("link down");
    co_return co_await inner_->ApplyAsync(std::move(intent), std::move(cancellation));
  }
  core::Event<std::string>& PropertyChanged() override { return inner_->PropertyChanged(); }

  bool fail_writes = false;
  bool not_finite = false;

 private:
  std::shared_ptr<core::ILightController> inner_;
};

// Gives each test a fresh set of mock lights behind real controllers, with a virtual clock and an
// executor that run only when the test moves them. A test sets starting states through Apply,
// starts a measurement and drives it with RunToEnd, then compares the controllers' states with
// those it noted before.
class LightingMeasurementTest : public ::testing::Test {
 protected:
  LightingMeasurementTest() {
    for (const auto& light : core::MockLights::Create()) {
      controllers_.push_back(std::make_shared<core::LightController>(light));
      lights_.push_back(controllers_.back());
    }
    clock_->Advance(10s);
  }
  // This body runs before the members are destroyed, so the controllers are disposed of while the
  // clock and executor still exist.
  ~LightingMeasurementTest() override {
    for (const auto& c : controllers_) c->Dispose();
  }

  // Runs the write on the executor before returning, so a state read afterwards can serve as the
  // starting state to compare with.
  void Apply(std::size_t i, core::LightIntent intent) {
    executor_.Run(controllers_[i]->ApplyAsync(std::move(intent), {}));
  }

  // Runs the measurement to its end on the virtual clock; bounded in steps.
  template <typename T>
  void RunToEnd(testing::Outcome<T>& outcome) {
    // At 10 ms a step this allows 200 s of virtual time. A measurement that hangs ends the loop
    // with Done() still false, so callers assert Done() before they read the outcome.
    for (int i = 0; i < 20000 && !outcome.Done(); ++i) {
      executor_.AdvanceAndRun(*clock_, 10ms);
    }
  }

  std::shared_ptr<testing::VirtualClock> clock_ = std::make_shared<testing::VirtualClock>();
  testing::TestExecutor executor_;
  // Holds the same objects in the same order as lights_, so one index means one light in both. The
  // concrete type is needed for Dispose, the interface type for the measurer and the scene.
  std::vector<std::shared_ptr<core::LightController>> controllers_;
  std::vector<std::shared_ptr<core::ILightController>> lights_;
};

TEST_F(LightingMeasurementTest, SimulatedRoomGivesACompleteProfileAndRestoresTheLights) {
  // Starting states of the test's choosing.
  Apply(0, core::LightIntent{.Power = true, .Brightness = 35});
  // The starting states differ in power, brightness and mode, so a restore that put one common
  // state on the lights would show up below.
  Apply(1,
        core::LightIntent{.Power = true, .Brightness = 70, .Mode = "white", .TemperatureK = 3300});
  Apply(2, core::LightIntent{.Power = false});
  Apply(3, core::LightIntent{.Power = true, .Brightness = 10});
  std::vector<core::LightControlState> before;
  // Must come after the writes above and before the measurement, which changes these same lights.
  for (const auto& c : controllers_) before.push_back(c->State());

  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 4242);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights_;
  // The sampler reads faces from a scene built on the very lights the measurer drives, so each
  // write feeds back into the next sample.
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;

  std::vector<MeasureProgress> reports;
  auto outcome = executor_.Start(
      measurer.MeasureAsync([&](const MeasureProgress& p) { reports.push_back(p); }, {}));
  RunToEnd(outcome);
  ASSERT_TRUE(outcome.Done());
  if (outcome.Failed()) {
    try {
      // Rethrowing the stored exception puts its message into the test's failure, and FAIL ends
      // the test before Value() is read from a failed outcome.
      std::rethrow_exception(outcome.Error());
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  const ProfilePtr profile = outcome.Value();
  ASSERT_TRUE(profile);
  EXPECT_TRUE(LightingProfile::IsComplete(*profile));
  EXPECT_EQ(profile->Source, FaceSource::Simulated);
  EXPECT_TRUE(measurer.RestoreFailures.empty());

  const auto& mock = SimulatedScene::MockProfiles();
  for (const auto& influence : *profile->Lights) {
    SCOPED_TRACE(influence->LightId);
    // The scene's own table says where each mock light stands, so the measured directions are
    // compared with the geometry that produced the faces.
    const auto& expected = mock.at(influence->LightId).TowardsLight;
    // A negative Z means that the light stands behind the face. It must not be found contributing
    // and must have no direction, so the comparisons below are skipped for it.
    if (expected.Z < 0) {
      EXPECT_NE(influence->Contribution, LightContribution::Contributing);
      EXPECT_FALSE(influence->Direction);
      continue;
    }
    EXPECT_EQ(influence->Contribution, LightContribution::Contributing);
    ASSERT_TRUE(influence->Direction);
    // Each component may be off by 0.05, as the direction is estimated from samples and not copied
    // from the scene.
    EXPECT_NEAR(influence->Direction->X, expected.X, 0.05);
    EXPECT_NEAR(influence->Direction->Y, expected.Y, 0.05);
    EXPECT_NEAR(influence->Direction->Z, expected.Z, 0.05);
  }
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    SCOPED_TRACE(controllers_[i]->Id());
    const auto now = controllers_[i]->State();
    // The measurement switched and dimmed these lights, so equality here shows that each was put
    // back.
    EXPECT_EQ(now.IsOn, before[i].IsOn);
    EXPECT_EQ(now.Brightness, before[i].Brightness);
    EXPECT_EQ(now.TemperatureK, before[i].TemperatureK);
  }
  ASSERT_FALSE(reports.empty());
  // Progress may stand still but must not fall from one report to the next.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].Fraction, reports[i - 1].Fraction) << reports[i].Text;
  }
  // Only the last report may reach 1, so a listener can take 1 as the end. Writing the bound as i
  // + 1 also avoids an unsigned underflow for an empty list.
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_LT(reports[i].Fraction, 1);
  EXPECT_EQ(reports.back().Fraction, 1);
  // Stored and read back: every number finite, the same lights in the same order. (The shared
  // JSON reader may differ from the writer in a double's last digit, so values are compared
  // through a second trip, which must be exact.)
  const auto read_back = LightingProfile::FromJson(profile->ToJson());
  ASSERT_TRUE(read_back);
  EXPECT_TRUE(LightingProfile::IsComplete(*read_back));
  // Checked before the loop, which indexes both lists by the size of the original.
  ASSERT_EQ(read_back->Lights->size(), profile->Lights->size());
  for (std::size_t i = 0; i < profile->Lights->size(); ++i) {
    EXPECT_EQ((*read_back->Lights)[i]->LightId, (*profile->Lights)[i]->LightId);
    EXPECT_EQ((*read_back->Lights)[i]->Contribution, (*profile->Lights)[i]->Contribution);
  }
  const auto again = LightingProfile::FromJson(read_back->ToJson());
  ASSERT_TRUE(again);
  // The texts are compared and not the profiles: what was read once must write itself again
  // without any change.
  EXPECT_EQ(again->ToJson(), read_back->ToJson());

  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

TEST_F(LightingMeasurementTest, CancellingDuringLevelsRestoresEveryLight) {
  Apply(0, core::LightIntent{.Power = true, .Brightness = 35});
  Apply(1, core::LightIntent{.Power = true, .Brightness = 70});
  Apply(3, core::LightIntent{.Power = true, .Brightness = 10});
  std::vector<core::LightControlState> before;
  // The light at index 2 gets no write in this test, so its own initial state is what it must
  // return to.
  for (const auto& c : controllers_) before.push_back(c->State());

  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 99);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights_;
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;
  core::CancellationSource cancel;
  bool cancelled = false;
  auto outcome = executor_.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        // rfind with position 0 tests for a prefix. The texts that begin with Checking come from
        // the search for a visible level, so this waits for the later measuring stage. The flag
        // makes sure that the source is cancelled once.
        if (!cancelled && p.Text.rfind("Measuring Mock", 0) == 0) {
          cancelled = true;
          cancel.Cancel();
        }
      },
      cancel.Token()));
  RunToEnd(outcome);
  ASSERT_TRUE(outcome.Done());
  // Shows that the measuring stage was reached. Otherwise the test could pass on a failure from
  // some other point.
  EXPECT_TRUE(cancelled);
  ASSERT_TRUE(outcome.Failed());
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), core::OperationCanceled);
  // The restoring writes must get through although the token is already cancelled by then.
  EXPECT_TRUE(measurer.RestoreFailures.empty());
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    SCOPED_TRACE(controllers_[i]->Id());
    EXPECT_EQ(controllers_[i]->State().IsOn, before[i].IsOn);
    EXPECT_EQ(controllers_[i]->State().Brightness, before[i].Brightness);
  }
  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

TEST_F(LightingMeasurementTest, FailingWriteEndsTheRunAfterRestoring) {
  Apply(0, core::LightIntent{.Power = true, .Brightness = 35});
  std::vector<core::LightControlState> before;
  for (const auto& c : controllers_) before.push_back(c->State());
  auto faulty = std::make_shared<FaultyController>(lights_[2]);
  // The measurer gets a copy of the list with the faulty wrapper in slot 2, while the scene goes
  // on watching the real lights.
  std::vector<std::shared_ptr<core::ILightController>> lights = lights_;
  lights[2] = faulty;

  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 5);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights;
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;
  auto outcome = executor_.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        // Writes start to fail only after the first check is reported, so the run is already under
        // way and has lights to put back.
        if (p.Text.rfind("Checking", 0) == 0) faulty->fail_writes = true;
      },
      {}));
  RunToEnd(outcome);
  ASSERT_TRUE(outcome.Done());
  ASSERT_TRUE(outcome.Failed());
  // The error that ended the run must be the one that comes out, not replaced by the second
  // failure during restoring.
  EXPECT_THROW(std::rethrow_exception(outcome.Error()), std::runtime_error);
  // The faulty light cannot be restored either; every other light is.
  EXPECT_EQ(measurer.RestoreFailures, (std::vector<std::string>{faulty->Name()}));
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    // This light refuses writes to the end, so its final state depends on when the failure began.
    if (i == 2) continue;
    SCOPED_TRACE(controllers_[i]->Id());
    EXPECT_EQ(controllers_[i]->State().IsOn, before[i].IsOn);
    EXPECT_EQ(controllers_[i]->State().Brightness, before[i].Brightness);
  }
  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

TEST_F(LightingMeasurementTest, NonFiniteStateValuesStillGiveAStorableProfile) {
  auto faulty = std::make_shared<FaultyController>(lights_[1]);  // the warm panel
  std::vector<std::shared_ptr<core::ILightController>> lights = lights_;
  lights[1] = faulty;
  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 11);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights;
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;
  auto outcome = executor_.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        // From the first check on, the panel reports NaN for temperature and tint and infinity for
        // brightness, while its writes still work.
        if (p.Text.rfind("Checking", 0) == 0) faulty->not_finite = true;
      },
      {}));
  RunToEnd(outcome);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  // Cleared before the results are read, so that the wrapper reports true values again for the
  // rest of the test.
  faulty->not_finite = false;
  const ProfilePtr profile = outcome.Value();
  EXPECT_TRUE(LightingProfile::IsComplete(*profile));
  // JSON has no form for NaN or infinity, so none of the reported nonsense may have entered the
  // profile.
  EXPECT_NO_THROW(profile->ToJson());
  const auto panel = profile->Find(faulty->Id());
  ASSERT_TRUE(panel);
  // The scene watches the inner light, whose real output still reaches the face. The bad report
  // must not make the panel look dark.
  EXPECT_EQ(panel->Contribution, LightContribution::Contributing);
  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

TEST_F(LightingMeasurementTest, RecheckMeasuresOnlyUncertainLights) {
  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 21);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights_;
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;

  // An empty function is accepted as the progress callback, and an empty token means that the run
  // is never cancelled.
  auto first = executor_.Start(measurer.MeasureAsync({}, {}));
  RunToEnd(first);
  ASSERT_TRUE(first.Done());
  ASSERT_FALSE(first.Failed());
  ProfilePtr measured = first.Value();

  // Nothing uncertain (the light behind the face made certain too): the same profile, no probe.
  auto settled = std::make_shared<LightingProfile>(*measured);
  std::vector<InfluencePtr> certain;
  for (const auto& i : *measured->Lights) {
    // Influences are shared and const, so each is copied before it is changed. The profile from
    // the first run stays as measured.
    auto copy = std::make_shared<LightInfluence>(*i);
    if (copy->Contribution == LightContribution::Uncertain) {
      copy->Contribution = LightContribution::Noncontributing;
    }
    certain.push_back(copy);
  }
  settled->Lights = certain;
  int reports = 0;
  auto same = executor_.Start(
      measurer.RecheckUncertainAsync(settled, [&](const MeasureProgress&) { ++reports; }, {}));
  // The clock is not moved here, so the recheck must finish without waiting for any time to pass,
  // which a probe could not do.
  executor_.RunUntilIdle();
  ASSERT_TRUE(same.Done());
  // Compares pointers: with nothing uncertain the recheck returns the profile it was given, not a
  // rebuilt equal one.
  EXPECT_EQ(same.Value(), settled);
  EXPECT_EQ(reports, 0);

  // The dimmer marked uncertain: only it is measured again.
  auto doubtful = std::make_shared<LightingProfile>(*settled);
  std::vector<InfluencePtr> lights = certain;
  auto dimmer = std::make_shared<LightInfluence>(*lights[0]);
  // The test relies on the dimmer being first in the profile, so the position is checked before
  // the entry is replaced.
  ASSERT_EQ(dimmer->LightId, "mock-dimmer");
  dimmer->Contribution = LightContribution::Uncertain;
  lights[0] = dimmer;
  doubtful->Lights = lights;
  std::set<std::string> probed;
  auto recheck = executor_.Start(measurer.RecheckUncertainAsync(doubtful,
                                                                [&](const MeasureProgress& p) {
                                                                  // Some reports belong to no single light. Only those
                                                                  // that name one are collected.
                                                                  if (p.Light)
                                                                    probed.insert(p.Light->Id);
                                                                },
                                                                {}));
  RunToEnd(recheck);
  ASSERT_TRUE(recheck.Done());
  ASSERT_FALSE(recheck.Failed());
  const ProfilePtr merged = recheck.Value();
  // The set holds every light named during the recheck, so a probe of any other one would add a
  // second entry.
  EXPECT_EQ(probed, (std::set<std::string>{"mock-dimmer"}));
  EXPECT_EQ((*merged->Lights)[0]->Contribution, LightContribution::Contributing);
  // Compares pointers: influences that were not measured again are carried into the merged profile
  // as the same objects.
  for (std::size_t i = 1; i < lights.size(); ++i) EXPECT_EQ((*merged->Lights)[i], lights[i]);

  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

TEST_F(LightingMeasurementTest, DarkRoomMeasuresTheBaseLightLastAgainstASubstitute) {
  Apply(0, core::LightIntent{.Power = true, .Brightness = 35});
  std::vector<core::LightControlState> before;
  for (const auto& c : controllers_) before.push_back(c->State());
  SimulatedSceneOptions dark;
  // With no ambient light a face is visible only while some lamp lights it. The measurer therefore
  // has to keep a base light on while it measures the others, and needs another lamp in that role
  // when the base light has its turn.
  dark.AmbientColour = util::LinearRgb{0, 0, 0};
  dark.MinimumY = 0.02;  // no face in the dark
  auto scene = std::make_shared<SimulatedScene>(lights_, *clock_, 77, dark);
  LightingMeasurer measurer(executor_.Get(), clock_);
  measurer.Lights = lights_;
  measurer.Sampler = std::make_shared<SimulatedFaceSampler>(scene);
  measurer.Source = FaceSource::Simulated;
  std::vector<std::string> order;
  auto outcome = executor_.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        // Keeps the order in which lights are measured. Reports from the checking stage are left
        // out, and repeated reports for one light count once.
        if (p.Light && !p.Light->Checking && (order.empty() || order.back() != p.Light->Id)) {
          order.push_back(p.Light->Id);
        }
      },
      {}));
  RunToEnd(outcome);
  ASSERT_TRUE(outcome.Done());
  if (outcome.Failed()) {
    try {
      std::rethrow_exception(outcome.Error());
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  // The first light in order lit the face and was measured last.
  ASSERT_FALSE(order.empty());
  // The dimmer comes last because the others were measured while it made the face visible.
  EXPECT_EQ(order.back(), "mock-dimmer") << ::testing::PrintToString(order);
  const auto dimmer = outcome.Value()->Find("mock-dimmer");
  ASSERT_TRUE(dimmer);
  EXPECT_EQ(dimmer->Contribution, LightContribution::Contributing);
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    SCOPED_TRACE(controllers_[i]->Id());
    // Base light and substitute are both switched along the way, so the restore is checked for
    // every light.
    EXPECT_EQ(controllers_[i]->State().IsOn, before[i].IsOn);
    EXPECT_EQ(controllers_[i]->State().Brightness, before[i].Brightness);
  }
  scene->Dispose();
  executor_.Run(measurer.DisposeAsync());
}

// A brightness-only lamp whose state follows its writes.
class Lamp final : public core::ILightController {
 public:
  std::string Id() const override { return "lamp"; }
  std::string Name() const override { return "Lamp"; }
  core::LightCapabilities Capabilities() const override { return {}; }
  core::LightControlState State() const override { return state_; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken) override {
    // Fields missing from the intent leave the state as it is. The token is ignored, so writes
    // also work after a cancellation.
    if (intent.Power) state_.IsOn = *intent.Power;
    if (intent.Brightness) state_.Brightness = *intent.Brightness;
    co_return core::ApplyResult{state_, {}};
  }
  core::Event<std::string>& PropertyChanged() override { return changed_; }

 private:
  // On at 50 % is the state that the tests expect to find again after measuring.
  core::LightControlState state_{
      .IsOn = true, .Brightness = 50, .Availability = core::LightAvailability::Ready};
  core::Event<std::string> changed_;
};

// Runs one lamp against a scripted face whose luminance is an exact line in brightness, so the
// numbers in the logged summary can be worked out beforehand. The log is process-wide, which is
// why the test resets it on both sides and reads only what came after its own mark.
TEST(LightingMeasurementCameraTest, SummaryLineOfAScriptedCameraRun) {
  auto clock = std::make_shared<testing::VirtualClock>();
  clock->Advance(10s);
  testing::TestExecutor executor;
  auto lamp = std::make_shared<Lamp>();
  // The face lifts by 0.002 per percent of the lamp's brightness while it is on.
  auto sampler =
      std::make_shared<testing::ScriptedFaceSampler>(*clock, [lamp](int, core::TimePoint) {
        // The script reads the lamp at the moment of each sample, so the face follows the
        // measurer's writes without a simulated room.
        const auto s = lamp->State();
        const double y = 0.1 + (s.IsOn ? 0.002 * s.Brightness : 0);
        testing::FaceSampleSpec spec = testing::GreySpec(y);
        // Every sample carries the same camera values, so the exposure stays put and the summary
        // counts 0 re-adjusted probes.
        spec.Camera = testing::FixedCamera();
        return testing::ScriptedFaceSampler::Step{testing::BuildSample(spec), 33ms};
      });
  LightingMeasurer measurer(executor.Get(), clock);
  measurer.Lights = {lamp};
  measurer.Sampler = sampler;
  measurer.Source = FaceSource::Camera;

  const auto folder = std::filesystem::path(::testing::TempDir()) / "measure-summary-log";
  // Removes what an earlier run may have left before the log starts in this folder.
  std::filesystem::remove_all(folder);
  core::AppLog::ResetForTesting();
  core::AppLog::Start(folder, core::LogFileLimits::Engine(), *clock);
  // Taken before the measurement starts, so Recent(mark) returns this run's messages and not older
  // ones.
  const auto mark = core::AppLog::RecentMark();

  auto outcome = executor.Start(measurer.MeasureAsync({}, {}));
  // The same bound as in the fixture's RunToEnd: at most 200 s of virtual time, checked by the
  // assertion that follows.
  for (int i = 0; i < 20000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  core::AppLog::Flush(5s);
  std::vector<std::string> lines;
  // Has to happen before the reset below, which clears the log for whatever test runs next.
  for (const auto& e : core::AppLog::Recent(mark)) lines.push_back(e.message);
  core::AppLog::ResetForTesting();
  std::filesystem::remove_all(folder);

  // 5 % gives 0.1 + 0.002 × 5 = 0.110 and 100 % gives 0.1 + 0.2 = 0.300. These two levels are also
  // the two probes counted.
  const std::string expected =
      "[lighting] Measured with camera exposure Held: re-adjusted in 0 of 2 probes, base lights "
      "off, basis Fixed. Lamp: 5% 0.110, 100% 0.300";
  // The line may stand anywhere among the messages, since other parts of the run can log too.
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(lamp->State().IsOn);
  EXPECT_EQ(lamp->State().Brightness, 50);
  executor.Run(measurer.DisposeAsync());
}

// Uses a lamp that already clips the face at the first level tried, to show that the search goes
// down instead of giving the lamp up, and that the failed level then limits the ramp.
TEST(LightingMeasurementCameraTest, TooBrightAtFivePercentIsTriedLowerAndCapsTheRamp) {
  auto clock = std::make_shared<testing::VirtualClock>();
  clock->Advance(10s);
  testing::TestExecutor executor;
  auto lamp = std::make_shared<Lamp>();
  // A strong lamp: from 5 % on the face clips.
  auto sampler =
      std::make_shared<testing::ScriptedFaceSampler>(*clock, [lamp](int, core::TimePoint) {
        const auto s = lamp->State();
        const double y = 0.1 + (s.IsOn ? 0.004 * s.Brightness : 0);
        testing::FaceSampleSpec spec = testing::GreySpec(y);
        // The luminance at 5 % is only 0.1 + 0.02 = 0.12, so it is the clipped fraction and not
        // the brightness of the face that spoils the reading.
        if (s.IsOn && s.Brightness >= 5) spec.Statistics->BrightClippedFraction = 0.5;
        spec.Camera = testing::FixedCamera();
        return testing::ScriptedFaceSampler::Step{testing::BuildSample(spec), 33ms};
      });
  LightingMeasurer measurer(executor.Get(), clock);
  measurer.Lights = {lamp};
  measurer.Sampler = sampler;
  measurer.Source = FaceSource::Camera;
  auto outcome = executor.Start(measurer.MeasureAsync({}, {}));
  for (int i = 0; i < 20000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  const auto influence = outcome.Value()->Find("lamp");
  ASSERT_TRUE(influence);
  EXPECT_EQ(influence->Contribution, LightContribution::Contributing);
  std::vector<double> levels;
  // Collects the levels that ended up as samples. The clipped probe at 5 % must not be among them.
  for (const auto& r : *influence->Responses) levels.push_back(r->Brightness);
  // 2 % after the failure at 5 %, then the ramp stays below 5 %: floor(sqrt(2 × 5)) = 3.
  EXPECT_EQ(levels, (std::vector<double>{2, 3}));
  // The lamp counts as contributing, but its ramp was cut short far below full brightness, so it
  // is listed as incomplete too.
  EXPECT_EQ(measurer.IncompleteLightIds, (std::vector<std::string>{"lamp"}));
  EXPECT_EQ(lamp->State().Brightness, 50);
  executor.Run(measurer.DisposeAsync());
}

TEST(LightingMeasurementCameraTest, FaintLightIsSearchedAtFiveTwentyAndHundred) {
  auto clock = std::make_shared<testing::VirtualClock>();
  clock->Advance(10s);
  testing::TestExecutor executor;
  auto lamp = std::make_shared<Lamp>();
  // Only full brightness reaches the face.
  auto sampler =
      std::make_shared<testing::ScriptedFaceSampler>(*clock, [lamp](int, core::TimePoint) {
        const auto s = lamp->State();
        // A step instead of a line: 5 % and 20 % leave the face at 0.1, and only 100 % lifts it to
        // 0.15.
        const double y = 0.1 + (s.IsOn && s.Brightness >= 100 ? 0.05 : 0);
        testing::FaceSampleSpec spec = testing::GreySpec(y);
        spec.Camera = testing::FixedCamera();
        return testing::ScriptedFaceSampler::Step{testing::BuildSample(spec), 33ms};
      });
  LightingMeasurer measurer(executor.Get(), clock);
  measurer.Lights = {lamp};
  measurer.Sampler = sampler;
  measurer.Source = FaceSource::Camera;
  std::vector<std::string> probes;
  auto outcome = executor.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        // Keeps only the reports that number a probe, so other progress texts do not disturb the
        // comparison.
        if (p.Text.find("(probe") != std::string::npos) probes.push_back(p.Text);
      },
      {}));
  for (int i = 0; i < 20000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  // The list is exact: the search climbs one level at a time while nothing shows, and once 100 %
  // is seen no further numbered probe follows.
  EXPECT_EQ(probes, (std::vector<std::string>{
                        "Checking Lamp: white, brightness 5% (probe 1)...",
                        "Checking Lamp: white, brightness 20% (probe 2)...",
                        "Checking Lamp: white, brightness 100% (probe 3)...",
                    }));
  const auto influence = outcome.Value()->Find("lamp");
  ASSERT_TRUE(influence);
  EXPECT_EQ(influence->Contribution, LightContribution::Contributing);
  // Unlike the clipping lamp, one that is faint at low levels is not treated as cut short.
  EXPECT_TRUE(measurer.IncompleteLightIds.empty());
  executor.Run(measurer.DisposeAsync());
}

// A white-and-colour lamp whose state follows its writes.
class ColourLamp final : public core::ILightController {
 public:
  std::string Id() const override { return "colour-lamp"; }
  std::string Name() const override { return "Colour lamp"; }
  core::LightCapabilities Capabilities() const override {
    core::LightCapabilities c;
    // With both white and colour available, the check can go on to a colour output when white
    // shows nothing.
    c.HasWhite = true;
    c.HasColour = true;
    c.MinTemperatureK = 2700;
    c.MaxTemperatureK = 6500;
    return c;
  }
  core::LightControlState State() const override { return state_; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken) override {
    if (intent.Power) state_.IsOn = *intent.Power;
    if (intent.Brightness) state_.Brightness = *intent.Brightness;
    // A colour written without a mode would leave the lamp in white mode. The scripted face below
    // looks at Mode, so it sees colour only if the intent names it.
    if (intent.Mode) state_.Mode = intent.Mode;
    if (intent.TemperatureK) state_.TemperatureK = *intent.TemperatureK;
    if (intent.Colour) state_.Colour = *intent.Colour;
    co_return core::ApplyResult{state_, {}};
  }
  core::Event<std::string>& PropertyChanged() override { return changed_; }

 private:
  // Off and in white mode at the start, so the test can tell whether the power and the mode are
  // both put back after colours were shown.
  core::LightControlState state_{.IsOn = false,
                                 .Brightness = 50,
                                 .Mode = "white",
                                 .TemperatureK = 4000,
                                 .Availability = core::LightAvailability::Ready};
  core::Event<std::string> changed_;
};

// The lamp's white never reaches the face here, so a search that tried white alone would wrongly
// call it noncontributing. The reports show where the search turns to colour and that its result
// is used again later.
TEST(LightingMeasurementCameraTest, LightSeenOnlyInColourIsFoundThroughItsColourOutput) {
  auto clock = std::make_shared<testing::VirtualClock>();
  clock->Advance(10s);
  testing::TestExecutor executor;
  auto lamp = std::make_shared<ColourLamp>();
  auto sampler =
      std::make_shared<testing::ScriptedFaceSampler>(*clock, [lamp](int, core::TimePoint) {
        const auto s = lamp->State();
        // In white mode the face stays at 0.1 at any brightness. In colour mode it rises by 0.001
        // per percent, to 0.2 at full brightness.
        const double y = 0.1 + (s.IsOn && s.Mode == "colour" ? 0.001 * s.Brightness : 0);
        testing::FaceSampleSpec spec = testing::GreySpec(y);
        spec.Camera = testing::FixedCamera();
        return testing::ScriptedFaceSampler::Step{testing::BuildSample(spec), 33ms};
      });
  LightingMeasurer measurer(executor.Get(), clock);
  measurer.Lights = {lamp};
  measurer.Sampler = sampler;
  measurer.Source = FaceSource::Camera;
  std::vector<std::string> probes;
  auto outcome = executor.Start(measurer.MeasureAsync(
      [&](const MeasureProgress& p) {
        if (p.Text.find("(probe") != std::string::npos) probes.push_back(p.Text);
      },
      {}));
  // Twice the bound of the other tests, 400 s of virtual time, as this lamp has white and colour
  // outputs to measure.
  for (int i = 0; i < 40000 && !outcome.Done(); ++i) executor.AdvanceAndRun(*clock, 10ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  // Makes sure that the fourth entry exists before it is read below.
  ASSERT_GE(probes.size(), 4u);
  // White at 5, 20 and 100 % shows nothing; the colour output at the level the search reached.
  EXPECT_EQ(probes[3], "Checking Colour lamp: colour 30°, brightness 100% (probe 4)...");
  // The check's hue is one of the looks' hues and is not measured again.
  for (const auto& text : probes) {
    // Looks for the measuring text of the checked hue, which must be absent because the sample
    // from the check already covers it.
    EXPECT_EQ(text.find("Measuring Colour lamp: colour 30°"), std::string::npos) << text;
  }
  const auto influence = outcome.Value()->Find("colour-lamp");
  ASSERT_TRUE(influence);
  EXPECT_EQ(influence->Contribution, LightContribution::Contributing);
  // The lamp was switched on and turned to colour during the run, so both its power and its mode
  // had to be restored.
  EXPECT_FALSE(lamp->State().IsOn);
  EXPECT_EQ(lamp->State().Mode, "white");
  executor.Run(measurer.DisposeAsync());
}

}  // namespace
}  // namespace lumora::looks
