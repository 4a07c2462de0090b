/*
 * Checks LightingMeasurer in two ways: its static planning, tone, camera and estimation functions
 * against tables of exact expectations, and its restore through real coroutine runs on virtual
 * time. The small builders at the top make capabilities, outputs and grey responses, which the
 * tests feed straight to the static functions, so no camera or sweep is needed. Later tests use
 * the results of earlier stages as input: responses become influences, and influences become a
 * subject reference or gain their nominal looks. The tests that create a measurer also dispose it
 * on the same executor before the measurer goes out of scope.
 */
#include "engine/looks/lighting_measurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/base/runtime/completion.h"
#include "engine/core/model/argument_error.h"
#include "engine/looks/face_mesh.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using core::LightCapabilities;
using util::LinearRgb;
using M = LightingMeasurer;
// As the upper argument of NextLevel this stands for "no upper level yet", which makes the ladder
// climb instead of splitting an interval.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Enough of a controller for the pure plan and estimation functions.
class PlanLight final : public core::ILightController {
 public:
  PlanLight(std::string id, LightCapabilities caps) : id_(std::move(id)), caps_(std::move(caps)) {}
  std::string Id() const override { return id_; }
  std::string Name() const override { return "Light " + id_; }
  LightCapabilities Capabilities() const override { return caps_; }
  core::LightControlState State() const override { return {}; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent, core::CancellationToken) override {
    co_return core::ApplyResult{};
  }
  core::Event<std::string>& PropertyChanged() override { return changed_; }

 private:
  std::string id_;
  LightCapabilities caps_;
  core::Event<std::string> changed_;
};

// Default capabilities describe a light with brightness only: no white, no colour, no RGBW and no
// bands.
LightCapabilities Plain() { return {}; }
LightCapabilities Banded() {
  LightCapabilities c;
  c.HasBandedBrightness = true;
  return c;
}
// The range is taken as given, even when lo exceeds hi; the Outputs test relies on that to build
// an invalid range.
LightCapabilities White(double lo, double hi, bool tint = false) {
  LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = lo;
  c.MaxTemperatureK = hi;
  c.HasTint = tint;
  return c;
}
// Sets the RGBW flag as well, so that tests can tell which tones are probed (white and colour)
// from which are restored (all three).
LightCapabilities WhiteAndColour() {
  LightCapabilities c = White(2700, 6500);
  c.HasColour = true;
  c.HasRgbw = true;
  return c;
}

// An absent tint and a tint of 0 are different outputs. A light with tint control is expected to
// yield 0, one without it an empty value.
LightOutput Kelvin(double k, std::optional<double> tint = std::nullopt) {
  LightOutput o;
  o.Mode = "white";
  o.TemperatureK = k;
  o.Tint = tint;
  return o;
}
LightOutput Hue(double h) {
  LightOutput o;
  o.Mode = "colour";
  o.HueDegrees = h;
  return o;
}

// A response whose five regions change by the given grey luminances.
SamplePtr Response(LightOutput output, double brightness, std::array<double, kRegionCount> ys,
                   double confidence = 1) {
  // Noise keeps its default here. The result points to a const sample, so a test that needs
  // another noise copies the sample first and changes the copy.
  LightResponseSample r;
  r.Output = std::move(output);
  r.Brightness = brightness;
  RgbList delta;
  for (double y : ys) delta.push_back(LinearRgb{y, y, y});
  r.Delta = delta;
  r.Confidence = confidence;
  return std::make_shared<const LightResponseSample>(std::move(r));
}
// The same change in all five regions makes totals and peaks easy to predict: any ratio between
// two flat responses is simply the ratio of their y values.
SamplePtr Flat(LightOutput output, double brightness, double y, double confidence = 1) {
  return Response(std::move(output), brightness, {y, y, y, y, y}, confidence);
}

// The first output is the nominal 5000 K moved into the light's range, followed by the two ends of
// the range. With 5600 to 5600 all three fall together and only one output remains. RGBW outputs
// appear only for the light that has neither white nor colour; a light with both gets two hues
// instead.
TEST(LightingMeasurerPlanTest, Outputs) {
  struct Case {
    const char* name;
    LightCapabilities caps;
    std::vector<LightOutput> expected;
  };
  core::RgbwLevels w{0, 0, 0, 100}, warm{100, 50, 0, 0}, cool{0, 50, 100, 0};
  LightCapabilities rgbw;
  rgbw.HasRgbw = true;
  auto rgbw_output = [](core::RgbwLevels l) {
    LightOutput o;
    o.Mode = "rgbw";
    o.Rgbw = l;
    return o;
  };
  const Case cases[] = {
      {"tunable white with tint",
       White(2700, 6500, true),
       {Kelvin(5000, 0), Kelvin(2700, 0), Kelvin(6500, 0)}},
      {"fixed 5600 K", White(5600, 5600), {Kelvin(5600)}},
      {"white and colour, no RGBW outputs",
       WhiteAndColour(),
       {Kelvin(5000), Kelvin(2700), Kelvin(6500), Hue(30), Hue(210)}},
      {"RGBW only", rgbw, {rgbw_output(w), rgbw_output(warm), rgbw_output(cool)}},
      {"brightness only", Plain(), {LightOutput{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(M::Outputs(c.caps), c.expected);
  }
  EXPECT_THROW(M::Outputs(White(6500, 2700)), core::ArgumentError);
}

// With no upper level the next step climbs: 5 goes to 20 on a plain light, and 30 goes straight to
// 100 on a banded one. Between two levels it takes the geometric middle, sqrt(5 * 20) = 10, and
// above zero about half, so 0 to 5 gives 2 and 0 to 30 gives 15. An empty answer ends the search:
// 19 and 20 have no whole level between them, 100 cannot be exceeded, and a banded light has
// nothing to try between 0 and 5.
TEST(LightingMeasurerPlanTest, Ladder) {
  struct Case {
    LightCapabilities caps;
    double lower, upper;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {Plain(), 0, 5, 2},        {Plain(), 5, kInf, 20},   {Plain(), 5, 20, 10},
      {Plain(), 19, 20, {}},     {Plain(), 100, kInf, {}}, {Banded(), 0, 30, 15},
      {Banded(), 30, kInf, 100}, {Banded(), 0, 5, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lower << ".." << c.upper);
    EXPECT_EQ(M::NextLevel(c.caps, c.lower, c.upper), c.expected);
  }
  EXPECT_EQ(M::FirstLevel(Plain()), 5);
  EXPECT_EQ(M::FirstLevel(Banded()), 30);
}

// The exponent is log(yb / ya) / log(bb / ba), held between 1 and 2. From 5 to 20 the brightness
// grows fourfold, so a response growing sixteenfold gives 2, and one growing a thousandfold gives
// almost 5 and is clamped to 2. A zero lower total has no logarithm to use, so 1.3 stands in.
TEST(LightingMeasurerPlanTest, ExponentAndMiddleLevel) {
  struct Case {
    const char* name;
    double ya, yb;
    double ba, bb;
    double exponent;
    std::optional<double> middle;
  };
  const Case cases[] = {
      {"equal totals clamp to 1", 0.1, 0.1, 5, 20, 1, 10},
      {"zero lower total", 0, 0.1, 5, 20, 1.3, 10},
      {"square law", 0.01, 0.16, 5, 20, 2, 10},
      {"linear law agrees with the line", 0.01, 0.04, 5, 20, 1, {}},
      {"steep beyond 2 clamps", 0.001, 1, 5, 20, 2, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = Flat(LightOutput{}, c.ba, c.ya);
    const auto b = Flat(LightOutput{}, c.bb, c.yb);
    EXPECT_DOUBLE_EQ(M::Exponent(*a, *b), c.exponent);
    EXPECT_EQ(M::MiddleLevel(*a, *b), c.middle);
  }
}

MeasurementProbe ProbeWith(double before_y, double lit_y, double highlight_lit, double b) {
  MeasurementProbe p;
  p.Before = testing::GreySample(before_y);
  p.Reading = testing::GreySample(lit_y);
  // Sets the highlight of each region by hand, so that the rise PredictedTop extrapolates is
  // exactly highlight_lit minus before_y, whatever the sample builder put there.
  for (auto& r : p.Reading.Regions) r.Statistics->HighlightY = highlight_lit;
  for (auto& r : p.Before.Regions) r.Statistics->HighlightY = before_y;
  p.Response = *Flat(LightOutput{}, b, lit_y - before_y);
  return p;
}

// The model is the highlight before the light plus its rise times (level / probed level) to the
// exponent. In the first case full brightness gives 0.01 + 0.01 * 5 = 0.06. In the second, 100
// would give 0.01 + 0.04 * 49, about 1.97, so the answer has to stop earlier.
TEST(LightingMeasurerPlanTest, PredictedTop) {
  const double clip = M::ClipLevel();
  // Stays well below the clip level even at full brightness.
  EXPECT_EQ(M::PredictedTop(ProbeWith(0.01, 0.02, 0.02, 20), 1), 100);
  // Reaches it at some level: the answer is an integer below 100 that itself does not clip.
  const double top = M::PredictedTop(ProbeWith(0.01, 0.05, 0.05, 5), 1.3);
  EXPECT_LT(top, 100);
  EXPECT_GE(top, 5);
  EXPECT_EQ(top, std::floor(top));
  const double f = std::pow(top / 5, 1.3);
  EXPECT_LT(0.01 + 0.04 * f, clip);
  // Together with the check above this pins the answer to the highest whole level: it stays under
  // the clip level and one step more reaches it. A merely cautious, lower answer would fail here.
  const double f_next = std::pow((top + 1) / 5, 1.3);
  EXPECT_GE(0.01 + 0.04 * f_next, clip);
}

// A response must exceed both a fixed floor of 0.002 and three times its noise. 0.005 clears the
// floor but not 3 * 0.002 = 0.006. The floor itself does not count as above it, and a rejected
// probe is undetectable however strong it is.
TEST(LightingMeasurerPlanTest, DetectableAndReach) {
  struct Case {
    const char* name;
    double y, noise;
    bool rejected;
    bool detectable;
  };
  const Case cases[] = {
      {"above floor", 0.0021, 0.0001, false, true},
      {"at floor", 0.002, 0.0001, false, false},
      {"under three noises", 0.005, 0.002, false, false},
      {"rejected", 0.1, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeasurementProbe p;
    LightResponseSample r = *Flat(LightOutput{}, 5, c.y);
    r.Noise = c.noise;
    p.Response = r;
    p.Rejected = c.rejected;
    EXPECT_EQ(M::Detectable(p), c.detectable);
  }
  // The threshold is the larger of 15 % of the peak and three noises. For a peak of 0.1 the share
  // wins, 0.015 against 0.003; for 0.01 the noise wins, 0.003 against 0.0015.
  EXPECT_DOUBLE_EQ(M::ReachThreshold(0.1, 0.001), 0.015);
  EXPECT_DOUBLE_EQ(M::ReachThreshold(0.01, 0.001), 0.003);
}

TEST(LightingMeasurerPlanTest, EstimateOfOnePlainLight) {
  std::vector<M::LightPtr> lights{std::make_shared<PlanLight>("a", White(2700, 6500))};
  EXPECT_EQ(M::DetailSteps(*lights[0]), 1);
  EXPECT_EQ(M::ProbeCount(lights), 2);
  CameraControlStatus fixed;
  fixed.State = CameraControlState::VerifiedManual;
  // One reading in seconds: 0.4 equals kSettle, 4,000,000 ticks of 100 ns, and 4.0 / 30 equals
  // four times kFrame apart from rounding.
  const double reading3 = 0.4 + 0.3 + 4.0 / 30;
  auto ticks = [](double s) { return static_cast<std::int64_t>(std::nearbyint(s * 1e7)); };
  // The parts are rounded to ticks one by one, because the comparison is exact. 1,666,667 +
  // 41,666,667 is 43,333,334, whereas rounding their sum in seconds would give 43,333,333.
  const std::int64_t expected = 27'000'000 + ticks(1.0 / 6) + ticks(5 * reading3);
  EXPECT_EQ(M::Estimate(lights, fixed).count(), expected);
  // An absent exposure status is estimated like a fixed one; only a camera known to be on
  // automatic costs extra time.
  EXPECT_EQ(M::Estimate(lights, std::nullopt).count(), expected);
  CameraControlStatus automatic;
  automatic.State = CameraControlState::Automatic;
  EXPECT_GT(M::Estimate(lights, automatic), M::Estimate(lights, fixed));
}

// These counts feed the estimates, so a change in how finely a kind of light is measured has to
// show up here too.
TEST(LightingMeasurerPlanTest, DetailSteps) {
  LightCapabilities colour;
  colour.HasColour = true;
  EXPECT_EQ(M::DetailSteps(Banded()), 3);
  EXPECT_EQ(M::DetailSteps(Plain()), 1);
  EXPECT_EQ(M::DetailSteps(colour), 8);
}

// Lights that no option tells apart must keep the order of the input list, which is why the ids
// are in alphabetical order and each expected string can be read as "who moved".
TEST(LightingMeasurerPlanTest, OrderLights) {
  // Far enough from the clock's epoch that the last use 70 days earlier is still a time after it.
  const core::WallTime now = core::WallTime{} + std::chrono::hours(24 * 400);
  std::vector<M::LightPtr> lights;
  for (const char* id : {"a", "b", "c", "d", "e"}) {
    lights.push_back(std::make_shared<PlanLight>(id, Plain()));
  }
  auto ids = [](const std::vector<M::LightPtr>& ls) {
    std::string s;
    for (const auto& l : ls) s += l->Id();
    return s;
  };
  struct Case {
    const char* name;
    LightingMeasurementOptions options;
    std::string expected;
  };
  LightingMeasurementOptions included;
  included.IncludedLightIds = std::vector<std::string>{"d", "b"};
  LightingMeasurementOptions configured;
  configured.ConfiguredLightIds = {"c"};
  LightingMeasurementOptions signal;
  signal.SignalStrength = [now](const std::string& id) -> std::optional<core::LightSignalStrength> {
    if (id == "b") return core::LightSignalStrength{-65, now};
    if (id == "c") return core::LightSignalStrength{-64, now};
    // This would be the strongest signal of all, but at 301 seconds old it no longer counts: d
    // stays behind b as in the input list.
    if (id == "d") return core::LightSignalStrength{-30, now - std::chrono::seconds(301)};
    if (id == "a") return core::LightSignalStrength{-90, now};
    return std::nullopt;
  };
  LightingMeasurementOptions usage;
  usage.Usage = [now](const std::string& id) -> std::optional<core::LightUsageSnapshot> {
    core::LightUsageSnapshot u;
    // Each light reports the same count, so the count cannot separate them and only the last use
    // can decide.
    u.PowerOnCount = 10;
    if (id == "e") u.LastUsed = std::chrono::time_point_cast<core::UsageTime::duration>(now);
    if (id == "d") {
      u.LastUsed = std::chrono::time_point_cast<core::UsageTime::duration>(
          now - std::chrono::hours(24 * 70));
    }
    return u;  // counts without a last use rank as unused
  };
  auto previous = std::make_shared<LightingProfile>();
  auto strong = std::make_shared<LightInfluence>();
  strong->LightId = "e";
  strong->AffectsFace = true;
  strong->PeakDeltaY = ValueList{0.1, 0, 0, 0, 0};
  // Copies the strong influence with the same 0.1 peak and changes only the id and AffectsFace. If
  // strength alone decided, b would move to the front as well; it stays in its place.
  auto ignored = std::make_shared<LightInfluence>(*strong);
  ignored->LightId = "b";
  ignored->AffectsFace = false;
  previous->Lights = std::vector<InfluencePtr>{strong, ignored};
  LightingMeasurementOptions with_previous;
  with_previous.Previous = previous;
  const Case cases[] = {
      {"no options keep order", {}, "abcde"},
      {"included only, in their own order", included, "bd"},
      {"configured first", configured, "cabde"},
      {"-64 dBm above -65, weak last", signal, "cbdea"},
      {"recent use first", usage, "edabc"},
      {"previous strength when it affected the face", with_previous, "eabcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(M::OrderLights(lights, c.options, now)), c.expected);
  }
}

// Each case changes one property of a copy of the reference. The pose limit includes 15 degrees,
// and it holds in both directions, as the negative pitch shows. A sample with no confidence never
// matches, even with the same subject and pose.
TEST(LightingMeasurerPlanTest, SameSubjectAndPose) {
  const FaceSample reference = testing::GreySample(0.2);
  struct Case {
    const char* name;
    std::function<void(FaceSample&)> change;
    bool same;
  };
  const Case cases[] = {
      {"unchanged", [](FaceSample&) {}, true},
      {"yaw 15", [](FaceSample& s) { s.YawDegrees = 15; }, true},
      {"pitch 15.5", [](FaceSample& s) { s.PitchDegrees = -15.5; }, false},
      {"other subject", [](FaceSample& s) { s.Quality = FaceSampleQuality{.SubjectId = "x"}; },
       false},
      {"other camera", [](FaceSample& s) { s.Camera = testing::FixedCamera(); }, false},
      {"unusable", [](FaceSample& s) { s.Confidence = 0; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceSample s = reference;
    c.change(s);
    EXPECT_EQ(M::SameSubjectAndPose(reference, s), c.same);
  }
}

// A control matters only when it is fixed on at least one side. Two automatic readings may differ,
// 0.01 against 0.03, without counting as a change, while losing a fixed state, its value or its
// unit does count.
TEST(LightingMeasurerPlanTest, FixedControlChanged) {
  CameraControlStatus fixed{CameraControlState::Held, 0.01, "seconds"};
  CameraControlStatus other_value = fixed;
  other_value.Value = 0.02;
  CameraControlStatus other_unit = fixed;
  other_unit.Unit = "kelvin";
  CameraControlStatus automatic{CameraControlState::Automatic, 0.01, "seconds"};
  CameraControlStatus automatic2{CameraControlState::Automatic, 0.03, "seconds"};
  struct Case {
    const char* name;
    std::optional<CameraControlStatus> a, b;
    bool changed;
  };
  const Case cases[] = {
      {"neither fixed", automatic, automatic2, false},
      {"both absent", std::nullopt, std::nullopt, false},
      {"same fixed", fixed, fixed, false},
      {"fixed to automatic", fixed, automatic, true},
      {"fixed to absent", fixed, std::nullopt, true},
      {"value moved", fixed, other_value, true},
      {"unit changed", fixed, other_unit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(M::FixedControlChanged(c.a, c.b), c.changed);
  }
}

// Only the two named kinds of instability get their own words. A null pointer and unrelated
// exceptions both fall back to "no face", so the caller always has a text to show.
TEST(LightingMeasurerPlanTest, Outcome) {
  EXPECT_EQ(M::Outcome(nullptr), "no face");
  EXPECT_EQ(M::Outcome(std::make_exception_ptr(UnstableFaceException(FaceInstability::TooBright))),
            "too bright");
  EXPECT_EQ(M::Outcome(std::make_exception_ptr(UnstableFaceException(FaceInstability::Moving))),
            "moving");
  EXPECT_EQ(M::Outcome(std::make_exception_ptr(std::runtime_error("x"))), "no face");
}

// Tones the light is not going to show are restored first, each in its own mode and only where it
// differs. The last intent then sets power, brightness and the saved mode. Were it not last, the
// colour or RGBW write would leave the light in the wrong mode.
TEST(LightingMeasurerToneTest, RestoreIntents) {
  core::LightControlState saved;
  saved.IsOn = true;
  saved.Brightness = 40;
  saved.Mode = "white";
  saved.TemperatureK = 3200;
  saved.Colour = util::Color{255, 0, 0};
  saved.Rgbw = core::RgbwLevels{1, 2, 3, 4};
  core::LightControlState current = saved;
  current.IsOn = false;
  current.Mode = "colour";
  current.TemperatureK = 5000;
  current.Colour = util::Color{0, 0, 255};
  current.Rgbw = core::RgbwLevels{};
  const auto intents = M::RestoreIntents(WhiteAndColour(), saved, current);
  ASSERT_EQ(intents.size(), 3u);
  EXPECT_EQ(intents[0].Mode, "colour");
  EXPECT_EQ(intents[0].Colour, saved.Colour);
  EXPECT_EQ(intents[1].Mode, "rgbw");
  EXPECT_EQ(intents[1].Rgbw, saved.Rgbw);
  // The saved mode is white: its temperature is restored by the last intent, not a separate one.
  EXPECT_EQ(intents[2].Power, true);
  EXPECT_EQ(intents[2].Brightness, 40);
  EXPECT_EQ(intents[2].Mode, "white");
  EXPECT_EQ(intents[2].TemperatureK, 3200);
  // An intent in white mode must not carry the saved colour too, since that was already written by
  // the first intent.
  EXPECT_FALSE(intents[2].Colour);

  // Nothing differs in the other tones: only the last intent.
  EXPECT_EQ(M::RestoreIntents(WhiteAndColour(), saved, saved).size(), 1u);
}

TEST(LightingMeasurerToneTest, KindAndColourIntent) {
  LightCapabilities colour;
  colour.HasColour = true;
  EXPECT_EQ(M::KindOf(White(2700, 6500)), ColourKind::Kelvin);
  EXPECT_EQ(M::KindOf(colour), ColourKind::Hue);
  EXPECT_EQ(M::KindOf(Plain()), ColourKind::None);
  EXPECT_EQ(M::ColourIntent(White(2700, 6500), 4000).TemperatureK, 4000);
  EXPECT_EQ(M::ColourIntent(colour, 120).Mode, "colour");
  // Without a value there is nothing to set, so the intent stays empty rather than naming a mode
  // alone.
  EXPECT_EQ(M::ColourIntent(colour, std::nullopt), core::LightIntent{});
}

// The scale is the old exposure divided by the new one: 0.02 / 0.01 = 2, because half the exposure
// time collects half the light. It exists only for the same camera with fixed controls and an
// equal, known white balance; two missing white balances do not count as equal.
TEST(LightingMeasurerCameraTest, TryResponseScale) {
  auto camera = [](std::string id, double exposure, std::optional<double> wb) {
    CameraSampleMetadata m = testing::FixedCamera(std::move(id));
    // Relies on the builder having filled in the controls, the exposure and the white balance,
    // since all three are dereferenced without a check.
    m.Controls->Exposure->Value = exposure;
    m.Controls->Exposure->Unit = "seconds";
    m.Controls->WhiteBalance->Value = wb;
    return m;
  };
  struct Case {
    const char* name;
    std::optional<CameraSampleMetadata> old, now;
    std::optional<double> scale;
  };
  const Case cases[] = {
      {"same", camera("c", 0.02, 5000), camera("c", 0.02, 5000), 1},
      {"half the exposure", camera("c", 0.02, 5000), camera("c", 0.01, 5000), 2},
      {"other camera", camera("c", 0.02, 5000), camera("d", 0.02, 5000), {}},
      {"white balance moved", camera("c", 0.02, 5000), camera("c", 0.02, 5100), {}},
      {"no old white balance", camera("c", 0.02, {}), camera("c", 0.02, {}), {}},
      {"absent", std::nullopt, camera("c", 0.02, 5000), {}},
      {"automatic", testing::AutomaticCamera("c"), testing::AutomaticCamera("c"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(M::TryResponseScale(c.old, c.now), c.scale);
  }
}

// ---- Influence estimation ----

TEST(LightingMeasurerInfluenceTest, KnotsNeverFall) {
  PlanLight light("a", White(2700, 6500));
  const auto influence = M::Influence(
      light,
      {Flat(Kelvin(5000), 100, 0.05), Response(Kelvin(5000), 20, {0.1, 0.1, 0.1, 0.1, 0.1}),
       Flat(Kelvin(5000), 5, 0.01), Response(Kelvin(5000), 20, {0.2, 0.2, 0.2, 0.2, 0.2})},
      LightContribution::Contributing);
  EXPECT_EQ(influence->KnotBrightness, (ValueList{0, 5, 20, 100}));
  ASSERT_TRUE(influence->KnotDeltaY);
  for (const auto& curve : *influence->KnotDeltaY) {
    // The first of the two responses at 20 counts; 100 keeps the value at 20.
    EXPECT_EQ(curve, (ValueList{0, 0.01, 0.1, 0.1}));
  }
  EXPECT_TRUE(influence->AffectsFace);
  EXPECT_EQ(influence->MaxBrightness, 100);
  EXPECT_EQ(influence->ReferenceColour, 5000);
}

TEST(LightingMeasurerInfluenceTest, SingleAndNoResponse) {
  PlanLight light("a", Plain());
  const auto one =
      M::Influence(light, {Flat(LightOutput{}, 40, 0.05, 0.7)}, LightContribution::Uncertain);
  EXPECT_EQ(one->KnotBrightness, (ValueList{0, 40}));
  EXPECT_EQ(one->MaxBrightness, 40);
  EXPECT_EQ(one->MeasurementConfidence, 0.7);
  // Decided by the contribution passed in: the 0.05 response is well visible, yet an uncertain
  // light is not said to affect the face.
  EXPECT_FALSE(one->AffectsFace);

  const auto none = M::Influence(light, {}, LightContribution::Uncertain);
  EXPECT_EQ(none->PeakDeltaY, (ValueList{0, 0, 0, 0, 0}));
  // With no response the maximum falls back to 100, whereas a single response at 40 limits it to
  // 40. The knot list is present but empty, so it can be dereferenced.
  EXPECT_EQ(none->MaxBrightness, 100);
  EXPECT_TRUE(none->KnotBrightness->empty());
  EXPECT_EQ(none->Strength, 0);
  EXPECT_FALSE(none->Direction);
}

TEST(LightingMeasurerInfluenceTest, HueOnlyResponses) {
  PlanLight light("a", WhiteAndColour());
  // No white output was probed: every response counts for the peak, and the reference output is
  // the one nearest the nominal 5000 K.
  const auto influence = M::Influence(light, {Flat(Hue(210), 50, 0.02), Flat(Hue(30), 50, 0.04)},
                                      LightContribution::Contributing);
  EXPECT_EQ(influence->PeakDeltaY, (ValueList{0.04, 0.04, 0.04, 0.04, 0.04}));
  const LightOutput nominal = Kelvin(5000);
  const double d30 = Hue(30).DistanceTo(nominal), d210 = Hue(210).DistanceTo(nominal);
  // The distances are computed here instead of fixing the winner, so the test follows the metric.
  // On a tie it expects 30, although 210 is passed first.
  EXPECT_EQ(influence->ReferenceColour, d30 <= d210 ? 30 : 210);
}

// The peaks are exact products of the region normals with a known vector, so fitting five values
// with three unknowns must return that vector: its length, about 0.415, as the strength and its
// unit form as the direction.
TEST(LightingMeasurerInfluenceTest, FitDirection) {
  const auto& normals = FaceRegions::Normals();
  const std::array<double, 3> l{0.1, 0.05, 0.4};
  std::array<double, kRegionCount> peaks{};
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    peaks[i] = normals[i].X * l[0] + normals[i].Y * l[1] + normals[i].Z * l[2];
    // A face region cannot have a negative peak, so the chosen vector has to face all five normals
    // for the fit to be exact.
    ASSERT_GT(peaks[i], 0);
  }
  const auto [strength, direction] = M::FitDirection(peaks);
  const double length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  EXPECT_NEAR(strength, length, 1e-12);
  ASSERT_TRUE(direction);
  EXPECT_NEAR(direction->X, l[0] / length, 1e-12);
  EXPECT_NEAR(direction->Y, l[1] / length, 1e-12);
  EXPECT_NEAR(direction->Z, l[2] / length, 1e-12);

  const auto [zero, none] = M::FitDirection({0, 0, 0, 0, 0});
  EXPECT_EQ(zero, 0);
  EXPECT_FALSE(none);
  // The second row is twice the first, so the system has no unique solution and the answer is
  // empty instead of a division by zero.
  EXPECT_FALSE(M::Solve3({{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}}, {1, 1, 1}));
}

TEST(LightingMeasurerInfluenceTest, SubjectReference) {
  PlanLight light("a", White(2700, 6500));
  testing::TestExecutor executor;
  LightingMeasurer measurer(executor.Get(), std::make_shared<testing::VirtualClock>());
  const RgbList fallback(kRegionCount, LinearRgb{0.001, 0.001, 0.001});
  // Only a 3200 K response and a weak-confidence 5000 K one: nothing qualifies.
  const auto influence =
      M::Influence(light, {Flat(Kelvin(3200), 50, 0.1), Flat(Kelvin(5000), 50, 0.1, 0.4)},
                   LightContribution::Contributing);
  // Allowing the fallback does not help here: its luminance of 0.001 is not accepted either, so
  // all five regions are listed as lacking a reference.
  EXPECT_TRUE(M::SubjectReference(measurer, {influence}, fallback, true, 0.0001).empty());
  EXPECT_EQ(measurer.RegionsWithoutReference, (std::vector<int>{0, 1, 2, 3, 4}));

  const auto good = M::Influence(light, {Flat(Kelvin(5000), 20, 0.05), Flat(Kelvin(5000), 50, 0.1)},
                                 LightContribution::Contributing);
  const RgbList reference = M::SubjectReference(measurer, {influence, good}, fallback, false, 0);
  ASSERT_EQ(reference.size(), kRegionCount);
  // Takes the larger of the two qualifying responses, 0.1 at 50 rather than 0.05 at 20, and adds
  // nothing from the light that does not qualify. The list left by the previous call is cleared.
  EXPECT_EQ(reference[0], (LinearRgb{0.1, 0.1, 0.1}));
  EXPECT_TRUE(measurer.RegionsWithoutReference.empty());
  executor.Run(measurer.DisposeAsync());
}

TEST(LightingMeasurerInfluenceTest, WithNominalLooks) {
  PlanLight light("a", White(2700, 6500));
  // Every nominal output at every base brightness: nothing to add.
  std::vector<SamplePtr> full;
  for (double k : {5000.0, 2700.0, 6500.0}) {
    for (double b : {20.0, 100.0}) full.push_back(Flat(Kelvin(k), b, 0.01 * b / 20));
  }
  const auto complete = M::Influence(light, full, LightContribution::Contributing);
  // Compares pointers: a complete influence is handed back as the same object, and the partial
  // case below must give a new one.
  EXPECT_EQ(M::WithNominalLooks(light, complete), complete);

  // 2700 K probed at 100 only, 6500 K never: 2700 K gains a scaled 20 % response and 6500 K
  // gets both base responses carried over.
  const auto partial = M::Influence(
      light,
      {Flat(Kelvin(5000), 20, 0.01), Flat(Kelvin(5000), 100, 0.05), Flat(Kelvin(2700), 100, 0.04)},
      LightContribution::Contributing);
  const auto completed = M::WithNominalLooks(light, partial);
  ASSERT_NE(completed, partial);
  ASSERT_EQ(completed->Responses->size(), 6u);
  const auto& scaled = *(*completed->Responses)[3];
  EXPECT_EQ(scaled.Output, Kelvin(2700));
  EXPECT_EQ(scaled.Brightness, 20);
  // The 2700 K response at 100 is scaled by how the 5000 K output behaves between the same levels:
  // 0.04 * (0.01 / 0.05) = 0.008. Added responses come after the three measured ones, hence index
  // 3.
  EXPECT_NEAR((*scaled.Delta)[0].Y(), 0.04 * 0.01 / 0.05, 1e-12);
  EXPECT_EQ((*completed->Responses)[4]->Output, Kelvin(6500));
  EXPECT_EQ((*completed->Responses)[5]->Output, Kelvin(6500));
}

// ---- Restoring ----

enum class Write { Succeeds, Fails, Hangs };

// Records the intents it is given; a hanging write ignores its token until released.
class RestoreLight final : public core::ILightController {
 public:
  RestoreLight(std::string name, Write write, core::LightControlState state)
      : name_(std::move(name)), write_(write), state_(std::move(state)) {}
  std::string Id() const override { return name_; }
  std::string Name() const override { return name_; }
  LightCapabilities Capabilities() const override { return WhiteAndColour(); }
  core::LightControlState State() const override { return state_; }
  core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                           core::CancellationToken) override {
    // Recorded before the outcome is decided, so failing and hanging lights also show that a
    // restore was attempted.
    intents_.push_back(intent);
    // Inside a coroutine the exception goes into the task, so the restore meets it there like a
    // driver's failure during a write.
    if (write_ == Write::Fails) throw std::runtime_error("link down");
    if (write_ == Write::Hangs) co_await release_.Wait();
    // Only power and brightness are kept; the tone fields of the state stay as constructed, so
    // tests read tones from the intents.
    if (intent.Power) state_.IsOn = *intent.Power;
    if (intent.Brightness) state_.Brightness = *intent.Brightness;
    co_return core::ApplyResult{state_, {}};
  }
  core::Event<std::string>& PropertyChanged() override { return changed_; }
  const std::vector<core::LightIntent>& Intents() const { return intents_; }
  void Release() { release_.TrySetResult(); }

 private:
  std::string name_;
  Write write_;
  core::LightControlState state_;
  std::vector<core::LightIntent> intents_;
  core::Completion<void> release_;
  core::Event<std::string> changed_;
};

TEST(LightingMeasurerRestoreTest, EachLightGetsFiveSecondsWhateverItsDriverDoes) {
  testing::TestExecutor executor;
  auto clock = std::make_shared<testing::VirtualClock>();
  LightingMeasurer measurer(executor.Get(), clock);

  core::LightControlState off;
  off.Mode = "white";
  // Differs from the present state only in power, brightness and white temperature. No colour or
  // RGBW write is due, and the last intent carries the brightness checked below.
  core::LightControlState saved = off;
  saved.IsOn = true;
  saved.Brightness = 60;
  saved.TemperatureK = 4000;

  struct Case {
    const char* name;
    Write write;
    bool failed;
  };
  const Case cases[] = {
      {"first", Write::Succeeds, false},
      {"hanging", Write::Hangs, true},
      {"failing", Write::Fails, true},
      {"last", Write::Succeeds, false},
  };
  // Both vectors share the same lights: this one keeps the concrete type for reading intents, the
  // other gives the restore its interface pointers.
  std::vector<std::shared_ptr<RestoreLight>> lights;
  std::vector<M::LightPtr> controllers;
  for (const auto& c : cases) {
    lights.push_back(std::make_shared<RestoreLight>(c.name, c.write, off));
    controllers.push_back(lights.back());
  }
  const auto start = clock->Now();
  auto outcome = executor.Start(measurer.RestoreAsync(
      controllers, std::vector<core::LightControlState>(controllers.size(), saved), clock));
  // At most ten virtual seconds pass, so a restore that never gives up fails the assertion below
  // instead of looping forever.
  for (int i = 0; i < 100 && !outcome.Done(); ++i) {
    executor.AdvanceAndRun(*clock, std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(outcome.Done());
  EXPECT_EQ(outcome.Value(), (std::vector<std::string>{"hanging", "failing"}));
  // Only the hanging light cost its five seconds.
  EXPECT_GE(clock->Now() - start, std::chrono::seconds(5));
  // The failing light must not use up a time limit of its own. The spare second covers the 100 ms
  // steps of the clock.
  EXPECT_LT(clock->Now() - start, std::chrono::seconds(6));
  for (std::size_t i = 0; i < lights.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_FALSE(lights[i]->Intents().empty());
    if (!cases[i].failed) {
      EXPECT_TRUE(lights[i]->State().IsOn);
      EXPECT_EQ(lights[i]->Intents().back().Brightness, 60);
    }
  }

  // The abandoned write is still owned; once its driver lets go the scope joins.
  lights[1]->Release();
  auto disposed = executor.Start(measurer.DisposeAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(disposed.Done());
}

}  // namespace
}  // namespace lumora::looks
