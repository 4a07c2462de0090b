#include "engine/lights/kit/hue_saturation.h"

#include <gtest/gtest.h>

namespace lumora::lights::kit {
namespace {

TEST(HueSaturationTest, ColoursTakeTheWireHueAndSaturation) {
  struct Case {
    util::Color colour;
    int hue, saturation;
  };
  const Case cases[] = {
      {{255, 255, 0, 0}, 0, 100},
      {{255, 0, 255, 0}, 120, 100},
      {{255, 0, 0, 255}, 240, 100},
      {{255, 255, 128, 0}, 30, 100},
      // Just below red on the magenta side rounds up to 360, not to 0.
      {{255, 255, 0, 1}, 360, 100},
      {{255, 128, 128, 128}, 0, 0},
      {{255, 0, 0, 0}, 0, 0},
      // Halves as the unit channels give them: 57.4999… and 62.5000…, where the bytes give
      // exactly 57.5 and 62.5.
      {{255, 40, 17, 17}, 0, 57},
      {{255, 56, 21, 21}, 0, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HueSaturationPercent(c.colour), std::make_pair(c.hue, c.saturation))
        << int(c.colour.R) << "," << int(c.colour.G) << "," << int(c.colour.B);
  }
}

}  // namespace
}  // namespace lumora::lights::kit
