// The simulated Godox light understands the engine's frames and refuses damaged ones.
#include "testing/ble/mesh/sim_godox_light.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/lights/godox/godox_payload.h"

namespace lumora::godox {
namespace {

using testing::SimGodoxLight;

// One state runs through the whole sequence, so these checks also cover moving from one mode to
// the next and switching off at the end.
TEST(SimGodoxLightTest, KeepsPowerModeAndValues) {
  const GodoxGm gm{100};
  SimGodoxLight::State s;
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::Power(true), s));
  EXPECT_TRUE(s.power);
  // 37.46 is expected back as 37.5, which fixes the brightness resolution on the wire at a tenth
  // of a percent.
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::Cct(3200, &gm, 37.46, 20), s));
  EXPECT_EQ(s.mode, SimGodoxLight::Mode::kCct);
  EXPECT_DOUBLE_EQ(s.brightness, 37.5);
  EXPECT_EQ(s.kelvin, 3200);
  EXPECT_EQ(s.gm_units, -20);
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::Hsi(300, 90, 80), s));
  EXPECT_EQ(s.mode, SimGodoxLight::Mode::kHsi);
  EXPECT_EQ(s.hue, 300);
  EXPECT_EQ(s.saturation, 90);
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::Rgbw(255, 128, 0, 64, 60), s));
  EXPECT_EQ(s.levels, (std::vector<std::int32_t>{255, 128, 0, 64}));
  // Levels come back in tenths of a percent, so 100, 50 and 25 become 1000, 500 and 250. The list
  // holds six levels; the last two arguments are not part of it.
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::RgbWide(100, 50, 0, 25, 0, 0, 0, 60), s));
  EXPECT_EQ(s.mode, SimGodoxLight::Mode::kRgbWide);
  EXPECT_EQ(s.levels, (std::vector<std::int32_t>{1000, 500, 0, 250, 0, 0}));
  ASSERT_TRUE(SimGodoxLight::Apply(GodoxPayload::Power(false), s));
  EXPECT_FALSE(s.power);
}

TEST(SimGodoxLightTest, RefusesWrongLengthsAndChecks) {
  std::vector<Frame> bad;
  // Flipping one bit keeps the frame's size, so a length test alone would let this one through.
  Frame crc = GodoxPayload::Power(true);
  crc[7] ^= 1;
  bad.push_back(crc);
  Frame shorter = GodoxPayload::Power(true);
  shorter.pop_back();
  bad.push_back(shorter);
  Frame wide = GodoxPayload::RgbWide(1, 2, 3, 4, 5, 6, 0, 50);
  wide[1] = 17;
  bad.push_back(wide);
  Frame wide_crc = GodoxPayload::RgbWide(1, 2, 3, 4, 5, 6, 0, 50);
  wide_crc[4] ^= 0x10;
  bad.push_back(wide_crc);
  // This frame is left as built, so its refusal has to come from what it carries and not from
  // later damage.
  bad.push_back(GodoxPayload::BuildV2(0xAA, 0, {}));
  for (const Frame& f : bad) {
    // A fresh state per frame means that kNone shows the refused frame left the mode alone. The
    // printed size helps to tell which frame failed.
    SimGodoxLight::State s;
    EXPECT_FALSE(SimGodoxLight::Apply(f, s)) << f.size();
    EXPECT_EQ(s.mode, SimGodoxLight::Mode::kNone);
  }
}

}  // namespace
}  // namespace lumora::godox
