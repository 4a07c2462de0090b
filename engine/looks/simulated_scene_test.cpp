/*
 * Runs the scene and its sampler on a virtual clock, with real controllers over mock lights, so
 * delay, exposure and latency can be checked to the millisecond. The fixture changes lights
 * through intents; the scene hears of it by notice, and a test moves the clock past the response
 * delay before it expects the change in a sample. Tests that compare exact values switch frame
 * noise off, while others average frames or check ratios that noise leaves alone. One test uses a
 * real second thread to race notices against disposal.
 */
#include "engine/looks/simulated_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/mock_lights.h"
#include "engine/util/lighting_colour.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

class SimulatedSceneTest : public ::testing::Test {
 protected:
  SimulatedSceneTest() {
    for (const auto& light : core::MockLights::Create()) {
      controllers_.push_back(std::make_shared<core::LightController>(light));
    }
    // Time well away from the zero instant the first history entries carry.
    clock_.Advance(10s);
  }
  ~SimulatedSceneTest() override {
    for (const auto& c : controllers_) c->Dispose();
  }

  // Throws on an unknown id, so a mistyped one fails the test at once. A null light would simply
  // be skipped by the scene.
  std::shared_ptr<core::LightController> Light(const std::string& id) {
    for (const auto& c : controllers_) {
      if (c->Id() == id) return c;
    }
    throw std::logic_error(id);
  }
  std::vector<std::shared_ptr<core::ILightController>> Lights(
      std::initializer_list<std::string> ids) {
    std::vector<std::shared_ptr<core::ILightController>> lights;
    for (const auto& id : ids) lights.push_back(Light(id));
    return lights;
  }
  void Apply(const std::string& id, core::LightIntent intent) {
    executor_.Run(Light(id)->ApplyAsync(std::move(intent), {}));
  }
  void Off(const std::string& id) { Apply(id, core::LightIntent{.Power = false}); }
  void WhiteAt(const std::string& id, double brightness, double kelvin) {
    core::LightIntent intent;
    intent.Power = true;
    intent.Brightness = brightness;
    intent.Mode = "white";
    intent.TemperatureK = kelvin;
    Apply(id, intent);
  }

  // Region luminances averaged over frames one frame time apart.
  std::array<double, kRegionCount> MeanOver(SimulatedScene& scene, int frames) {
    std::array<double, kRegionCount> sum{};
    for (int f = 0; f < frames; ++f) {
      // Moves the shared clock as a side effect: 20 frames take 660 ms. The scene must have a
      // face, since the sample is read without a check.
      clock_.Advance(33ms);
      const auto sample = scene.Sample();
      for (std::size_t r = 0; r < kRegionCount; ++r) sum[r] += sample->Regions[r].Mean.Y();
    }
    for (double& s : sum) s /= frames;
    return sum;
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::vector<std::shared_ptr<core::LightController>> controllers_;
};

double Lift(const Point3f& towards, std::size_t region, double intensity, double brightness) {
  const Point3f n = FaceRegions::Normals()[region];
  const double dot = static_cast<double>(n.X) * towards.X + static_cast<double>(n.Y) * towards.Y +
                     static_cast<double>(n.Z) * towards.Z;
  return intensity * brightness / 100 * std::max(dot, 0.0);
}

TEST_F(SimulatedSceneTest, EachRegionRisesByItsShareOfTheLight) {
  // Switched off before the scene is made, so the history starts with dark states and the ambient
  // average contains no lamp light.
  for (const auto& id : {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}) Off(id);
  SimulatedScene scene(Lights({"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}),
                       clock_, 1);
  clock_.Advance(1s);
  const auto ambient = MeanOver(scene, 20);
  const SimulatedLightProfile& rgbww = SimulatedScene::MockProfiles().at("mock-rgbww");
  for (double brightness : {25.0, 50.0}) {
    SCOPED_TRACE(brightness);
    WhiteAt("mock-rgbww", brightness, 6500);
    clock_.Advance(1s);
    const auto lit = MeanOver(scene, 20);
    for (std::size_t r = 0; r < kRegionCount; ++r) {
      SCOPED_TRACE(r);
      const double expected = Lift(rgbww.TowardsLight, r, rgbww.Intensity, brightness);
      // 1 % frame noise over 20 frames, on both readings.
      const double noise = 4 * 0.01 * (ambient[r] + expected) / std::sqrt(20.0);
      // Guards the comparison below: with almost no light expected, a scene that ignored the lamp
      // could pass it.
      EXPECT_GT(expected, 0.01);
      // The allowance is four standard deviations of an average: 0.01 / sqrt(20) is about 0.22
      // percent, which makes the band about 0.9 percent of the summed level.
      EXPECT_NEAR(lit[r] - ambient[r], expected, noise);
    }
  }
  Off("mock-rgbww");
  // The mixer sits behind the face: it lights no region.
  WhiteAt("mock-mixer", 100, 6500);
  clock_.Advance(1s);
  const auto behind = MeanOver(scene, 20);
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    EXPECT_EQ(Lift(SimulatedScene::MockProfiles().at("mock-mixer").TowardsLight, r, 0.3, 100), 0);
    // Both averages carry noise, which doubles the variance of their difference; that is why the
    // root is of 10 and not of 20.
    EXPECT_NEAR(behind[r], ambient[r], 4 * 0.01 * ambient[r] / std::sqrt(10.0)) << r;
  }
}

TEST_F(SimulatedSceneTest, ChangeShowsOnlyAfterTheResponseDelay) {
  Off("mock-dimmer");
  SimulatedFaceSampler sampler(std::make_shared<SimulatedScene>(
      Lights({"mock-dimmer"}), clock_, 1, SimulatedSceneOptions{.FrameNoise = 0}));
  // The scene is read directly, because a request through the sampler would wait a frame and move
  // the clock past the instants tested here.
  SimulatedScene& scene = *sampler.Scene();
  clock_.Advance(1s);
  const double dark = scene.Sample()->Regions[1].Mean.Y();
  WhiteAt("mock-dimmer", 100, 6500);
  const core::TimePoint changed = clock_.Now();
  // The delay is inclusive. At 199 ms the scene looks up an instant 1 ms before the change and
  // must give exactly the dark value; at 200 ms it looks up the change itself.
  clock_.AdvanceTo(changed + 199ms);
  EXPECT_EQ(scene.Sample()->Regions[1].Mean.Y(), dark);
  clock_.AdvanceTo(changed + 200ms);
  EXPECT_GT(scene.Sample()->Regions[1].Mean.Y(), dark + 0.01);
}

TEST_F(SimulatedSceneTest, HistoryKeepsTheStateInForceAtTheDelayedInstant) {
  Off("mock-dimmer");
  SimulatedScene scene(Lights({"mock-dimmer"}), clock_, 1);
  const std::vector<double> levels{10, 20, 30, 40, 50};
  std::vector<core::TimePoint> times;
  for (double level : levels) {
    Apply("mock-dimmer", core::LightIntent{.Power = true, .Brightness = level});
    times.push_back(clock_.Now());
    clock_.Advance(90ms);
  }
  // Every instant from 0.2 s ago on still finds the state then in force.
  const core::TimePoint now = clock_.Now();
  // Counted from the first level, changes come at 0, 90, 180, 270 and 360 ms and now is 450 ms, if
  // only the steps above move the clock. The horizon is then 250 ms: 10 and 20 have already ended
  // and are skipped, 30 is looked up at 250 ms, and 40 and 50 at their own start.
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (times[i] + 90ms <= now - SimulatedScene::kResponseDelay) continue;
    const core::TimePoint at = std::max(times[i], now - SimulatedScene::kResponseDelay);
    EXPECT_EQ(scene.StateAt("mock-dimmer", at).Brightness, levels[i]) << i;
  }
  EXPECT_EQ(scene.StateAt("mock-dimmer", now).Brightness, 50);
  // An id the scene does not follow gives a default state and no error.
  EXPECT_EQ(scene.StateAt("unknown", now), core::LightControlState{});
}

TEST_F(SimulatedSceneTest, AmbientOnlyFaceKeepsItsRatiosAndAFixedExposure) {
  SimulatedScene scene(Lights({"mock-dimmer"}), clock_, 7);
  // Here the scene already exists, so the off state arrives by notice and needs the following
  // second to get past the response delay.
  Off("mock-dimmer");
  clock_.Advance(1s);
  for (int frame = 0; frame < 5; ++frame) {
    clock_.Advance(33ms);
    const auto sample = scene.Sample();
    ASSERT_TRUE(sample);
    for (const RegionReading& region : sample->Regions) {
      ASSERT_TRUE(region.Statistics);
      // Frame noise is on in this test, but it scales shadow, median and highlight of a region by
      // one factor and cancels in the ratio.
      EXPECT_NEAR(region.Statistics->ShadowY / region.Statistics->MedianY, 0.9, 1e-12);
      EXPECT_NEAR(region.Statistics->HighlightY / region.Statistics->MedianY, 1.1, 1e-12);
      EXPECT_GT(region.PixelCount, 30);
    }
    EXPECT_EQ(FaceSampleUsability::Assess(*sample), FaceSampleIssue::None);
    const auto& exposure = *sample->Camera->Controls->Exposure;
    EXPECT_EQ(exposure.State, CameraControlState::VerifiedManual);
    EXPECT_EQ(exposure.Value, 1.0);
    EXPECT_EQ(exposure.Unit, "gain");
    EXPECT_TRUE(sample->ExposureLocked);
    EXPECT_EQ(sample->Timestamp, clock_.Now());
    EXPECT_EQ(sample->Quality->SubjectId, "simulated-subject");
    EXPECT_EQ(sample->Camera->Identity->CameraId, "simulation");
    EXPECT_EQ(sample->Landmarks->size(), 468u);
  }
}

TEST_F(SimulatedSceneTest, AutomaticExposureJumpsOrApproachesTheTarget) {
  struct Case {
    core::Duration time_constant;
    double after_one_constant;  // share of the way to the wanted gain
  };
  const Case cases[] = {{core::Duration::zero(), 1}, {1s, 1 - std::exp(-1.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time_constant.count());
    SimulatedSceneOptions options;
    options.AutoExposure = true;
    options.FrameNoise = 0;
    options.AutoExposureTimeConstant = c.time_constant;
    options.AmbientColour = {0.09, 0.09, 0.09};
    SimulatedScene scene({}, clock_, 1, options);
    // A new scene remembers no gain, so its first frame takes the full wanted gain of 0.18 / 0.09
    // = 2, whatever the time constant.
    const auto first = scene.Sample();
    const double wanted = 0.18 / 0.09;
    EXPECT_NEAR(*first->Camera->Controls->Exposure->Value, wanted, 1e-9);
    EXPECT_EQ(first->Camera->Controls->Exposure->State, CameraControlState::Automatic);
    EXPECT_FALSE(first->ExposureLocked);
    EXPECT_NEAR(FaceSample::MeanY(*first), 0.18, 1e-9);
  }
  // From a remembered gain, a change of room light is followed at the time constant's pace.
  double level = 0.09;
  SimulatedSceneOptions options;
  options.AutoExposure = true;
  options.FrameNoise = 0;
  options.AutoExposureTimeConstant = 1s;
  // The options are fixed once the scene is made, but this function reads the variable on every
  // sample, so assigning to it changes the room light of a running scene. The variable must
  // outlive the scene.
  options.AmbientAt = [&level](core::TimePoint) { return util::LinearRgb{level, level, level}; };
  SimulatedScene scene({}, clock_, 1, options);
  const double before = *scene.Sample()->Camera->Controls->Exposure->Value;
  level = 0.18;
  clock_.Advance(1s);
  const double after = *scene.Sample()->Camera->Controls->Exposure->Value;
  // At a level of 0.18 the wanted gain is 1. Starting from 2, one time constant covers about 63
  // percent of the way and ends near 1.37.
  EXPECT_NEAR(after, before + (1.0 - before) * (1 - std::exp(-1.0)), 1e-9);
}

TEST_F(SimulatedSceneTest, ClippingReportsTheShareAboveWhiteAndSaturates) {
  SimulatedSceneOptions options;
  options.Clipping = true;
  options.FrameNoise = 0;
  options.AmbientColour = {0.95, 0.95, 0.95};
  SimulatedScene scene({}, clock_, 1, options);
  const auto sample = scene.Sample();
  for (const RegionReading& region : sample->Regions) {
    const double g = 0.95;
    // The region runs from 0.855 to 1.045 and so straddles the bright level of about 0.956, which
    // puts close to 47 percent of it above.
    const double low = g * 0.9, high = g * 1.1;
    const double share = (high - SimulatedScene::BrightClipLevel()) / (high - low);
    EXPECT_NEAR(region.Statistics->BrightClippedFraction, share, 1e-9);
    EXPECT_LE(region.Mean.R, 1);
    EXPECT_NEAR(region.Statistics->HighlightY, 1, 1e-9);  // saturated white
    // Even the shadow at 0.855 is far above the dark level, so the dark share is exactly 0.
    EXPECT_EQ(region.Statistics->DarkClippedFraction, 0);
  }
  EXPECT_TRUE(HasAny(FaceSampleUsability::Assess(*sample), FaceSampleIssue::Clipping));
  EXPECT_NEAR(SimulatedScene::BrightClipLevel(), 0.956, 0.001);
  EXPECT_NEAR(SimulatedScene::DarkClipLevel(), 0.00091, 0.00001);
}

TEST_F(SimulatedSceneTest, SharesAndSaturation) {
  struct Case {
    double low, high, level, share;
  };
  // A level of 2 would give -1 and a level of -1 would give 2 without the clamp to 0 and 1. The
  // last two cases have no width; a level equal to the value counts as reached.
  const Case cases[] = {
      {0, 1, 0.25, 0.75}, {0, 1, 2, 0}, {0, 1, -1, 1}, {0.5, 0.5, 0.5, 1}, {0.4, 0.4, 0.5, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SimulatedScene::ShareAtOrAbove(c.low, c.high, c.level), c.share);
  }
  EXPECT_EQ(SimulatedScene::Saturate({1.5, 0.5, 2}), (util::LinearRgb{1, 0.5, 1}));
}

TEST_F(SimulatedSceneTest, LightsWithoutProfileOrSwitchedOffAddNothing) {
  SimulatedSceneOptions quiet;
  quiet.FrameNoise = 0;
  Off("mock-dimmer");
  SimulatedScene empty({}, clock_, 1, quiet);
  SimulatedScene off(Lights({"mock-dimmer"}), clock_, 1, quiet);
  clock_.Advance(1s);
  // With noise off, the two scenes can be compared exactly: a lamp that is off must not change a
  // single field of a region.
  EXPECT_EQ(off.Sample()->Regions, empty.Sample()->Regions);
}

TEST_F(SimulatedSceneTest, WithoutAFaceEveryRequestAnswersNoneAfterAFrame) {
  SimulatedSceneOptions options;
  options.FacePresent = false;
  SimulatedFaceSampler sampler(std::make_shared<SimulatedScene>(
      std::vector<std::shared_ptr<core::ILightController>>{}, clock_, 1, options));
  for (int i = 0; i < 3; ++i) {
    auto outcome = executor_.Start(sampler.SampleAsync({}));
    // One millisecond short of a frame the request must still be waiting, and the next one
    // completes it. A missing face is therefore not reported any earlier than a present one.
    executor_.AdvanceAndRun(clock_, 32ms);
    EXPECT_FALSE(outcome.Done());
    executor_.AdvanceAndRun(clock_, 1ms);
    ASSERT_TRUE(outcome.Done());
    EXPECT_FALSE(outcome.Value());
  }
}

TEST_F(SimulatedSceneTest, LatencyAnswersTheFaceOfThatLongAgo) {
  SimulatedFaceSampler sampler(
      std::make_shared<SimulatedScene>(std::vector<std::shared_ptr<core::ILightController>>{},
                                       clock_, 1),
      100ms);
  const core::TimePoint start = clock_.Now();
  std::vector<bool> answered;
  std::vector<core::TimePoint> stamps;
  for (int i = 0; i < 6; ++i) {
    auto outcome = executor_.Start(sampler.SampleAsync({}));
    executor_.AdvanceAndRun(clock_, 33ms);
    ASSERT_TRUE(outcome.Done());
    answered.push_back(outcome.Value().has_value());
    // The timestamp is the time at which the face was computed, not the time of the answer, so it
    // shows which queued frame came out.
    if (outcome.Value()) stamps.push_back(outcome.Value()->Timestamp);
  }
  // Frames at 33, 66, 99 ms...: the one of 33 ms is old enough at 165 ms.
  EXPECT_EQ(answered, (std::vector<bool>{false, false, false, false, true, true}));
  ASSERT_EQ(stamps.size(), 2u);
  EXPECT_EQ(stamps[0], start + 33ms);
  EXPECT_EQ(stamps[1], start + 66ms);
}

TEST_F(SimulatedSceneTest, NoticesAfterDisposeTouchNothing) {
  auto scene = std::make_shared<SimulatedScene>(Lights({"mock-dimmer"}), clock_, 1);
  Apply("mock-dimmer", core::LightIntent{.Power = true, .Brightness = 20});
  scene->Dispose();
  Apply("mock-dimmer", core::LightIntent{.Power = true, .Brightness = 70});
  // The change to 70 no longer reaches the history, yet the history itself can still be read after
  // Dispose.
  EXPECT_EQ(scene->StateAt("mock-dimmer", clock_.Now()).Brightness, 20);
  scene.reset();
  // The light goes on changing after the scene is gone.
  Apply("mock-dimmer", core::LightIntent{.Power = true, .Brightness = 40});
  EXPECT_EQ(Light("mock-dimmer")->State().Brightness, 40);
}

TEST_F(SimulatedSceneTest, NoticesFromAnotherThreadRaceDisposeSafely) {
  const auto light = Light("mock-dimmer");
  std::atomic<bool> stop{false};
  // Raises notices by hand as fast as it can, so that they fall before, during and after the life
  // of each scene. There are no expectations on values: the test passes by running to its end, and
  // a thread sanitizer makes it stricter.
  std::thread notifier([&] {
    for (int i = 0; i < 200000 && !stop.load(); ++i) light->PropertyChanged().Raise("State");
  });
  for (int round = 0; round < 200; ++round) {
    auto scene = std::make_shared<SimulatedScene>(Lights({"mock-dimmer"}), clock_, 1);
    // Even rounds dispose twice, here and again in the destructor; odd rounds leave it to the
    // destructor alone.
    if (round % 2 == 0) scene->Dispose();
    scene.reset();
  }
  stop = true;
  // The thread uses the light and the flag by reference, so it has to be joined before they go out
  // of scope.
  notifier.join();
}

TEST_F(SimulatedSceneTest, SettledReadingRunsOnVirtualTime) {
  WhiteAt("mock-warm-panel", 60, 3000);
  SimulatedFaceSampler sampler(
      std::make_shared<SimulatedScene>(Lights({"mock-warm-panel"}), clock_, 1));
  const core::TimePoint start = clock_.Now();
  auto outcome = executor_.Start(FaceReadings::ReadStepAsync(sampler, clock_, 5, {}, 0.02));
  // Each step is one frame. The bound of 1000 steps, 33 s of virtual time, ends a reading that
  // never settles, and the assertion after the loop then reports it.
  for (int i = 0; i < 1000 && !outcome.Done(); ++i) executor_.AdvanceAndRun(clock_, 33ms);
  ASSERT_TRUE(outcome.Done());
  ASSERT_FALSE(outcome.Failed());
  // The limit is on virtual time, so the speed of the machine has no influence on it.
  EXPECT_LT(clock_.Now() - start, 1s);
  EXPECT_EQ(FaceSampleUsability::Assess(outcome.Value().Settled), FaceSampleIssue::None);
  EXPECT_LE(outcome.Value().TroughY, outcome.Value().PeakY);
}

}  // namespace
}  // namespace lumora::looks
