// Learning from moves, alone and in the controller, and the camera model, as tables over fixture
// profiles and built samples.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/profile_learning.h"
#include "testing/looks/controller_harness.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/fixture_profile.h"

namespace lumora::looks {
namespace {

using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// Builds a fresh profile with lights a and b, whose DeltaY is 0.1 and 0.2 in each of the five
// entries, over an ambient of 0.05. Tests compare profiles and influences by pointer, so two calls
// never give equal ones. Pass a noise of 0 where a test must show that something other than the
// noise level stops the learning.
ProfilePtr TwoLights(double learned_a = 1, double noise = 0.002) {
  FixtureProfileBuilder b;
  b.Ambient({0.05, 0.05, 0.05}).Noise(noise);
  b.Light(FixtureLight{.Id = "a",
                       .Capabilities = FixtureProfileBuilder::White(),
                       .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}});
  b.Light(FixtureLight{.Id = "b",
                       .Capabilities = FixtureProfileBuilder::White(),
                       .DeltaY = {0.2, 0.2, 0.2, 0.2, 0.2}});
  ProfilePtr p = b.Build();
  if (learned_a == 1) return p;
  // Light a is replaced by a changed copy instead of being edited in place. Slot 0 is right only
  // while the builder keeps lights in the order they were added above.
  auto copy = std::make_shared<LightingProfile>(*p);
  auto a = std::make_shared<LightInfluence>(*copy->Find("a"));
  a->LearnedScale = learned_a;
  (*copy->Lights)[0] = a;
  return copy;
}

LightingSolution Predicting(double y, std::vector<LightSetting> lights = {}) {
  LightingSolution s;
  s.Predicted =
      std::make_shared<std::vector<util::LinearRgb>>(kRegionCount, util::LinearRgb{y, y, y});
  s.Lights = std::move(lights);
  return s;
}

// Landmarks are built once and shared, so two faces have the same pose and differ only in
// luminance. Comparisons across a move depend on that, as the turned face in the MoveGain test
// shows.
FaceSample Face(double y) {
  testing::FaceSampleSpec spec = testing::GreySpec(y);
  static const LandmarksPtr landmarks = testing::SharedLandmarks(testing::FrontalCamera());
  spec.Landmarks = landmarks;
  return testing::BuildSample(spec);
}

// ScaleResponses returns a new profile only when the scale really moves; otherwise the pointer is
// null and AtLimit tells whether a limit was the reason.
TEST(LightingLearningTest, ScaleResponsesMovesAFifthOfTheWayWithinItsLimits) {
  struct Case {
    double learned;
    double gain;
    bool replaced;
    double scale;
    bool at_limit;
  };
  // From 1, a gain of 3 gives 1 + (3 - 1) / 5 = 1.4, and a gain of 0 gives 0.8. A gain of -5 also
  // ends at 0.8, so negative gains count as 0. A scale of 2 is already the upper limit. A gain of
  // 1.04 would move the scale by only 0.008, which is too little to replace the profile.
  for (const Case& c :
       {Case{1, 3, true, 1.4, false}, Case{1, 0, true, 0.8, false}, Case{1, -5, true, 0.8, false},
        Case{2, 3, false, 2, true}, Case{1, 1.04, false, 1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.learned << " gain " << c.gain);
    const ProfilePtr p = TwoLights(c.learned);
    const auto result = ProfileLearning::ScaleResponses(*p, {"a"}, c.gain);
    EXPECT_EQ(result.AtLimit, c.at_limit);
    ASSERT_EQ(result.Profile != nullptr, c.replaced);
    // With no replacement the original stands in, so the checks below also prove that its scale
    // stayed where it was.
    const ProfilePtr after = result.Profile ? result.Profile : p;
    EXPECT_NEAR(after->Find("a")->LearnedScale, c.scale, 1e-12);
    EXPECT_EQ(after->Find("b"), p->Find("b"));  // not listed: the very same influence
  }
}

TEST(LightingLearningTest, MoveGainComparesTheObservedChangeWithThePredictedOne) {
  const ProfilePtr p = TwoLights();
  struct Case {
    double observed;
    double gain;
  };
  // The predicted change is 0.1 each time. An observed 0.2 gives 0.2 / 0.1 = 2, while 1.0 would
  // give 10 and is held to 4, and 0.01 would give 0.1 and is raised to 0.25.
  for (const Case& c : {Case{0.2, 2}, Case{1.0, 4}, Case{0.01, 0.25}}) {
    SCOPED_TRACE(c.observed);
    const auto g = ProfileLearning::MoveGain(*p, Face(0.2), Face(0.2 + c.observed), Predicting(0.2),
                                             Predicting(0.3));
    ASSERT_TRUE(g.Found);
    EXPECT_NEAR(g.Gain, c.gain, 1e-9);
  }
  // Another pose is no comparison at all.
  FaceSample turned = Face(0.4);
  turned.YawDegrees = 10;
  EXPECT_FALSE(
      ProfileLearning::MoveGain(*p, Face(0.2), turned, Predicting(0.2), Predicting(0.3)).Found);
  // No predicted change: nothing to divide by, even in a noiseless room.
  EXPECT_FALSE(ProfileLearning::MoveGain(*TwoLights(1, 0), Face(0.2), Face(0.4), Predicting(0.2),
                                         Predicting(0.2))
                   .Found);
}

// Goes through the controller, which swaps its own profile when something is learned. The light
// moves from 40 to 60 in both cases, so the predicted change alone decides the outcome.
TEST(LightingLearningTest, LearnResponseWithoutAPredictedChangeLeavesTheProfile) {
  testing::ControllerHarness h({"mock-dimmer"});
  LightingController& c = h.Controller();
  LightSetting before{.LightId = "a", .Brightness = 40};
  LightSetting after{.LightId = "a", .Brightness = 60};
  struct Case {
    double predicted_after;
    bool learns;
  };
  for (const Case& k : {Case{0.2, false}, Case{0.3, true}}) {
    SCOPED_TRACE(k.predicted_after);
    // Zero noise leaves no noise threshold that could hide a division by a zero change; the finite
    // check below would catch its result.
    const ProfilePtr p = TwoLights(1, 0);
    // Loading again for each case keeps a scale learned in one from leaking into the next.
    c.Load(p, std::nullopt);
    // Guards the negative case: with an unusable face, nothing would be learned for a reason this
    // test is not about.
    ASSERT_EQ(FaceSampleUsability::Assess(Face(0.2)), FaceSampleIssue::None);
    c.LearnResponse(p, Face(0.2), Face(0.4), Predicting(0.2, {before}),
                    Predicting(k.predicted_after, {after}));
    // Pointer identity is the signal here, since learning puts a new profile in place and leaves
    // the loaded one alone.
    EXPECT_EQ(c.Profile() != p, k.learns);
    const double scale = c.Profile()->Find("a")->LearnedScale;
    EXPECT_TRUE(std::isfinite(scale));
    EXPECT_NEAR(scale, k.learns ? 1.2 : 1, 1e-12);  // gain 2 → a fifth of the way
  }
}

// Applies one change to the fixed camera's control statuses, so a case differs from the fixed
// camera in nothing but the control it names.
CameraSampleMetadata Camera(std::function<void(CameraControlStatusSet&)> change) {
  CameraSampleMetadata m = testing::FixedCamera();
  change(*m.Controls);
  return m;
}

TEST(ProfileLearningTest, LearnResponseLearnsOnlyFromAComparableMoveOffTheLimits) {
  // Learns defaults to false, so a case has to claim learning explicitly. Empty Before and After
  // mean that the samples carry no camera status, which still permits learning here because the
  // profile is a simulated one.
  struct Case {
    std::string Name;
    double From;
    double To;
    std::optional<CameraSampleMetadata> Before{};
    std::optional<CameraSampleMetadata> After{};
    bool Learns = false;
  };
  const CameraSampleMetadata fixed = testing::FixedCamera();
  const CameraSampleMetadata automatic_exposure =
      Camera([](CameraControlStatusSet& c) { c.Exposure->State = CameraControlState::Automatic; });
  const CameraSampleMetadata automatic_white = Camera(
      [](CameraControlStatusSet& c) { c.WhiteBalance->State = CameraControlState::Automatic; });
  // Only light a is listed, and From and To are its brightness. Ending at 0 or 100 rules a move
  // out even though the faces differ as much as in the cases that learn. In the last case both
  // cameras are fixed, yet they are not the same camera.
  const Case cases[] = {
      {.Name = "a move in the middle", .From = 40, .To = 60, .Learns = true},
      {.Name = "a fixed camera",
       .From = 40,
       .To = 60,
       .Before = fixed,
       .After = fixed,
       .Learns = true},
      {.Name = "down to the floor", .From = 40, .To = 0},
      {.Name = "up to the ceiling", .From = 40, .To = 100},
      {.Name = "no light moved", .From = 40, .To = 40},
      {.Name = "automatic exposure",
       .From = 40,
       .To = 60,
       .Before = automatic_exposure,
       .After = automatic_exposure},
      {.Name = "automatic white balance",
       .From = 40,
       .To = 60,
       .Before = automatic_white,
       .After = automatic_white},
      {.Name = "the camera changed",
       .From = 40,
       .To = 60,
       .Before = fixed,
       .After = testing::FixedCamera("camera-2")},
  };
  // One profile serves all cases, which works only because learning never writes to its input; the
  // last check in the loop holds it to that.
  const ProfilePtr profile = TwoLights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaceSample before = Face(0.2);
    FaceSample after = Face(0.4);
    before.Camera = c.Before;
    after.Camera = c.After;
    // The faces go from 0.2 to 0.4 while the prediction goes from 0.2 to 0.3, so whenever the move
    // counts its gain is 2.
    const ProfilePtr learned = ProfileLearning::LearnResponse(
        *profile, before, after, Predicting(0.2, {{.LightId = "a", .Brightness = c.From}}),
        Predicting(0.3, {{.LightId = "a", .Brightness = c.To}}));
    ASSERT_EQ(learned != nullptr, c.Learns);
    if (!learned) continue;
    // Twice the predicted change: a fifth of the way from 1 towards 2.
    EXPECT_NEAR(learned->Find("a")->LearnedScale, 1.2, 1e-12);
    EXPECT_EQ(learned->Find("b"), profile->Find("b"));  // not moved: the very same influence
    EXPECT_NEAR(profile->Find("a")->LearnedScale, 1, 1e-12) << "the profile learned from changed";
  }
}

// Colour scales are kept per light and per output: learning for one temperature must leave another
// temperature of the same light, and the other light, as they were.
TEST(ProfileLearningTest, LearnColourMovesTheSavedScaleAFifthOfTheWayWithinItsLimits) {
  const LightOutput warm{.TemperatureK = 3200};
  const LightOutput cool{.TemperatureK = 6500};
  struct Case {
    std::string Name;
    std::string Light;
    double Gain;
    std::optional<double> Scale;  // none: nothing learned
  };
  // A gain of 10 would give 1 + 9 / 5 = 2.8 and stops at 2. A gain of -10 would give 1 - 11 / 5 =
  // -1.2 and stops at 0.5. Unlike ScaleResponses, a negative gain is not first raised to 0, or the
  // result would be 0.8.
  const Case cases[] = {
      {"twice as strong", "a", 2, 1.2},       {"half as strong", "a", 0.5, 0.9},
      {"far too strong", "a", 10, 2},         {"far too weak", "a", -10, 0.5},
      {"as predicted", "a", 1, std::nullopt}, {"an unknown light", "c", 2, std::nullopt},
  };
  const ProfilePtr profile = TwoLights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const ProfilePtr learned = ProfileLearning::LearnColour(*profile, c.Light, warm, c.Gain);
    ASSERT_EQ(learned != nullptr, c.Scale.has_value());
    if (!learned) continue;
    EXPECT_NEAR(learned->Find("a")->SavedColourScale(warm), *c.Scale, 1e-12);
    EXPECT_EQ(learned->Find("a")->SavedColourScale(cool), 1) << "another colour was scaled";
    EXPECT_EQ(learned->Find("b"), profile->Find("b"));
    EXPECT_EQ(profile->Find("a")->SavedColourScale(warm), 1) << "the profile learned from changed";
  }
  // Once at the limit, more of the same teaches nothing.
  const ProfilePtr at_limit = ProfileLearning::LearnColour(*profile, "a", warm, 10);
  ASSERT_TRUE(at_limit);
  EXPECT_FALSE(ProfileLearning::LearnColour(*at_limit, "a", warm, 3));
}

// The defaults describe an exposure the camera model can use: held, and given in seconds. Cases
// override one of them to make it unusable.
CameraSampleMetadata Exposure(std::optional<double> seconds, std::string unit = "seconds",
                              CameraControlState state = CameraControlState::Held) {
  CameraSampleMetadata m = testing::FixedCamera();
  m.Controls->Exposure = CameraControlStatus{state, seconds, unit};
  return m;
}

// Marks the profile as measured through a camera, so it loses the allowance simulated profiles get
// when a sample has no status. The exposure stored here is the one later samples are compared
// with.
ProfilePtr AtExposure(const CameraSampleMetadata& camera,
                      ExposureBasis basis = ExposureBasis::Fixed) {
  auto p = std::make_shared<LightingProfile>(*TwoLights());
  p->Source = FaceSource::Camera;
  p->Camera = camera;
  p->ExposureBasis = basis;
  return p;
}

TEST(LightingLearningTest, CameraModelScalesEveryResponseByTheExposureRatio) {
  // The unscaled reference comes from a separate profile, so scaling a case's profile cannot shift
  // it.
  const double top = TwoLights()->Find("b")->TopDeltaY(0);
  struct Case {
    std::string name;
    ProfilePtr profile;
    CameraSampleMetadata now;
    std::optional<double> factor;  // none: the very same profile
  };
  const CameraSampleMetadata at60 = Exposure(1.0 / 60);
  // The factor is the exposure now over the profile's: (1/30) / (1/60) = 2. Ratios are held
  // between 1/8 and 8, so 20 becomes 8 and 0.01 becomes 0.125. Without a usable ratio the profile
  // comes back as the same pointer.
  for (const Case& c : {
           Case{"twice as long", AtExposure(at60), Exposure(1.0 / 30), 2},
           Case{"ratio 20", AtExposure(at60), Exposure(20.0 / 60), 8},
           Case{"ratio 0.01", AtExposure(at60), Exposure(0.01 / 60), 0.125},
           Case{"the same", AtExposure(at60), Exposure(1.0 / 60), std::nullopt},
           Case{"step scaled", AtExposure(at60, ExposureBasis::StepScaled), Exposure(1.0 / 30),
                std::nullopt},
           Case{"other unit", AtExposure(Exposure(1, "ticks")), Exposure(2, "ticks"), std::nullopt},
           Case{"profile at 0", AtExposure(Exposure(0)), Exposure(1.0 / 30), std::nullopt},
           Case{"automatic now", AtExposure(at60),
                Exposure(1.0 / 30, "seconds", CameraControlState::Automatic), std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    FaceSample sample = Face(0.2);
    sample.Camera = c.now;
    const ProfilePtr model = LightingController::CameraModel(c.profile, sample);
    if (!c.factor) {
      EXPECT_EQ(model, c.profile);
      continue;
    }
    ASSERT_NE(model, c.profile);
    EXPECT_NEAR(model->Find("b")->TopDeltaY(0), top * *c.factor, 1e-9);
    // Only the responses scale; the noise level stays as the profile has it.
    EXPECT_EQ(model->Noise, c.profile->Noise);
  }
}

TEST(LightingLearningTest, ResponseStateAndExposureFixedFollowTheProfileBasis) {
  FaceSample sample = Face(0.2);
  sample.Camera = Exposure(1.0 / 30);
  // The exposure differs from the profile's, yet the state counts as known under the fixed basis.
  // The same sample fails with a pattern-only basis.
  EXPECT_TRUE(LightingController::ResponseStateKnown(*AtExposure(Exposure(1.0 / 60)), sample));
  EXPECT_FALSE(LightingController::ResponseStateKnown(
      *AtExposure(Exposure(1.0 / 60), ExposureBasis::PatternOnly), sample));
  EXPECT_FALSE(ProfileLearning::ExposureFixed(
      *AtExposure(Exposure(1.0 / 60), ExposureBasis::StepScaled), std::nullopt));
  // No status: fixed only for a simulated profile.
  EXPECT_TRUE(ProfileLearning::ExposureFixed(*TwoLights(), std::nullopt));
  EXPECT_FALSE(ProfileLearning::ExposureFixed(*AtExposure(Exposure(1.0 / 60)), std::nullopt));
}

TEST(LightingLearningTest, FollowModelExposureTakesTheModelsBalanceWhenTheWhiteBalanceIsAutomatic) {
  // One light in a dark room whose model predicts a neutral face of 0.1 in every channel.
  testing::ControllerHarness h({"mock-dimmer"});
  const auto dimmer = h.Light("mock-dimmer");
  // At full brightness over a black ambient, the model's prediction is the light's whole response,
  // 0.1.
  h.Set("mock-dimmer", {.Power = true, .Brightness = 100});
  FixtureProfileBuilder b;
  b.Ambient({0, 0, 0}).Light(FixtureLight{.Id = "mock-dimmer",
                                          .Capabilities = dimmer->Capabilities(),
                                          .DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1}});
  h.Controller().Load(b.Build(), std::nullopt);
  const LightingController::ControllerList lights{dimmer};
  // Region 0 can speak for all, because ambient and response are the same in each.
  const auto predicted =
      (*LightingController::SolutionFromState(*h.Controller().Profile(), lights).Predicted)[0];

  LightingTarget target;
  target.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount, RegionTarget{.Y = 0.1});
  testing::FaceSampleSpec spec;
  // Red is twice green here, while the model predicts them equal, so a sample passed through
  // unchanged would fail the ratio checks.
  spec.Means.fill(util::LinearRgb{0.2, 0.1, 0.1});
  spec.Camera = testing::FixedCamera();
  spec.Camera->Controls->WhiteBalance->State = CameraControlState::Automatic;
  const FaceSample sample = testing::BuildSample(spec);

  const FaceSample followed = h.Controller().FollowModelExposure(target, sample, lights);
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    SCOPED_TRACE(i);
    const util::LinearRgb m = followed.Regions[i].Mean;
    EXPECT_NEAR(m.Y(), spec.Means[i].Y(), 1e-12);  // the measured luminance stays
    // ... in the model's balance.
    EXPECT_NEAR(m.R / m.G, predicted.R / predicted.G, 1e-9);
    EXPECT_NEAR(m.B / m.G, predicted.B / predicted.G, 1e-9);
  }
  // Both fixed: the very sample.
  testing::FaceSampleSpec fixed = spec;
  fixed.Camera = testing::FixedCamera();
  const FaceSample trusted = testing::BuildSample(fixed);
  EXPECT_EQ(h.Controller().FollowModelExposure(target, trusted, lights), trusted);
}

}  // namespace
}  // namespace lumora::looks
