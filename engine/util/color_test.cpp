#include "engine/util/color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lumora::util {
namespace {

struct PackingCase {
  Color colour;
  std::uint32_t argb;
  std::int32_t stored;
};

class ColorPacking : public testing::TestWithParam<PackingCase> {};

TEST_P(ColorPacking, PacksAsArgbAndStoresAsSignedInteger) {
  const auto& c = GetParam();
  EXPECT_EQ(c.colour.ToArgb(), c.argb);
  EXPECT_EQ(Color::FromArgb(c.argb), c.colour);
  EXPECT_EQ(c.colour.ToSignedArgb(), c.stored);
  EXPECT_EQ(Color::FromSignedArgb(c.stored), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColorPacking,
    testing::Values(PackingCase{{255, 255, 255, 255}, 0xFFFFFFFFu, -1},
                    PackingCase{{255, 0, 0, 0}, 0xFF000000u, -16777216},
                    PackingCase{{0x12, 0x34, 0x56, 0x78}, 0x12345678u, 0x12345678},
                    PackingCase{{0x80, 0, 0, 0}, 0x80000000u, std::numeric_limits<int32_t>::min()},
                    PackingCase{
                        {0x7F, 0xFF, 0xFF, 0xFF}, 0x7FFFFFFFu, std::numeric_limits<int32_t>::max()},
                    PackingCase{{0, 0, 0, 0}, 0u, 0}));

TEST(Color, OrdersByAlphaThenRedGreenBlue) {
  EXPECT_LT((Color{0, 255, 255, 255}), (Color{1, 0, 0, 0}));
  EXPECT_LT((Color{9, 0, 255, 255}), (Color{9, 1, 0, 0}));
  EXPECT_LT((Color{9, 9, 0, 255}), (Color{9, 9, 1, 0}));
  EXPECT_LT((Color{9, 9, 9, 0}), (Color{9, 9, 9, 1}));
  EXPECT_NE((Color{1, 2, 3, 4}), (Color{1, 2, 4, 3}));
}

TEST(Color, TextFormListsDecimalChannels) {
  EXPECT_EQ((Color{255, 230, 57, 70}).ToString(), "Color (A = 255, R = 230, G = 57, B = 70)");
  EXPECT_EQ((Color{0, 0, 0, 0}).ToString(), "Color (A = 0, R = 0, G = 0, B = 0)");
}

}  // namespace
}  // namespace lumora::util
