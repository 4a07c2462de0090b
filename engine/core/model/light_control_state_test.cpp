/*
 * Checks that equality covers the state's fields and that the text form is exact, also when nested
 * in an ApplyResult.
 */
#include "engine/core/model/light_control_state.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/model/apply_result.h"

namespace lumora::core {
namespace {

TEST(LightControlStateTest, EqualityComparesEveryFieldAndTreatsNaNAsEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const LightControlState a{.Brightness = nan, .HueDegrees = nan};
  // Even comparing the value with itself would fail here under plain ==, because NaN is unequal to
  // itself.
  EXPECT_EQ(a, a);
  EXPECT_EQ(a, (LightControlState{.Brightness = nan, .HueDegrees = nan}));

  const LightControlState base{};
  // One entry per field, each differing from base in that field alone; the count of 13 has to grow
  // with the struct. A failure is numbered from 1, so changed[9] is reported as field 10, Size.
  std::vector<LightControlState> changed(13, base);
  changed[0].IsOn = true;
  changed[1].Brightness = 1;
  changed[2].Mode = "white";
  changed[3].TemperatureK = 3000;
  changed[4].Colour = util::Color{255, 0, 0, 0};
  changed[5].Tint = 1;
  changed[6].Rgbw.White = 1;
  changed[7].Availability = LightAvailability::Ready;
  changed[8].Shape = "ring";
  // The default is absent, so a present 0 must already count as different. The same holds for the
  // hue and for SavedIsOn set to false.
  changed[9].Size = 0.0;
  changed[10].HueDegrees = 0.0;
  changed[11].IsHdrActive = true;
  changed[12].SavedIsOn = false;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_NE(changed[i], base) << "field " << i + 1;
  }
}

TEST(LightControlStateTest, TextFormWritesAbsentValuesAsNothing) {
  const LightControlState state{.IsOn = true,
                                .Brightness = 42.5,
                                .Mode = "white",
                                .TemperatureK = 5600,
                                .Colour = util::Color{255, 255, 255, 255},
                                .Availability = LightAvailability::Ready};
  EXPECT_EQ(state.ToString(),
            "LightControlState { IsOn = True, Brightness = 42.5, Mode = white, TemperatureK = "
            "5600, Colour = Color (A = 255, R = 255, G = 255, B = 255), Tint = 0, Rgbw = "
            "RgbwLevels { Red = 0, Green = 0, Blue = 0, White = 0 }, Availability = Ready, Shape = "
            ", Size = , HueDegrees = , IsHdrActive = False, SavedIsOn =  }");
  const ApplyResult result{state, {{"Brightness", "clamped"}}};
  // The state's text is joined in rather than written out again, so only the wrapper and the
  // adjustment list are tested here.
  EXPECT_EQ(
      result.ToString(),
      "ApplyResult { State = " + state.ToString() +
          ", Adjustments = [ IntentAdjustment { Property = Brightness, Reason = clamped } ] }");
}

}  // namespace
}  // namespace lumora::core
