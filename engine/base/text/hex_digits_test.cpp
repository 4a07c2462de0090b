#include "engine/base/text/hex_digits.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::text {
namespace {

TEST(HexDigitsTest, DigitsOfEitherCaseHaveTheirValueAndTheirNeighboursNone) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
      {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(c.c);
}

TEST(HexDigitsTest, ABytesDigitsAreAppendedHighFirstInUpperCase) {
  std::string out = "%";
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  for (const std::uint8_t b : bytes) AppendUpperHex(out, b);
  EXPECT_EQ(out, "%000FA5FF");
}

}  // namespace
}  // namespace lumora::text
