/*
 * Runs the page's rules on plain values and compares what comes back with fixed expectations, with
 * no controller, light or camera behind them. Small builders make inputs that carry just the
 * fields a rule looks at, and the tests then bend copies of them. Most tests walk a table of cases
 * in one loop and stream a label or the input, so a failing row can be told from its neighbours.
 * Where a rule has an order of precedence, rows set the inputs of lower rules as well, so swapping
 * two rules breaks a row. The tests share no mutable state and can run in any order.
 */
#include "engine/looks/page/page_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/util/hue_colour.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

using P = PageRules;
using S = IntelligentLightingState;
using R = LightingActivityReason;
// Serves as an input only: NaN equals nothing, itself included, so it could not stand as an
// expected value in EXPECT_EQ. It also makes every ordered comparison false, which lets it slip
// through a plain clamp.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// HasColour keeps its default, so a test that needs a light with both abilities sets it
// afterwards.
core::LightCapabilities White(double min_k, double max_k) {
  core::LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = min_k;
  c.MaxTemperatureK = max_k;
  return c;
}

// Has no white and no temperature range, so a tone can be reached on it by hue alone.
core::LightCapabilities ColourOnly() {
  core::LightCapabilities c;
  c.HasColour = true;
  return c;
}

// The peaks are one per face region in FaceRegion order, five in all. AffectsFace is set apart
// from them, so a test can build a light with a positive peak that still does not count as
// reaching the face.
LightInfluence Influence(std::vector<double> peak, bool affects = true,
                         LightContribution contribution = LightContribution::Unknown) {
  LightInfluence influence;
  influence.LightId = "l";
  influence.AffectsFace = affects;
  influence.PeakDeltaY = std::move(peak);
  influence.Contribution = contribution;
  return influence;
}

TEST(PageRulesTest, SourceAtStartUp) {
  struct Case {
    bool allow;
    const char* stored;
    bool mock_hardware;
    FaceSource expected;
  };
  // Permission comes first: "Simulated" without it still gives the camera. A valid stored source
  // comes next, so "Camera" and "0" win although mock hardware is on. "simulated" and "2" match no
  // source and fall through to the mock flags, which are off in those rows, hence the camera.
  const Case cases[] = {
      {true, "", true, FaceSource::Simulated},
      {true, "Camera", true, FaceSource::Camera},
      {true, "0", true, FaceSource::Camera},
      {true, "1", false, FaceSource::Simulated},
      {true, "Simulated", false, FaceSource::Simulated},
      {false, "Simulated", false, FaceSource::Camera},
      {false, "", true, FaceSource::Camera},
      {true, "simulated", false, FaceSource::Camera},  // names are exact
      {true, "2", false, FaceSource::Camera},
      {true, "", false, FaceSource::Camera},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::ChooseSource(c.allow, c.stored, c.mock_hardware, false), c.expected)
        << c.allow << " '" << c.stored << "' " << c.mock_hardware;
  // Mock lights are enough by themselves, with mock hardware off. The loop above passes false for
  // this flag in each row.
  EXPECT_EQ(P::ChooseSource(true, "", false, true), FaceSource::Simulated);
}

TEST(PageRulesTest, KeySideCountsOnlyTheSides) {
  struct Case {
    const char* stored;
    std::optional<LightPosition> expected;
  };
  // The whole text has to match: "2x" would pass as Right with a parser that stops at the first
  // character that is no digit, and "right" with one that ignores case. "0" is a number too but
  // stands for no side here.
  const Case cases[] = {{"Front", std::nullopt},
                        {"0", std::nullopt},
                        {"Left", LightPosition::Left},
                        {"1", LightPosition::Left},
                        {"Right", LightPosition::Right},
                        {"2", LightPosition::Right},
                        {"", std::nullopt},
                        {"3", std::nullopt},
                        {"right", std::nullopt},
                        {"2x", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(P::ParseKeySide(c.stored), c.expected) << c.stored;
}

TEST(PageRulesTest, IntensityAndHealthAreKeptInRange) {
  // NaN has to be caught before clamping, since std::clamp would hand it back unchanged. Finite
  // values are clamped instead of replaced: -5 becomes 0 and 250 becomes 100.
  EXPECT_EQ(P::ValidIntensity(kNaN), 100);
  EXPECT_EQ(P::ValidIntensity(kInf), 100);
  EXPECT_EQ(P::ValidIntensity(-5), 0);
  EXPECT_EQ(P::ValidIntensity(250), 100);
  EXPECT_EQ(P::ValidIntensity(42.5), 42.5);
  // The upper bound is kMaxHealth, so 9 comes back as 6.
  EXPECT_EQ(P::ClampHealth(9), 6);
  EXPECT_EQ(P::ClampHealth(-1), 0);
  EXPECT_EQ(P::ClampHealth(3), 3);
}

TEST(PageRulesTest, HealthKeyFollowsTheProfilesMeasurementTime) {
  // Without a profile the key is the bare prefix, so a null pointer is a valid argument.
  EXPECT_EQ(P::HealthStorageKey(nullptr), "intelligentLighting.responseHealth.");
  LightingProfile profile;
  // The dereference needs the text to parse. The expected key is built from the profile's own tick
  // count, so no tick value has to be written out here.
  profile.MeasuredAt = *MeasuredTime::Parse("2026-12-26T23:19:28.1234567+01:00");
  EXPECT_EQ(P::HealthStorageKey(&profile),
            "intelligentLighting.responseHealth." + std::to_string(profile.MeasuredAt.UtcTicks()));
}

TEST(PageRulesTest, LineStateTakesTheFirstRuleThatMatches) {
  struct Case {
    const char* what;
    LineInputs in;
    LineState expected;
  };
  // A profile and nothing else gives Off, as the last row shows, so any other result in the table
  // comes from what its row changes.
  LineInputs base;
  base.HasProfile = true;
  // Each call changes a fresh copy of the base, so no row can leak its flags into the next.
  auto with = [base](auto change) {
    LineInputs in = base;
    change(in);
    return in;
  };
  const Case cases[] = {
      {"measuring",
       with([](LineInputs& i) {
         i.OperationRunning = true;
         i.Activity = LightingActivity::Measuring;
         // A profile that needs measuring would give CannotReach by itself; the running operation
         // has to win over it.
         i.ProfileNeedsMeasure = true;
       }),
       {S::Measuring, R::None}},
      {"applying",
       with([](LineInputs& i) {
         i.OperationRunning = true;
         i.Activity = LightingActivity::Adjusting;
       }),
       {S::Applying, R::None}},
      {"no profile",
       with([](LineInputs& i) {
         i.HasProfile = false;
         // An applied look is not enough: without a profile the line stays Off.
         i.HasAppliedLook = true;
       }),
       {S::Off, R::None}},
      {"other source",
       with([](LineInputs& i) { i.ProfileNeedsMeasure = true; }),
       {S::CannotReach, R::NeedsMeasurement}},
      {"camera changed",
       with([](LineInputs& i) {
         i.ProfileNeedsMeasure = true;
         // Both flags are set, and the second one changes just the reason, from NeedsMeasurement
         // to CameraChanged. The state is the same as in the row above.
         i.CameraInvalidated = true;
       }),
       {S::CannotReach, R::CameraChanged}},
      {"access denied",
       with([](LineInputs& i) { i.CameraAccessDenied = true; }),
       {S::CannotReach, R::CameraAccessDenied}},
      {"autotune",
       with([](LineInputs& i) {
         i.Activity = LightingActivity::Paused;
         i.ActivityReason = R::Autotune;
       }),
       {S::Paused, R::Autotune}},
      {"paused otherwise",
       with([](LineInputs& i) {
         i.Activity = LightingActivity::Paused;
         // Of the two pauses tested, Autotune is shown as Paused, while NoFace falls through to
         // the applied look and its reason is dropped.
         i.ActivityReason = R::NoFace;
         i.HasAppliedLook = true;
       }),
       {S::Applied, R::None}},
      {"cannot reach",
       with([](LineInputs& i) {
         i.Activity = LightingActivity::CannotReach;
         // The activity's own reason is passed on with this state.
         i.ActivityReason = R::LightsAtFull;
       }),
       {S::CannotReach, R::LightsAtFull}},
      {"idle", base, {S::Off, R::None}},
  };
  for (const auto& c : cases) {
    const auto got = P::DecideLineState(c.in);
    EXPECT_EQ(got.State, c.expected.State) << c.what;
    EXPECT_EQ(got.Reason, c.expected.Reason) << c.what;
  }
}

TEST(PageRulesTest, MarkTable) {
  const auto reaches = Influence({0.1, 0, 0, 0, 0});
  const auto none = Influence({0, 0, 0, 0, 0}, false, LightContribution::Noncontributing);
  // Differs from the light above in its contribution alone: it does not affect the face, yet it
  // has not been found to add nothing, so it must not get the mark that says so.
  const auto unknown = Influence({0, 0, 0, 0, 0}, false);
  struct Case {
    bool sim, offline, stale;
    const LightInfluence* influence;
    const char* expected;
  };
  // The first four rows clear one flag at a time from the left and leave the later ones set, with
  // a light that reaches the face throughout. Each row therefore shows that its mark wins over all
  // those below it.
  const Case cases[] = {
      {true, true, true, &reaches, "Not in the simulation"},
      {false, true, true, &reaches, "Offline"},
      {false, false, true, &reaches, "Measure again"},
      {false, false, false, &reaches, "Reaches your face"},
      {false, false, false, &none, "Doesn't reach your face"},
      {false, false, false, &unknown, ""},
      {false, false, false, nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::MarkOf(c.sim, c.offline, c.stale, c.influence), c.expected);
}

TEST(PageRulesTest, StrongestRegionKeepsTheEarlierOfATie) {
  // Regions 1 and 2 share the peak of 0.3 and the earlier one is expected. A search that replaces
  // its best on >= instead of > would return region 2.
  const auto tie = Influence({0.1, 0.3, 0.3, 0, 0});
  // The largest peak is 0, and a region needs a positive peak to count as the strongest.
  const auto dark = Influence({0, -0.1, 0, 0, 0});
  // The peak of 0.5 must not matter once the light is marked as not affecting the face.
  const auto away = Influence({0.5, 0, 0, 0, 0}, false);
  EXPECT_EQ(P::StrongestRegionOf(&tie), FaceRegion::LeftCheek);
  EXPECT_EQ(P::StrongestRegionOf(&dark), std::nullopt);
  EXPECT_EQ(P::StrongestRegionOf(&away), std::nullopt);
  EXPECT_EQ(P::StrongestRegionOf(nullptr), std::nullopt);
}

TEST(PageRulesTest, EmittedColourIsTheToneAtFullStrength) {
  core::LightCapabilities caps = White(2700, 6500);
  caps.HasColour = true;
  core::LightControlState red;
  red.Mode = "colour";
  // A brightness of 20 must leave no trace: the expected red is still at 255.
  red.Brightness = 20;
  // The channels run alpha, red, green, blue, so this is opaque red.
  red.Colour = util::Color{255, 255, 0, 0};
  EXPECT_EQ(P::EmittedColour(red, caps), (util::Color{255, 255, 0, 0}));

  core::LightControlState white;
  white.Mode = "white";
  white.TemperatureK = 5000;
  const auto k = util::LightingColour::Kelvin(5000);
  // Dividing by the largest channel brings it to 1 and keeps the ratios: 0.5, 0.4, 0.25 would
  // become 1, 0.8, 0.5. The scaling has to come before ToSrgb, whose curve does not keep ratios.
  const double m = std::max({k.R, k.G, k.B});
  EXPECT_EQ(P::EmittedColour(white, caps),
            util::LightingColour::ToSrgb({k.R / m, k.G / m, k.B / m}));

  core::LightControlState unknown;
  unknown.Mode = "scene";
  const auto opaque_white = util::Color{255, 255, 255, 255};
  EXPECT_EQ(P::EmittedColour(unknown, caps), opaque_white);
  core::LightControlState black = red;
  // The largest channel is 0, so there is nothing to scale up and white is expected instead of a
  // division by zero.
  black.Colour = util::Color{255, 0, 0, 0};
  EXPECT_EQ(P::EmittedColour(black, caps), opaque_white);
}

TEST(PageRulesTest, AllLightsIncludedHasThreeStates) {
  // Zero of zero also satisfies included == eligible, so the check for none included has to come
  // first or an empty list would read as all on.
  EXPECT_EQ(P::AllLightsIncluded(0, 0), false);
  EXPECT_EQ(P::AllLightsIncluded(0, 3), false);
  EXPECT_EQ(P::AllLightsIncluded(3, 3), true);
  EXPECT_EQ(P::AllLightsIncluded(1, 3), std::nullopt);
}

TEST(PageRulesTest, ToleranceOutsideTheRangeFallsBack) {
  struct Case {
    double value, expected;
  };
  // The range leaves out 0 and takes in 1. Values outside it are replaced by the fallback and not
  // clamped: 1.5 gives 0.1, not 1.
  const Case cases[] = {{0, 0.1}, {kNaN, 0.1},  {1.5, 0.1}, {-0.2, 0.1},
                        {1, 1},   {0.25, 0.25}, {kInf, 0.1}};
  for (const auto& c : cases) EXPECT_EQ(P::ValidTolerance(c.value, 0.1), c.expected) << c.value;
}

TEST(PageRulesTest, ToneValuesStayInsideTheLightsRange) {
  // The warm tone lies below this light's 4000 K and is raised to it; the next line lowers the
  // cool tone from 6500 to 5600 in the same way.
  EXPECT_EQ(P::ToneValue(White(4000, 6500), LightingTone::Warm), 4000);
  EXPECT_EQ(P::ToneValue(White(3000, 5600), LightingTone::Cool), 5600);
  EXPECT_EQ(P::ToneValue(White(2700, 6500), LightingTone::Neutral), 5000);
  core::LightCapabilities open = White(2700, 0);
  // Clears the 0 passed above, which would otherwise be an upper limit below the lower one. With
  // no maximum the cool tone comes back as it is, 6500.
  open.MaxTemperatureK.reset();
  EXPECT_EQ(P::ToneValue(open, LightingTone::Cool), 6500);
  // For a light with colour alone the result is a hue in degrees, not a temperature, so a caller
  // has to know the light's kind to read the number. Neutral has no hue and gives none.
  EXPECT_EQ(P::ToneValue(ColourOnly(), LightingTone::Warm), 30);
  EXPECT_EQ(P::ToneValue(ColourOnly(), LightingTone::Cool), 210);
  EXPECT_EQ(P::ToneValue(ColourOnly(), LightingTone::Neutral), std::nullopt);
  EXPECT_EQ(P::ToneValue(core::LightCapabilities{}, LightingTone::Warm), std::nullopt);
}

TEST(PageRulesTest, RegionToneNeedsOneToneForEveryWhiteLight) {
  // The rows below hold raw pointers to these two, so both must outlive the table.
  const auto caps = White(2700, 6500);
  const auto colour = ColourOnly();
  using W = P::WhiteOutput;
  struct Case {
    const char* what;
    std::vector<W> lights;
    std::optional<LightingTone> expected;
  };
  // 6450 is 50 K from the cool tone's 6500 and fits within the 100 K allowed; 4200 is 800 K from
  // neutral and not near warm either. One light with no match or no temperature spoils the whole
  // region, even beside a warm one.
  const Case cases[] = {
      {"close warm", {W{&caps, 3400}, W{&caps, 3450}}, LightingTone::Warm},
      {"apart", {W{&caps, 3400}, W{&caps, 5000}}, std::nullopt},
      {"cool", {W{&caps, 6450}}, LightingTone::Cool},
      {"no temperature", {W{&caps, 3400}, W{&caps, std::nullopt}}, std::nullopt},
      {"hue only", {W{&colour, 3400}}, std::nullopt},
      {"none", {}, std::nullopt},
      {"between", {W{&caps, 4200}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(P::ToneOf(c.lights), c.expected) << c.what;
}

TEST(PageRulesTest, HighlightsFollowTheHoveredLightOrRegion) {
  const auto light = Influence({0.2, 0.1, 0.1, 0.05, 0});
  const auto h = P::Highlights(&light, FaceRegion::Chin);
  // Each peak is divided by the largest, 0.2: 0.1 gives 0.5 and 0.05 gives 0.25. The hovered chin
  // plays no part, because the light reaches the face.
  const double expected[] = {1, 0.5, 0.5, 0.25, 0};
  for (std::size_t r = 0; r < kRegionCount; ++r) EXPECT_DOUBLE_EQ(h[r], expected[r]) << r;

  // The light does not reach the face, so the hovered region takes over and the nose alone gets 1.
  const auto away = Influence({0.2, 0, 0, 0, 0}, false);
  const auto region = P::Highlights(&away, FaceRegion::Nose);
  EXPECT_EQ(region, (std::array<double, kRegionCount>{0, 0, 0, 1, 0}));

  // This light counts as reaching the face, so it still takes precedence over the hovered nose.
  // With a largest peak of 0 the result must be all zeros and not 0 / 0.
  const auto flat = Influence({0, 0, 0, 0, 0});
  EXPECT_EQ(P::Highlights(&flat, FaceRegion::Nose), (std::array<double, kRegionCount>{}));
  EXPECT_EQ(P::Highlights(nullptr, std::nullopt), (std::array<double, kRegionCount>{}));
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

// Without an argument the state has no mode, for tests in which the mode plays no part.
core::LightControlState Lit(std::optional<std::string> mode = std::nullopt) {
  core::LightControlState s;
  s.IsOn = true;
  s.Mode = std::move(mode);
  return s;
}

TEST(PageRulesTest, RegionToneControlsComeFromTheLitLights) {
  core::LightCapabilities both = White(2700, 6500);
  both.HasColour = true;
  core::LightCapabilities saturating = ColourOnly();
  saturating.HasSaturation = true;
  core::LightCapabilities white_without_range;
  white_without_range.HasWhite = true;
  auto red = Lit("colour");
  red.Colour = {255, 255, 0, 0};
  auto blue_by_hue = Lit("colour");
  blue_by_hue.Colour = {255, 255, 0, 0};
  // The reported hue is blue while the colour is red. They disagree on purpose, so the result
  // shows which of the two was read.
  blue_by_hue.HueDegrees = 240;
  auto pale = Lit("colour");
  pale.Colour = {255, 255, 128, 128};
  // Differs from the red light in IsOn alone, so an offer that goes missing can only be due to the
  // light being off.
  core::LightControlState off = red;
  off.IsOn = false;
  using L = PageRules::RegionLight;
  struct Case {
    const char* what;
    std::vector<L> lights;
    RegionToneControls expected;
  };
  // Fields that a row does not name stay false or 0, and the comparison covers all of them, so
  // each row also proves that nothing more is offered. Offers and the shown colour are gathered
  // separately: with red first and blue second, hue 0 comes from the first light while
  // CanSetSaturation comes from the second.
  const Case cases[] = {
      {"no light", {}, {}},
      {"a white light offers the neutral tone",
       {{Lit("white"), White(2700, 6500)}},
       {.CanSetTone = true, .CanSetNeutralTone = true}},
      {"white without a range offers nothing", {{Lit("white"), white_without_range}}, {}},
      {"an unlit light offers nothing", {{off, both}}, {}},
      {"a colour light in white shows no colour",
       {{Lit("white"), both}},
       {.CanSetTone = true, .CanSetNeutralTone = true, .CanSetColour = true}},
      {"a colour light in colour shows its colour",
       {{red, ColourOnly()}},
       {.CanSetTone = true, .CanSetColour = true, .HasColour = true, .Hue = 0, .Saturation = 100}},
      {"the hue it reports wins over its colour",
       {{blue_by_hue, ColourOnly()}},
       {.CanSetTone = true,
        .CanSetColour = true,
        .HasColour = true,
        .Hue = 240,
        .Saturation = 100}},
      {"saturation needs a light that takes it",
       {{pale, saturating}},
       {.CanSetTone = true,
        .CanSetColour = true,
        .CanSetSaturation = true,
        .HasColour = true,
        .Hue = 0,
        .Saturation = util::HueColour::SaturationFromColour(pale.Colour)}},
      {"the first light in colour gives the colour",
       {{red, ColourOnly()}, {blue_by_hue, saturating}},
       {.CanSetTone = true,
        .CanSetColour = true,
        .CanSetSaturation = true,
        .HasColour = true,
        .Hue = 0,
        .Saturation = 100}},
      {"the offers of several lights add up",
       {{Lit("white"), White(2700, 6500)}, {Lit("white"), saturating}, {off, both}},
       {.CanSetTone = true,
        .CanSetNeutralTone = true,
        .CanSetColour = true,
        .CanSetSaturation = true}},
  };
  for (const auto& c : cases) EXPECT_EQ(P::ToneControlsOf(c.lights), c.expected) << c.what;
}

TEST(PageRulesTest, SliderToneIsTheTemperatureOrTheHue) {
  auto state = Lit();
  state.TemperatureK = 4000;
  // Opaque blue, whose hue is 240. No hue is reported yet, so the hue has to be worked out from
  // this colour, also for a light of kind None.
  state.Colour = {255, 0, 0, 255};
  EXPECT_EQ(P::SliderTone(state, ColourKind::Kelvin), 4000);
  EXPECT_DOUBLE_EQ(P::SliderTone(state, ColourKind::Hue), 240);
  EXPECT_DOUBLE_EQ(P::SliderTone(state, ColourKind::None), 240);
  // A reported hue replaces the one from the colour, while a Kelvin row goes on showing the
  // temperature.
  state.HueDegrees = 12;
  EXPECT_EQ(P::SliderTone(state, ColourKind::Hue), 12);
  EXPECT_EQ(P::SliderTone(state, ColourKind::Kelvin), 4000);
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

TEST(PageRulesTest, AMeasurementsOutcomeCountsReachAndNamesSilentLights) {
  auto light = [](const char* id, std::optional<std::string> name, bool affects,
                  LightContribution contribution) {
    auto l = std::make_shared<LightInfluence>();
    l->LightId = id;
    l->Name = std::move(name);
    l->AffectsFace = affects;
    l->Contribution = contribution;
    return InfluencePtr(l);
  };
  LightingProfile profile;
  EXPECT_EQ(P::OutcomeOf(profile).Reaching, 0);
  // Of the five lights, a and d reach the face and b and c add nothing. Light e falls in neither
  // group, since not affecting the face does not by itself make a light silent. The null entry has
  // to be skipped.
  profile.Lights = std::vector<InfluencePtr>{
      light("a", "Key", true, LightContribution::Unknown),
      nullptr,
      light("b", "Desk", false, LightContribution::Noncontributing),
      light("c", std::nullopt, false, LightContribution::Noncontributing),
      light("d", "Fill", true, LightContribution::Unknown),
      light("e", "Back", false, LightContribution::Unknown),
  };
  const auto outcome = P::OutcomeOf(profile);
  EXPECT_EQ(outcome.Reaching, 2);
  EXPECT_EQ(outcome.SilentIds, (std::vector<std::string>{"b", "c"}));
  // A light without a name is named by its id.
  EXPECT_EQ(outcome.SilentNames, (std::vector<std::string>{"Desk", "c"}));
}

TEST(PageRulesTest, TheUserChoosesTheLightsWhenNoneIsInOrMeasuringTakesLong) {
  using std::chrono::seconds;
  struct Case {
    std::size_t included, eligible;
    core::Duration estimate;
    bool expected;
  };
  // The limit itself still passes: 150 s does not ask, 151 s does. With no eligible light, none
  // being included is no reason to ask, but a long estimate still is, as the two 0/0 rows show.
  const Case cases[] = {
      {0, 2, seconds(10), true},   {1, 2, seconds(10), false}, {0, 0, seconds(10), false},
      {2, 2, seconds(150), false}, {2, 2, seconds(151), true}, {0, 0, seconds(200), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::ShouldChooseLights(c.included, c.eligible, c.estimate), c.expected)
        << c.included << "/" << c.eligible;
}

}  // namespace
}  // namespace lumora::looks

namespace lumora::looks {
namespace {

// Without an id the profile records no camera at all. With one, Camera and then Identity must be
// given a value before the next level is reached through them, so the order of the three
// assignments matters.
LightingProfile CameraProfile(std::optional<std::string> camera_id) {
  LightingProfile p;
  p.Source = FaceSource::Camera;
  if (camera_id) {
    p.Camera = CameraSampleMetadata{};
    p.Camera->Identity = CameraCaptureIdentity{};
    p.Camera->Identity->CameraId = *camera_id;
  }
  return p;
}

TEST(PageRulesTest, ACameraIsTheMeasuredOneOnlyWhenTheProfileNamesIt) {
  using M = P::MeasuredCamera;
  // Carries the very id that is asked for, so only its source can make the answer Unknown.
  LightingProfile simulated = CameraProfile("usb-1");
  simulated.Source = FaceSource::Simulated;
  LightingProfile no_identity = CameraProfile(std::nullopt);
  // Camera data is present here but holds no identity, a different gap from the profile with no
  // camera data.
  no_identity.Camera = CameraSampleMetadata{};
  struct Case {
    const char* what;
    const LightingProfile* profile;
    M expected;
  };
  const LightingProfile same = CameraProfile("usb-1");
  const LightingProfile other = CameraProfile("usb-2");
  const LightingProfile unnamed = CameraProfile("");
  const LightingProfile no_camera = CameraProfile(std::nullopt);
  const Case cases[] = {
      {"the same camera", &same, M::Same},
      {"another camera", &other, M::Other},
      {"no profile", nullptr, M::Unknown},
      {"a simulated profile", &simulated, M::Unknown},
      {"no camera recorded", &no_camera, M::Unknown},
      {"no identity recorded", &no_identity, M::Unknown},
      {"an empty camera id", &unnamed, M::Unknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(P::MeasuredCameraOf(c.profile, "usb-1"), c.expected) << c.what;
}

TEST(PageRulesTest, ExposureIsUnlockedOnlyForACurrentCameraProfileWithMovingExposure) {
  LightingProfile moving = CameraProfile("usb-1");
  moving.ExposureBasis = ExposureBasis::StepScaled;
  // Copied from the moving profile, like the simulated one below, so each differs in a single
  // field and a false result can be traced to it.
  LightingProfile fixed = moving;
  fixed.ExposureBasis = ExposureBasis::Fixed;
  LightingProfile simulated = moving;
  simulated.Source = FaceSource::Simulated;
  EXPECT_TRUE(P::ExposureUnlocked(&moving, false));
  // The same profile as in the line above: only the need for a new measurement keeps the exposure
  // locked.
  EXPECT_FALSE(P::ExposureUnlocked(&moving, true));
  EXPECT_FALSE(P::ExposureUnlocked(&fixed, false));
  EXPECT_FALSE(P::ExposureUnlocked(&simulated, false));
  EXPECT_FALSE(P::ExposureUnlocked(nullptr, false));
}

}  // namespace
}  // namespace lumora::looks
