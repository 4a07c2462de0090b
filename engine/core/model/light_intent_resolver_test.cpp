/*
 * Checks the resolver against a table of cases, each with an intent, a light's capabilities, the
 * current tone and the exact result wanted. The helper functions build the capabilities, several
 * of them by adding flags to the plain white light, so a change to White() reaches many cases.
 * Three parameterized tests run over the same table: one lets the resolver build the tone list,
 * one passes the list in, and one leaves out the current tone where the intent does not concern
 * the tone. The expected result of a case has to hold in each test that applies to it.
 */
#include "engine/core/model/light_intent_resolver.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace lumora::core {
namespace {

// The resolver keeps or drops a colour but does not alter it, so one colour serves for all the
// cases.
constexpr util::Color kRed{255, 255, 0, 0};

// The default has no step, so White() exercises the range alone: 9000 becomes 7000 and the reason
// names no step. Cases about rounding pass their own range and step, such as 2000 to 7000 in steps
// of 100, where 2950 / 100 = 29.5 goes to 30, giving 3000, and 2850 / 100 = 28.5 goes to 28,
// giving 2800.
LightCapabilities White(double min = 2900, double max = 7000,
                        std::optional<double> step = std::nullopt) {
  // The cases rely on the flags left out here being off: a tint of 10 is dropped, and of 7000 K
  // plus a colour only the temperature remains.
  return {.HasDiscretePower = true,
          .HasWhite = true,
          .MinTemperatureK = min,
          .MaxTemperatureK = max,
          .TemperatureStepK = step};
}

// Tint is a control beside the tones and not a tone itself, so a tint of 20 passes with Mode still
// absent. The same light brings -150 up to -100.
LightCapabilities WhiteTint() {
  auto caps = White();
  caps.HasTint = true;
  return caps;
}

// With both a white and a colour tone, a temperature and a colour without a Mode are ambiguous,
// while White() keeps the temperature. It also shows when a Mode alone counts as a change:
// "colour" while "colour" is active resolves to an empty result, but "white" from there is kept.
LightCapabilities WhiteColour() {
  auto caps = White();
  caps.HasColour = true;
  caps.ColourAccurate = true;
  return caps;
}

// Mode "rgbw" with 3000 K loses the temperature here. An RGBW mix sent while "rgbw" is active
// still yields Mode "rgbw", because the mode is cleared as unchanged only when no tone value
// remains.
LightCapabilities WhiteRgbw() {
  auto caps = White();
  caps.HasRgbw = true;
  return caps;
}

// Built from nothing rather than from White(), because it must lack a white tone: a temperature of
// 4000 has no tone to go to, and the result holds just that one adjustment.
LightCapabilities ColourRgbw() {
  return {.HasDiscretePower = true, .HasColour = true, .ColourAccurate = true, .HasRgbw = true};
}

// Temperature, colour and RGBW are all supported, so none is dropped beforehand and all three
// reach the ambiguity rule. There is no tint control, so the NaN case also shows that a NaN tint
// is caught before the capability check.
LightCapabilities AllTones() {
  auto caps = WhiteColour();
  caps.HasRgbw = true;
  return caps;
}

// Two colour tones of the light's own besides white.
LightCapabilities TwoColourTones() {
  auto caps = WhiteColour();
  // The order matters: a colour sent from white selects "colour" as the first colour tone, while
  // one sent with "vivid" active stays on "vivid". If "vivid" came first, the second case would
  // pass even with the current tone ignored.
  caps.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(
      std::vector<ToneOption>{{"white", "White", ToneControl::Temperature, true},
                              {"colour", "Colour", ToneControl::Hue, true},
                              {"vivid", "Vivid", ToneControl::Hue, false}});
  return caps;
}

// Kelvin step without a range: the reason writes the missing ends as nothing.
LightCapabilities StepWithoutRange() {
  // With neither limit set nothing is clamped: 3333.333 / 100 = 33.33333 rounds to 33, giving
  // 3300, and the reason shows the request with two decimals as 3333.33K.
  return {.HasDiscretePower = true, .HasWhite = true, .TemperatureStepK = 100.0};
}

struct ResolveCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and use only
  // ASCII letters, digits and underscores.
  const char* name;
  LightIntent intent;
  LightCapabilities capabilities;
  // The brightness, tint and power cases carry "white" here although the resolver does not need
  // it, which lets the third test show that their result is the same without it.
  std::optional<std::string> current_mode;
  // The whole result, including the wording and order of the adjustments. Fields left out are
  // expected to be absent, and {} expects no change and no adjustment.
  ResolvedIntent expected;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, Resolves) {
  const ResolveCase& c = GetParam();
  const ResolvedIntent got = LightIntentResolver::Resolve(c.intent, c.capabilities, c.current_mode);
  // EXPECT_TRUE sees only a bool, so both results are written out to show which field differs.
  EXPECT_TRUE(got == c.expected) << "got  " << got.ToString() << "\nwant " << c.expected.ToString();
}

// A caller that keeps the tone list resolves exactly as one that lets the resolver build it.
TEST_P(ResolveTest, ResolvesTheSameOverTheCallersToneList) {
  const ResolveCase& c = GetParam();
  // Built from the same capabilities, because the overload takes the list as given and does not
  // compare it with capabilities.Tones().
  const std::vector<ToneOption> tones = c.capabilities.Tones();
  const ResolvedIntent got =
      LightIntentResolver::Resolve(c.intent, c.capabilities, tones, c.current_mode);
  EXPECT_TRUE(got == c.expected) << "got  " << got.ToString() << "\nwant " << c.expected.ToString();
}

// The light's current tone matters only to an intent about the tone: a controller leaves it
// unread for a brightness, power or tint step.
TEST_P(ResolveTest, ResolvesAnIntentNotAboutTheToneWithoutTheCurrentTone) {
  const ResolveCase& c = GetParam();
  const LightIntent& i = c.intent;
  // The skip returns from the test body, so the resolve below runs just for cases such as
  // TintAloneSelectsNoTone. If ReadsCurrentMode returned true too often, cases would be skipped
  // here and not fail, so a rise in skipped tests deserves a look.
  if (LightIntentResolver::ReadsCurrentMode(i)) GTEST_SKIP() << "about the tone";
  const ResolvedIntent got = LightIntentResolver::Resolve(i, c.capabilities, std::nullopt);
  EXPECT_TRUE(got == c.expected) << "got  " << got.ToString() << "\nwant " << c.expected.ToString();
}

// One NaN channel is enough to drop a whole RGBW mix, as the NaN case shows with the first channel
// alone. The expected result holds no NaN: the values must come out absent, with one reason for
// each field.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Full names read like Cases/ResolveTest.Resolves/HalfStepRoundsToEvenUp, with the last part from
// the lambda at the end. Designated initializers have to follow each struct's own field order, and
// the two differ: Tint comes before Rgbw in an intent and after it in a result. The last case pins
// the order of adjustments: with brightness 101, Mode "white", a colour and a tint of 5, the tint
// goes first for lack of a control, then the colour for clashing with the mode, and the brightness
// is clamped to 100 last.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveTest,
    ::testing::Values(
        ResolveCase{"TemperatureAndColourWithoutModeIsAmbiguous",
                    {.TemperatureK = 7000, .Colour = kRed},
                    WhiteColour(),
                    "white",
                    {.Adjustments = {{"Mode",
                                      "more than one of TemperatureK / Colour / Rgbw was supplied "
                                      "without an explicit Mode \u2014 ambiguous, so none was "
                                      "applied"}}}},
        ResolveCase{"AllThreeWithoutModeIsAmbiguous",
                    {.TemperatureK = 3000, .Colour = kRed, .Rgbw = RgbwLevels{1, 2, 3, 4}},
                    AllTones(),
                    std::nullopt,
                    {.Adjustments = {{"Mode",
                                      "more than one of TemperatureK / Colour / Rgbw was supplied "
                                      "without an explicit Mode \u2014 ambiguous, so none was "
                                      "applied"}}}},
        ResolveCase{"ColourDroppedOnWhiteOnlyLeavesTemperature",
                    {.TemperatureK = 7000, .Colour = kRed},
                    White(),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 7000,
                     .Adjustments = {{"Colour", "ignored: this light has no colour tone"}}}},
        ResolveCase{"TemperatureDroppedWithoutWhiteTone",
                    {.TemperatureK = 4000},
                    ColourRgbw(),
                    "colour",
                    {.Adjustments = {{"TemperatureK",
                                      "ignored: this light has no tunable-white (CCT) tone"}}}},
        ResolveCase{
            "TintDroppedWithoutTintControl",
            {.Tint = 10},
            White(),
            "white",
            {.Adjustments = {{"Tint", "ignored: this light has no green/magenta (tint) control"}}}},
        ResolveCase{"RgbwDroppedWithoutMixer",
                    {.Rgbw = RgbwLevels{1, 2, 3, 4}},
                    WhiteColour(),
                    "white",
                    {.Adjustments = {{"Rgbw", "ignored: this light has no RGBW mixer"}}}},
        ResolveCase{"UnknownModeDropped",
                    {.Mode = "disco"},
                    WhiteColour(),
                    "white",
                    {.Adjustments = {{"Mode", "ignored: this light has no 'disco' tone"}}}},
        ResolveCase{"ModeIdsAreCaseSensitive",
                    {.Mode = "White"},
                    White(),
                    "white",
                    {.Adjustments = {{"Mode", "ignored: this light has no 'White' tone"}}}},
        ResolveCase{"ExplicitRgbwModeDropsTemperature",
                    {.Mode = "rgbw", .TemperatureK = 3000},
                    WhiteRgbw(),
                    "white",
                    {.Mode = "rgbw",
                     .Adjustments = {{"TemperatureK",
                                      "ignored: the intent's explicit Mode 'rgbw' is not a white "
                                      "tone"}}}},
        ResolveCase{"ExplicitWhiteModeDropsColour",
                    {.Mode = "white", .Colour = kRed},
                    WhiteColour(),
                    "colour",
                    {.Mode = "white",
                     .Adjustments = {{"Colour",
                                      "ignored: the intent's explicit Mode 'white' is not a colour "
                                      "tone"}}}},
        ResolveCase{"ExplicitColourModeDropsRgbw",
                    {.Mode = "colour", .Rgbw = RgbwLevels{1, 2, 3, 4}},
                    ColourRgbw(),
                    "rgbw",
                    {.Mode = "colour",
                     .Adjustments = {{"Rgbw",
                                      "ignored: the intent's explicit Mode 'colour' is not an "
                                      "RGBW tone"}}}},
        ResolveCase{"ColourKeepsCurrentColourTone",
                    {.Colour = kRed},
                    TwoColourTones(),
                    "vivid",
                    {.Mode = "vivid", .Colour = kRed}},
        ResolveCase{"ColourFromWhiteSelectsFirstColourTone",
                    {.Colour = kRed},
                    TwoColourTones(),
                    "white",
                    {.Mode = "colour", .Colour = kRed}},
        ResolveCase{"RgbwAloneSelectsMixer",
                    {.Rgbw = RgbwLevels{10, 20, 30, 40}},
                    ColourRgbw(),
                    "colour",
                    {.Mode = "rgbw", .Rgbw = RgbwLevels{10, 20, 30, 40}}},
        ResolveCase{"ModeEqualToCurrentWithoutValuesIsNoChange",
                    {.Mode = "colour"},
                    WhiteColour(),
                    "colour",
                    {}},
        ResolveCase{"ModeEqualToCurrentWithValueIsKept",
                    {.Mode = "white", .TemperatureK = 3000},
                    White(),
                    "white",
                    {.Mode = "white", .TemperatureK = 3000}},
        ResolveCase{"ModeChangeWithoutValues",
                    {.Mode = "white"},
                    WhiteColour(),
                    "colour",
                    {.Mode = "white"}},
        ResolveCase{"TemperatureAtTheTopOfTheRange",
                    {.TemperatureK = 7000},
                    White(),
                    "white",
                    {.Mode = "white", .TemperatureK = 7000}},
        ResolveCase{"HalfStepRoundsToEvenUp",
                    {.TemperatureK = 2950},
                    White(2000, 7000, 100),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 3000,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 2950K \u2192 3000K (the light supports "
                                      "2000\u20137000K in 100K steps)"}}}},
        ResolveCase{"HalfStepRoundsToEvenDown",
                    {.TemperatureK = 2850},
                    White(2000, 7000, 100),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 2800,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 2850K \u2192 2800K (the light supports "
                                      "2000\u20137000K in 100K steps)"}}}},
        ResolveCase{"StepAfterClampStaysInRange",
                    {.TemperatureK = 2850},
                    White(2900, 7000, 100),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 2900,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 2850K \u2192 2900K (the light supports "
                                      "2900\u20137000K in 100K steps)"}}}},
        ResolveCase{"StepThatOvershootsIsClampedAgain",
                    {.TemperatureK = 6990},
                    White(2900, 6950, 100),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 6950,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 6990K \u2192 6950K (the light supports "
                                      "2900\u20136950K in 100K steps)"}}}},
        ResolveCase{"TemperatureAboveRange",
                    {.TemperatureK = 9000},
                    White(),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 7000,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 9000K \u2192 7000K (the light supports "
                                      "2900\u20137000K)"}}}},
        ResolveCase{"MissingRangeEndsWrittenAsNothing",
                    {.TemperatureK = 3333.333},
                    StepWithoutRange(),
                    "white",
                    {.Mode = "white",
                     .TemperatureK = 3300,
                     .Adjustments = {{"TemperatureK",
                                      "adjusted 3333.33K \u2192 3300K (the light supports "
                                      "\u2013K in 100K steps)"}}}},
        ResolveCase{
            "BrightnessAboveRange",
            {.Brightness = 120},
            White(),
            "white",
            {.Brightness = 100,
             .Adjustments = {{"Brightness", "clamped 120 \u2192 100 (brightness is 0\u2013100)"}}}},
        ResolveCase{
            "BrightnessBelowRangeWithDecimals",
            {.Brightness = -0.456},
            White(),
            "white",
            {.Brightness = 0,
             .Adjustments = {{"Brightness", "clamped -0.46 \u2192 0 (brightness is 0\u2013100)"}}}},
        ResolveCase{"BrightnessInRangeUntouched",
                    {.Brightness = 50.125},
                    White(),
                    "white",
                    {.Brightness = 50.125}},
        ResolveCase{"TintBelowRange",
                    {.Tint = -150},
                    WhiteTint(),
                    "white",
                    {.Tint = -100,
                     .Adjustments = {{"Tint",
                                      "clamped -150 \u2192 -100 (tint is -100 green to 100 "
                                      "magenta)"}}}},
        ResolveCase{"TintAloneSelectsNoTone", {.Tint = 20}, WhiteTint(), "white", {.Tint = 20}},
        ResolveCase{"RgbwClampedPerChannel",
                    {.Rgbw = RgbwLevels{0, 0, 0, 140}},
                    WhiteRgbw(),
                    "rgbw",
                    {.Mode = "rgbw",
                     .Rgbw = RgbwLevels{0, 0, 0, 100},
                     .Adjustments = {{"Rgbw", "clamped to 0\u2013100 per channel"}}}},
        ResolveCase{"PowerPassesThrough", {.Power = false}, White(), "white", {.Power = false}},
        ResolveCase{"NaNValuesAreNeverWritten",
                    {.Brightness = kNaN,
                     .TemperatureK = kNaN,
                     .Tint = kNaN,
                     .Rgbw = RgbwLevels{kNaN, 0, 0, 0}},
                    AllTones(),
                    "white",
                    {.Adjustments = {{"Brightness", "ignored: the value is not a number"},
                                     {"TemperatureK", "ignored: the value is not a number"},
                                     {"Tint", "ignored: the value is not a number"},
                                     {"Rgbw", "ignored: the value is not a number"}}}},
        ResolveCase{
            "AdjustmentsInStepOrder",
            {.Brightness = 101, .Mode = "white", .Colour = kRed, .Tint = 5},
            WhiteColour(),
            "colour",
            {.Brightness = 100,
             .Mode = "white",
             .Adjustments =
                 {{"Tint", "ignored: this light has no green/magenta (tint) control"},
                  {"Colour", "ignored: the intent's explicit Mode 'white' is not a colour tone"},
                  {"Brightness", "clamped 101 \u2192 100 (brightness is 0\u2013100)"}}}}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace lumora::core
