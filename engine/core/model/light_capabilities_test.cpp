/*
 * Checks how capabilities are derived, listed, compared and printed. A table of fake lights drives
 * the FromTraits test, with the wanted capabilities and tone ids written out for each light. The
 * remaining tests build or alter LightCapabilities by hand to reach states such as an explicit
 * tone list, a NaN limit or an inaccurate colour.
 */
#include "engine/core/model/light_capabilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_lights.h"

namespace lumora::core {
namespace {

using testing::FakeColourLight;
using testing::FakeColourRgbwLight;
using testing::FakeLight;
using testing::FakeRgbwLight;
using testing::FakeTintableLight;
using testing::FakeTunableWhiteLight;
using testing::WithReadback;

std::vector<std::string> ToneIdsOf(const LightCapabilities& caps) {
  std::vector<std::string> ids;
  for (const auto& t : caps.Tones()) ids.push_back(t.Id);
  return ids;
}

// One row of the table. The light is held by shared pointer because gtest copies the rows, and
// name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct TraitsCase {
  const char* name;
  std::shared_ptr<ILight> light;
  LightCapabilities expected;
  std::vector<std::string> tones;
};

class FromTraitsTest : public ::testing::TestWithParam<TraitsCase> {};

TEST_P(FromTraitsTest, DerivesCapabilitiesAndTones) {
  const TraitsCase& c = GetParam();
  const LightCapabilities caps = LightCapabilities::FromTraits(*c.light);
  // On a mismatch the derived capabilities are printed in text form. The id check after it covers
  // the tone list, which equality leaves out.
  EXPECT_EQ(caps, c.expected) << caps.ToString();
  EXPECT_EQ(ToneIdsOf(caps), c.tones);
}

// Fields that a row leaves out keep their defaults and are still compared. The Plain row therefore
// also asserts no white, no colour and no kelvin range, and the tintable row shows that tint comes
// with a kelvin range but adds no tone.
std::vector<TraitsCase> TraitsCases() {
  std::vector<TraitsCase> cases = {
      TraitsCase{"Plain", std::make_shared<FakeLight>("a"), {.HasDiscretePower = true}, {}},
      TraitsCase{"TunableWhite",
                 std::make_shared<FakeTunableWhiteLight>("a", KelvinRange{2700, 6500}),
                 {.HasDiscretePower = true,
                  .HasWhite = true,
                  .MinTemperatureK = 2700,
                  .MaxTemperatureK = 6500},
                 {"white"}},
      TraitsCase{"TintableIsAlsoTunableWhite",
                 std::make_shared<FakeTintableLight>("a", KelvinRange{2900, 7000}),
                 {.HasDiscretePower = true,
                  .HasWhite = true,
                  .MinTemperatureK = 2900,
                  .MaxTemperatureK = 7000,
                  .HasTint = true},
                 {"white"}},
      TraitsCase{"Colour",
                 std::make_shared<FakeColourLight>("a"),
                 {.HasDiscretePower = true,
                  .HasColour = true,
                  .ColourAccurate = true,
                  .HasSaturation = true},
                 {"colour"}},
      TraitsCase{"Rgbw",
                 std::make_shared<FakeRgbwLight>("a"),
                 {.HasDiscretePower = true, .HasRgbw = true},
                 {"rgbw"}},
      TraitsCase{"ColourAndRgbw",
                 std::make_shared<FakeColourRgbwLight>("a"),
                 {.HasDiscretePower = true,
                  .HasColour = true,
                  .ColourAccurate = true,
                  .HasRgbw = true,
                  .HasSaturation = true},
                 {"colour", "rgbw"}},
      TraitsCase{"Readable",
                 std::make_shared<WithReadback<FakeLight>>("a"),
                 {.HasDiscretePower = true, .HasReadback = true},
                 {}}};
  return cases;
}

// Each row runs as its own test, for example
// Shapes/FromTraitsTest.DerivesCapabilitiesAndTones/Plain.
INSTANTIATE_TEST_SUITE_P(Shapes, FromTraitsTest, ::testing::ValuesIn(TraitsCases()),
                         [](const auto& test) { return test.param.name; });

TEST(LightCapabilitiesTest, ColourAndRgbwTonesCarryColourAccuracy) {
  const auto caps = LightCapabilities::FromTraits(FakeColourRgbwLight("a"));
  const std::vector<ToneOption> expected = {{"colour", "Colour", ToneControl::Hue, true},
                                            {"rgbw", "RGBW", ToneControl::Rgbw, true}};
  EXPECT_EQ(caps.Tones(), expected);

  // Dropping the flag on a copy and adding white separates the two rules: colour and RGBW turn
  // inaccurate, while white stays accurate and comes first.
  LightCapabilities inaccurate = caps;
  inaccurate.ColourAccurate = false;
  inaccurate.HasWhite = true;
  const std::vector<ToneOption> with_white = {{"white", "White", ToneControl::Temperature, true},
                                              {"colour", "Colour", ToneControl::Hue, false},
                                              {"rgbw", "RGBW", ToneControl::Rgbw, false}};
  EXPECT_EQ(inaccurate.Tones(), with_white);
}

TEST(LightCapabilitiesTest, ExplicitTonesReplaceTheDerivedOnes) {
  LightCapabilities caps{.HasWhite = true, .HasColour = true};
  // The list is empty but its pointer is not null, so it replaces the white and colour tones that
  // the flags would give.
  caps.ExplicitTones = std::make_shared<const std::vector<ToneOption>>();
  EXPECT_TRUE(caps.Tones().empty());

  caps.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(
      std::vector<ToneOption>{{"warm", "Warm", ToneControl::Temperature, false}});
  EXPECT_EQ(ToneIdsOf(caps), std::vector<std::string>{"warm"});
}

TEST(LightCapabilitiesTest, ExplicitTonesCompareByIdentity) {
  const std::vector<ToneOption> tones = {{"white", "White", ToneControl::Temperature, true}};
  LightCapabilities a{.HasWhite = true};
  LightCapabilities b = a;
  a.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(tones);
  b.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(tones);
  EXPECT_NE(a, b);

  b.ExplicitTones = a.ExplicitTones;
  EXPECT_EQ(a, b);
}

TEST(LightCapabilitiesTest, EveryFieldTakesPartInEquality) {
  const LightCapabilities base{};
  // There is one entry per compared field, each changed in that field alone, so a field dropped
  // from operator== makes its entry equal to base. A new field needs another entry and a larger
  // count. The failure text counts from 1: changed[6] is reported as field 7, TemperatureStepK.
  std::vector<LightCapabilities> changed(15, base);
  changed[0].HasDiscretePower = true;
  changed[1].HasWhite = true;
  changed[2].HasColour = true;
  changed[3].ColourAccurate = true;
  changed[4].MinTemperatureK = 2700;
  changed[5].MaxTemperatureK = 6500;
  changed[6].TemperatureStepK = 50;
  changed[7].HasTint = true;
  changed[8].HasRgbw = true;
  changed[9].HasReadback = true;
  changed[10].ExplicitTones = std::make_shared<const std::vector<ToneOption>>();
  changed[11].HasShape = true;
  changed[12].ReportsEmittedColour = true;
  changed[13].HasBandedBrightness = true;
  changed[14].HasSaturation = true;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_NE(changed[i], base) << "field " << i + 1;
  }
}

TEST(LightCapabilitiesTest, NaNTemperaturesAreEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LightCapabilities a{.MinTemperatureK = nan};
  const LightCapabilities b{.MinTemperatureK = nan};
  // NaN is unequal even to itself under plain ==, so this passes only because the kelvin limits go
  // through SameDouble. A NaN limit still differs from 0 and from an absent one.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, (LightCapabilities{.MinTemperatureK = 0.0}));
  EXPECT_NE(a, LightCapabilities{});
}

TEST(LightCapabilitiesTest, TextFormEndsWithTheTones) {
  const LightCapabilities caps{
      .HasDiscretePower = true, .HasWhite = true, .MinTemperatureK = 2900, .MaxTemperatureK = 7000};
  // Absent values leave nothing after the equals sign, as in TemperatureStepK. The light's own
  // ColourAccurate is False while its white tone says True.
  EXPECT_EQ(caps.ToString(),
            "LightCapabilities { HasDiscretePower = True, HasWhite = True, HasColour = False, "
            "ColourAccurate = False, MinTemperatureK = 2900, MaxTemperatureK = 7000, "
            "TemperatureStepK = , HasTint = False, HasRgbw = False, HasReadback = False, "
            "ExplicitTones = , HasShape = False, ReportsEmittedColour = False, "
            "HasBandedBrightness = False, HasSaturation = False, Tones = [ ToneOption { Id = "
            "white, Label = White, Control = Temperature, ColourAccurate = True } ] }");
}

}  // namespace
}  // namespace lumora::core
