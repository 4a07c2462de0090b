/*
 * Pins how a look is judged against a light's capabilities, how a light's state is compared with a
 * look, and which swatch colour a look yields. The single-light tests are tables: a row holds a
 * name, the inputs and the expected outcome, and a loop runs the rows through the function under
 * test. The group tests attach stub lights with chosen capabilities and state to a real group
 * controller and pass that in. Most expected refusals are compared word for word, since the reason
 * is text for the user, so a change of wording has to be made here as well.
 */
#include "engine/scenes/presets/preset_fit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/model/light_group_controller.h"
#include "engine/util/hue_colour.h"
#include "engine/util/temperature.h"
#include "testing/stub_light_controller.h"

namespace lumora::scenes {
namespace {

using core::LightCapabilities;
using core::ToneControl;
using core::ToneOption;

// Either bound can be passed as nullopt to describe a light that reports no limit on that side;
// the "absent bound" row relies on this to show that the missing number is left out before the
// dash.
LightCapabilities White(std::optional<double> min = 2900, std::optional<double> max = 7000) {
  LightCapabilities caps;
  caps.HasWhite = true;
  caps.MinTemperatureK = min;
  caps.MaxTemperatureK = max;
  return caps;
}

// Keeps the white channel and its range, so a look that sets both a temperature and a hue is
// refused for being ambiguous and not for a channel the light lacks.
LightCapabilities FullColour() {
  LightCapabilities caps = White();
  caps.HasColour = true;
  return caps;
}

// Lists the tones by hand where a row needs its own ids and names. Rows without such a list still
// expect the id "white" to be known on a white light and to be called 'White' in the reason.
LightCapabilities WithTones(std::vector<ToneOption> tones) {
  LightCapabilities caps = White();
  caps.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(std::move(tones));
  return caps;
}

// An aggregate, so the rows are brace-initialised in field order; moving a field means reordering
// every row.
struct FitCase {
  std::string name;
  PresetLook look;
  LightCapabilities caps;
  PresetFit fit;
};

TEST(PresetEligibilityTest, OneLight) {
  // Limits are inclusive: 5000 K fits a light that ends at 5000 K, while 5500 K does not. The last
  // row has no capabilities at all and still fits, because brightness takes no part in the
  // verdict.
  const std::vector<FitCase> cases = {
      {"chroma on white only",
       {.HueDegrees = 105},
       White(),
       {false, "This light has no colour channel."}},
      {"chroma on full colour", {.HueDegrees = 105}, FullColour(), PresetFit::Fits()},
      {"daylight in range", {.TemperatureK = 5500}, White(2900, 7000), PresetFit::Fits()},
      {"daylight out of range",
       {.TemperatureK = 5500},
       White(2700, 5000),
       {false, "Needs 5500K. This light supports 2700\u20135000K."}},
      {"bound fits", {.TemperatureK = 5000}, White(2700, 5000), PresetFit::Fits()},
      {"absent bound prints nothing",
       {.TemperatureK = 9000},
       White(std::nullopt, 5000),
       {false, "Needs 9000K. This light supports \u20135000K."}},
      {"unknown tone", {.ToneId = "rgbw"}, White(), {false, "This light has no 'rgbw' tone."}},
      {"both channels",
       {.TemperatureK = 5000, .HueDegrees = 3},
       FullColour(),
       {false, "This preset sets both a temperature and a hue, so it is ambiguous."}},
      {"no white",
       {.TemperatureK = 5000},
       [] {
         // Built from scratch because White() would set HasWhite, and 5000 K would then not be
         // refused for the missing white channel.
         LightCapabilities c;
         c.HasColour = true;
         return c;
       }(),
       {false, "This light can't adjust colour temperature."}},
      {"hue in a white tone",
       {.ToneId = "white", .HueDegrees = 10},
       FullColour(),
       {false, "This preset asks for a hue in the 'White' tone, which is a white tone."}},
      {"temperature in a colour tone",
       {.ToneId = "c", .TemperatureK = 4000},
       WithTones({{"w", "Warm", ToneControl::Temperature, false},
                  {"c", "Vivid", ToneControl::Hue, false}}),
       {false,
        "This preset asks for a colour temperature in the 'Vivid' tone, which is a colour "
        "tone."}},
      {"brightness is not checked", {.Brightness = 50}, LightCapabilities{}, PresetFit::Fits()},
  };
  for (const FitCase& c : cases) {
    // Equality covers the flag and the reason, so a correct refusal with the wrong sentence fails
    // too.
    EXPECT_EQ(PresetEligibility::Evaluate(&c.look, &c.caps), c.fit) << c.name;
  }
}

// An empty list gives a group without members. Callers take .get() from the returned temporary,
// which is fine only because it lives until the end of the full expression, after the function
// under test has returned.
std::shared_ptr<core::LightGroupController> Group(
    const std::vector<std::shared_ptr<testing::StubLightController>>& members) {
  auto group = std::make_shared<core::LightGroupController>("g", "Group");
  for (const auto& m : members) group->Attach(m);
  return group;
}

// The name is derived from the id, so "b" becomes "Lamp b", the name that the group reason quotes.
std::shared_ptr<testing::StubLightController> Stub(std::string id, LightCapabilities caps,
                                                   core::LightControlState state = {}) {
  return std::make_shared<testing::StubLightController>(id, caps, state, "Lamp " + id);
}

TEST(PresetEligibilityTest, Groups) {
  const PresetDefinition chroma{.Id = "chroma", .Look = PresetLook{.HueDegrees = 105}};
  const PresetDefinition rgbw{.Id = "x", .Look = PresetLook{.ToneId = "rgbw"}};
  auto a = Stub("a", FullColour());
  auto b = Stub("b", White());
  auto c = Stub("c", White());
  auto d = Stub("d", White(2700, 5000));
  EXPECT_EQ(PresetEligibility::Evaluate(&chroma, Group({}).get()),
            (PresetFit{false, "This group has no lights in it."}));
  // One unfit member is mentioned by name; with two or more, as in the next check, the reason
  // gives a count out of the group's size instead. In both cases CanApply stays true because one
  // member fits.
  EXPECT_EQ(PresetEligibility::Evaluate(&chroma, Group({a, Stub("a2", FullColour()), b}).get()),
            (PresetFit{true, "Lamp b can't show this and will keep its current tone."}));
  EXPECT_EQ(PresetEligibility::Evaluate(&chroma, Group({a, b, c}).get()),
            (PresetFit{true,
                       "2 of 3 lights in this group can't show this and will keep their "
                       "current tone."}));
  // Both members refuse for the same cause, so that cause is appended to the general sentence.
  EXPECT_EQ(PresetEligibility::Evaluate(&chroma, Group({b, c}).get()),
            (PresetFit{false,
                       "No light in this group can show this. This light has no colour "
                       "channel."}));
  const PresetDefinition hot{.Id = "hot", .Look = PresetLook{.TemperatureK = 6000}};
  auto e = Stub("e", LightCapabilities{});
  // The causes differ here: 6000 K is above the 5000 K limit of d, while e has no white channel.
  // With no shared cause to quote, only the general sentence is expected.
  EXPECT_EQ(PresetEligibility::Evaluate(&hot, Group({d, e}).get()),
            (PresetFit{false, "No light in this group can show this."}));
  EXPECT_EQ(PresetEligibility::Evaluate(&rgbw, Group({a}).get()).CanApply, false);
}

// Brightness is fixed at 50, the value the brightness rows measure against: 51 is one away and
// matches, 52 is two away and does not.
core::LightControlState On(std::optional<std::string> mode, double kelvin = 0,
                           util::Color colour = {}) {
  core::LightControlState s;
  s.IsOn = true;
  s.Mode = std::move(mode);
  s.TemperatureK = kelvin;
  s.Colour = colour;
  s.Brightness = 50;
  return s;
}

// Capabilities belong to the row because they change the answer for one and the same state: they
// set the temperature tolerance and decide whether saturation and shape count.
struct ShowCase {
  std::string name;
  PresetLook look;
  core::LightControlState state;
  LightCapabilities caps;
  std::optional<ScreenExtras> screen;
  bool shows;
};

TEST(PresetMatchTest, OneLight) {
  LightCapabilities stepped = White();
  // The tolerance grows to half the step when that exceeds the usual 25 K: a step of 100 gives 50,
  // so 5550 K still shows 5500 K and 5551 K does not.
  stepped.TemperatureStepK = 100;
  LightCapabilities saturated = FullColour();
  // With this flag a colour must be nearly fully saturated to show a hue: 96 passes and 90 fails.
  saturated.HasSaturation = true;
  LightCapabilities shaped = White();
  // Only with this flag do the screen extras count. The same state on plain White() matches even
  // when the extras ask for another shape and size 80.
  shaped.HasShape = true;
  // Mode and temperature match the look exactly, so power alone decides the row.
  core::LightControlState off = On("white", 5500);
  off.IsOn = false;
  core::LightControlState sized = On("white", 5500);
  sized.Shape = "circle";
  // Chosen to fall on both sides of the 0.5 limit: 0.4 away from 30, which matches, and 0.6 away
  // from 29.8, which does not.
  sized.Size = 30.4;
  const PresetLook daylight{.TemperatureK = 5500};
  // Hue 0 sits on the wrap-around, so 359 has to count as one degree away, not 359. A grey colour
  // has no hue and must not pass for red.
  const PresetLook red{.HueDegrees = 0};
  const std::vector<ShowCase> cases = {
      {"5520 K within 25", daylight, On("white", 5520), White(), {}, true},
      {"5525 K at the tolerance", daylight, On("white", 5525), White(), {}, true},
      {"5526 K outside", daylight, On("white", 5526), White(), {}, false},
      {"step 100 gives 50", daylight, On("white", 5550), stepped, {}, true},
      {"step 100, 51 off", daylight, On("white", 5551), stepped, {}, false},
      {"off never shows", daylight, off, White(), {}, false},
      {"colour tone active", daylight, On("colour", 5500), FullColour(), {}, false},
      {"hue 359 shows red",
       red,
       On("colour", 0, util::HueColour::ToColour(359, 100)),
       FullColour(),
       {},
       true},
      {"hue 3 does not",
       red,
       On("colour", 0, util::HueColour::ToColour(3, 100)),
       FullColour(),
       {},
       false},
      {"grey has no hue", red, On("colour", 0, {255, 200, 200, 200}), FullColour(), {}, false},
      {"pale red lacks saturation",
       red,
       On("colour", 0, util::HueColour::ToColour(0, 90)),
       saturated,
       {},
       false},
      {"saturated red",
       red,
       On("colour", 0, util::HueColour::ToColour(0, 96)),
       saturated,
       {},
       true},
      {"tone named must be active",
       PresetLook{.ToneId = "white"},
       On("colour"),
       FullColour(),
       {},
       false},
      {"shape ignoring case and size within 0.5", daylight, sized, shaped,
       ScreenExtras{"Circle", 30}, true},
      {"size off by 0.6", daylight, sized, shaped, ScreenExtras{"Circle", 29.8}, false},
      {"another shape", daylight, sized, shaped, ScreenExtras{"Rectangle", 30}, false},
      {"no shape ability ignores extras", daylight, sized, White(), ScreenExtras{"Rectangle", 80},
       true},
      {"brightness within 1", PresetLook{.Brightness = 51}, On("white", 3000), White(), {}, true},
      {"brightness off by 2", PresetLook{.Brightness = 52}, On("white", 3000), White(), {}, false},
  };
  for (const ShowCase& c : cases) {
    EXPECT_EQ(PresetMatch::IsShowing(&c.look, &c.state, &c.caps, c.screen), c.shows) << c.name;
  }
}

TEST(PresetMatchTest, GroupsSkipIneligibleMembers) {
  const PresetLook daylight{.TemperatureK = 5500};
  const PresetLook chroma{.HueDegrees = 105};
  auto shows = Stub("a", FullColour(), On("white", 5500));
  auto warm = Stub("b", White(), On("white", 4000));
  // Both members can show 5500 K, so the one at 4000 K is enough to make the group fail.
  EXPECT_FALSE(PresetMatch::IsShowing(&daylight, Group({shows, warm}).get(), std::nullopt));
  auto green = Stub("c", FullColour(), On("colour", 0, util::HueColour::ToColour(105, 100)));
  // The white-only light can't show a hue and is left out, so the green one decides alone. In the
  // next check nobody eligible remains, which must give false and not an empty "all of them
  // match".
  EXPECT_TRUE(PresetMatch::IsShowing(&chroma, Group({green, warm}).get(), std::nullopt));
  EXPECT_FALSE(PresetMatch::IsShowing(&chroma, Group({warm}).get(), std::nullopt));
}

TEST(PresetSwatchTest, Colours) {
  const PresetLook daylight{.TemperatureK = 5500};
  const PresetLook red{.HueDegrees = 0};
  const PresetLook tone{.ToneId = "white"};
  EXPECT_EQ(PresetSwatch::Colour(&daylight), util::Temperature::GetColorFromTemperature(5500));
  EXPECT_EQ(PresetSwatch::Colour(&daylight).A, 255);
  // Hue 0 at full saturation is pure red: alpha FF, red FF, green and blue 00. A look with only a
  // tone has no colour to derive and falls back to opaque white.
  EXPECT_EQ(PresetSwatch::Packed(&red), 0xFFFF0000u);
  EXPECT_EQ(PresetSwatch::Packed(&tone), 0xFFFFFFFFu);
  EXPECT_THROW(PresetSwatch::Packed(nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::scenes
