#include "engine/base/text/unicode_space.h"

#include <gtest/gtest.h>

namespace lumora::text {
namespace {

TEST(UnicodeSpaceTest, WhiteSpaceIsTheAsciiSpacesAndTheSeparators) {
  struct Case {
    char32_t code_point;
    bool space;
  };
  const Case cases[] = {
      {0x08, false},  {0x09, true},    {0x0D, true},    {0x0E, false},   {0x1C, false},
      {0x1F, false},  {0x20, true},    {0x21, false},   {0x84, false},   {0x85, true},
      {0xA0, true},   {0x1680, true},  {0x180E, false}, {0x1FFF, false}, {0x2000, true},
      {0x200A, true}, {0x200B, false}, {0x2028, true},  {0x2029, true},  {0x202F, true},
      {0x205F, true}, {0x2060, false}, {0x3000, true},  {0xFEFF, false}, {0xFFFD, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUnicodeWhiteSpace(c.code_point), c.space) << std::hex << +c.code_point;
  }
}

}  // namespace
}  // namespace lumora::text
