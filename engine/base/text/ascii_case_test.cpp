#include "engine/base/text/ascii_case.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lumora::text {
namespace {

TEST(AsciiCaseTest, OnlyAsciiLettersFold) {
  struct Case {
    std::string_view text;
    std::string_view part;
    bool equal;
    bool starts;
    std::size_t at;
  };
  const Case cases[] = {
      {"BridgeId=1", "bridgeid", false, true, 0},
      {"bridgeid", "BRIDGEID", true, true, 0},
      {"x MAC_0a1b", "mac_", false, false, 2},
      {"mac", "mac=", false, false, std::string_view::npos},
      {"@[`{", "`{@[", false, false, std::string_view::npos},          // neighbours of the letters
      {"\xC3\x89", "\xC3\xA9", false, false, std::string_view::npos},  // É and é stay apart
      {"abc", "", false, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.text, c.part), c.equal) << c.text << " / " << c.part;
    EXPECT_EQ(StartsWithIgnoreAsciiCase(c.text, c.part), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(FindIgnoreAsciiCase(c.text, c.part), c.at) << c.text << " / " << c.part;
  }
  EXPECT_EQ(ToAsciiLower("MAC_0A:@Z[\xC3\x89"), "mac_0a:@z[\xC3\x89");
  EXPECT_EQ(ToAsciiUpper("mac_0a:`z{\xC3\xA9"), "MAC_0A:`Z{\xC3\xA9");
}

}  // namespace
}  // namespace lumora::text
