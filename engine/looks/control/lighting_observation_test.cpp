// The pure parts of the controller: what a light shows, structure errors, the model of the lights
// as they are, whether a setting would change a light and whether a state is Looks' own.
#include "engine/looks/control/lighting_observation.h"

#include <gtest/gtest.h>

#include "engine/looks/control/lighting_controller.h"
#include "engine/util/hue_colour.h"
#include "testing/looks/face_sample_builders.h"
#include "testing/looks/fixture_profile.h"
#include "testing/stub_light_controller.h"

namespace lumora::looks {
namespace {

using testing::FixtureProfileBuilder;
using testing::StubLightController;

// Sets only these three fields. Mode, temperature, tint and hue keep the struct's defaults, so a
// case that depends on one of them has to set it, and an off state is made by clearing IsOn
// afterwards.
core::LightControlState On(double brightness) {
  core::LightControlState s;
  s.IsOn = true;
  s.Brightness = brightness;
  s.Availability = core::LightAvailability::Ready;
  return s;
}

// Each case pairs a set of capabilities with a live state, because the output depends on both: the
// same white state with tint 12 is read once through a light that has a tint and once through one
// that has none.
TEST(LightingObservationTest, ActiveOutputReadsTheToneOfTheMode) {
  const core::LightCapabilities colour = FixtureProfileBuilder::WhiteAndColour();
  core::LightCapabilities tinted = FixtureProfileBuilder::White();
  tinted.HasTint = true;
  const core::LightCapabilities plain = FixtureProfileBuilder::White();

  core::LightControlState white = On(50);
  white.Mode = "white";
  white.TemperatureK = 4100;
  white.Tint = 12;
  // HueDegrees is left unset, so the expected hue can only come from converting Colour.
  core::LightControlState hue_state = On(50);
  hue_state.Mode = "colour";
  hue_state.Colour = util::HueColour::ToColour(120, 100);
  // Copies the white state, so a temperature and a tint are present. The empty output expected
  // below shows that neither gets through when no tone has the mode's id.
  core::LightControlState unknown = white;
  unknown.Mode = "party";

  struct Case {
    const char* name;
    core::LightCapabilities caps;
    core::LightControlState state;
    LightOutput expected;
  };
  const std::vector<Case> cases = {
      {"white with tint", tinted, white, {.Mode = "white", .TemperatureK = 4100, .Tint = 12}},
      {"white without tint support", plain, white, {.Mode = "white", .TemperatureK = 4100}},
      {"colour without a hue reads the colour",
       colour,
       hue_state,
       {.Mode = "colour", .HueDegrees = util::HueColour::FromColour(hue_state.Colour)}},
      {"a mode no tone has", colour, unknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LightingObservation::ActiveOutput(c.caps, c.state), c.expected);
  }
}

TEST(LightingObservationTest, StructureErrorOfACustomLook) {
  LightingTarget target;
  // Starts with every region empty. Only region 0 gets a target, so the statistics of that one
  // region decide both results below.
  target.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
  (*target.Regions)[0] = RegionTarget{.Y = 0.5, .HighlightLimit = 0.25};
  FaceSample sample = testing::GreySample(0.2);
  sample.Regions[0].Statistics = RegionStatistics{0.1, 0.2, 0.3, 0, 0, 1};
  EXPECT_NEAR(LightingObservation::StructureError(target, sample), 0.1, 1e-12);
  EXPECT_FALSE(LightingObservation::MissingStructure(target, sample));
  // Region 0 has a target, so losing the statistics of that single region is enough for the look
  // to count as missing structure.
  sample.Regions[0].Statistics.reset();
  EXPECT_TRUE(LightingObservation::MissingStructure(target, sample));
  // A built-in look judges no structure.
  target.PresetId = "softbox";
  EXPECT_EQ(LightingObservation::StructureError(target, testing::GreySample(0.2)), 0);
  // The target still has its regions and region 0 of the sample still has no statistics, so
  // PresetId alone turns the answer from true to false.
  EXPECT_FALSE(LightingObservation::MissingStructure(target, sample));
}

TEST(LightingObservationTest, SolutionFromStateGivesAnOffLightNoOutputButItsColour) {
  testing::FixtureLight light;
  light.Id = "a";
  light.Capabilities = FixtureProfileBuilder::WhiteAndColour();
  // The same gain in all five regions, so a prediction can be checked at any one of them.
  light.DeltaY = {0.1, 0.1, 0.1, 0.1, 0.1};
  const ProfilePtr profile =
      FixtureProfileBuilder().Ambient({0.05, 0.05, 0.05}).Light(light).Build();
  // Brightness stays at 60 while IsOn is false. The zeros expected below therefore have to come
  // from the switch state and not from the stored brightness.
  core::LightControlState off = On(60);
  off.IsOn = false;
  off.Mode = "white";
  off.TemperatureK = 3200;
  auto stub = std::make_shared<StubLightController>("a", light.Capabilities, off);
  const LightingSolution s = LightingController::SolutionFromState(*profile, {stub});
  ASSERT_EQ(s.Lights.size(), 1u);
  EXPECT_EQ(s.Lights[0].Brightness, 0);
  EXPECT_EQ(s.Lights[0].Output, 0);
  EXPECT_EQ(s.Lights[0].Mode, "white");
  EXPECT_EQ(s.Lights[0].TemperatureK, 3200);
  // An off light adds nothing, so the prediction is the ambient part alone, 0.05 in each channel.
  EXPECT_EQ((*s.Predicted)[0], (util::LinearRgb{0.05, 0.05, 0.05}));
  EXPECT_EQ(s.Outcome, LightingOutcome::ClosestMatch);

  core::LightControlState full = On(100);
  full.Mode = "white";
  full.TemperatureK = 5000;
  // The same stub is given a new state, so the second solution has to be read from the light's
  // state at the time of the call.
  stub->SetState(full);
  const LightingSolution lit = LightingController::SolutionFromState(*profile, {stub});
  // At 100 % the light adds its whole DeltaY: 0.05 ambient + 0.1 = 0.15.
  EXPECT_NEAR((*lit.Predicted)[2].Y(), 0.05 + 0.1, 1e-9);
}

TEST(LightingObservationTest, SettingChanges) {
  core::LightControlState hue = On(40);
  hue.Mode = "colour";
  // Just below the wrap. A setting of 0.1 is 0.3 degrees away round the circle and counts as the
  // same, while 0.3 is 0.5 degrees away and counts as a change. A plain subtraction would give
  // about 359.7 and 359.5 and report both as changes.
  hue.HueDegrees = 359.8;
  core::LightControlState off = On(0);
  off.IsOn = false;
  core::LightControlState dim = On(0.2);
  core::LightControlState white = On(40);
  white.Mode = "white";
  white.TemperatureK = 4000;

  struct Case {
    const char* name;
    core::LightControlState state;
    LightSetting setting;
    bool changes;
  };
  // A step of 0.04 points is judged by what it crosses: from 0.2 to 0.24 on a lit light it is no
  // change, but from off to 0.04 it is one, because the light has to be switched on.
  const std::vector<Case> cases = {
      {"brightness beyond the upper tolerance", On(40), {.LightId = "a", .Brightness = 42.5}, true},
      {"brightness within the lower tolerance", dim, {.LightId = "a", .Brightness = 0.24}, false},
      {"off stays off", off, {.LightId = "a", .Brightness = 0}, false},
      {"off to on", off, {.LightId = "a", .Brightness = 0.04}, true},
      {"hue across 0 degrees",
       hue,
       {.LightId = "a", .Brightness = 40, .HueDegrees = 0.1, .Mode = "colour"},
       false},
      {"hue half a degree away",
       hue,
       {.LightId = "a", .Brightness = 40, .HueDegrees = 0.3, .Mode = "colour"},
       true},
      {"temperature under a kelvin",
       white,
       {.LightId = "a", .Brightness = 40, .TemperatureK = 4000.9, .Mode = "white"},
       false},
      {"another mode", white, {.LightId = "a", .Brightness = 40, .Mode = "colour"}, true},
      {"a tint", white, {.LightId = "a", .Brightness = 40, .Tint = 0.01}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stub = std::make_shared<StubLightController>("a", FixtureProfileBuilder::WhiteAndColour(),
                                                      c.state);
    EXPECT_EQ(LightingController::SettingChanges({stub}, c.setting), c.changes);
  }
  auto stub = std::make_shared<StubLightController>("a", core::LightCapabilities{}, On(1));
  // A setting whose light is not in the list is a caller's error and throws. It is not answered
  // with false, which would read as "nothing to do".
  EXPECT_THROW(LightingController::SettingChanges({stub}, {.LightId = "b"}), std::logic_error);
}

TEST(LightingObservationTest, SameOutput) {
  core::LightControlState expected = On(50);
  expected.Mode = "white";
  expected.TemperatureK = 4000;
  struct Case {
    const char* name;
    // Alters one field of a copy of the expected state, so each result can be put down to that
    // field alone.
    std::function<void(core::LightControlState&)> change;
    bool same;
  };
  // The limits are exclusive: 0.4 points and 0.9 K still match, while exactly 0.5 points and
  // exactly 1 K do not. Availability does not count, nor do hue degrees on this white state.
  const std::vector<Case> cases = {
      {"0.4 points brighter", [](auto& s) { s.Brightness += 0.4; }, true},
      {"0.5 points brighter", [](auto& s) { s.Brightness += 0.5; }, false},
      {"under a kelvin", [](auto& s) { s.TemperatureK += 0.9; }, true},
      {"a kelvin", [](auto& s) { s.TemperatureK += 1; }, false},
      {"only the hue degrees", [](auto& s) { s.HueDegrees = 200; }, true},
      {"availability", [](auto& s) { s.Availability = core::LightAvailability::Connecting; }, true},
      {"switched off", [](auto& s) { s.IsOn = false; }, false},
      {"another tint", [](auto& s) { s.Tint = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so the changes do not add up from one case to the next.
    core::LightControlState observed = expected;
    c.change(observed);
    EXPECT_EQ(LightingController::SameOutput(expected, observed), c.same);
  }
}

}  // namespace
}  // namespace lumora::looks
