#include "engine/base/text/ascii_blank.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora::text {
namespace {

TEST(AsciiBlankTest, OnlyTheSixAsciiSpacesAreBlank) {
  struct Case {
    std::string text;
    bool blank;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", true, ""},
      {" \t\n\v\f\r", true, ""},
      {" a b ", false, "a b"},
      {"\xC2\xA0", false, "\xC2\xA0"},  // no-break space: blank only in the Unicode sense
      {"\x1F", false, "\x1F"},
      {std::string("\0", 1), false, std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAsciiBlank(c.text), c.blank) << "\"" << c.text << "\"";
    EXPECT_EQ(IsAsciiBlank(std::optional<std::string>(c.text)), c.blank);
    EXPECT_EQ(TrimAsciiSpace(c.text), c.trimmed);
    EXPECT_EQ(TrimmedAscii(c.text), c.blank ? std::nullopt : std::optional(c.trimmed));
  }
  EXPECT_TRUE(IsAsciiBlank(std::optional<std::string>()));
  EXPECT_EQ(TrimmedAscii(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace lumora::text
