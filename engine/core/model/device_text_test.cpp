/*
 * Feeds tables of text to DeviceTextRules and compares the answers with the results written in the
 * same rows. The tests for DeviceText, Version and Identifier share one row type, while the test
 * for Matches has its own, as its answer is true or false. A mismatch is reported and the loop
 * goes on, so one run shows all failing rows.
 */
#include "engine/core/model/device_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora::core {
namespace {

using Maybe = std::optional<std::string>;

// As an input, none means absent text; as an expected result it means that the text is refused,
// which differs from an empty string.
struct RuleCase {
  const char* name;
  Maybe input;
  Maybe expected;
};

TEST(DeviceTextRules, DeviceText) {
  // Neither k nor x is a hex digit, so the length rows cannot be refused as a run of twelve hex
  // digits.
  const std::string seventy(70, 'k');
  // 63 units of "x", then a character of two units: it does not fit and is left out whole.
  const std::string pair_at_edge = std::string(63, 'x') + "\xF0\x9F\x92\xA1";
  // The escapes are UTF-8 bytes, so C2 A0 is one no-break space. Where a hex digit follows, the
  // literal is split in two, because \xA0 directly before 9D12 would be read as one long escape.
  // Spaces do not hide an address: 4 + 4 + 4 = 12 hex digits are refused, while 11 pass.
  const RuleCase cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"two spaces", "  ", std::nullopt},
      {"Unicode white space only", "\xC2\xA0\xE2\x80\x83", std::nullopt},
      {"spaces around a name", "  Key Light Air ", "Key Light Air"},
      {"no-break spaces around a name", "\xC2\xA0Glow\xE3\x80\x80", "Glow"},
      {"a MAC with colons", "AA:BB:CC:DD:EE:FF", std::nullopt},
      {"a time", "Light 10:30", std::nullopt},
      {"an IPv6 address", "fe80::1", std::nullopt},
      {"a name and an IPv4 address", "Key Light 10.0.0.12", std::nullopt},
      {"Arabic-Indic digits in that shape",
       "Lamp \xD9\xA1\xD9\xA0.\xD9\xA0.\xD9\xA0.\xD9\xA1\xD9\xA2", std::nullopt},
      {"a MAC with dashes", "AA-BB-CC-DD-EE-FF", std::nullopt},
      {"a MAC with dots", "aabb.ccdd.eeff", std::nullopt},
      {"twelve hex digits once spaces go", "Light 3C6A 9D12 34AB", std::nullopt},
      {"a twelve-digit number", "123456789012", std::nullopt},
      {"hex groups split by no-break and ideographic spaces", "3C6A\xC2\xA0" "9D12\xE3\x80\x80" "34AB",
       std::nullopt},
      {"eleven hex digits", "Light 3C6A9D1234A", "Light 3C6A9D1234A"},
      {"a 70-character name", seventy, std::string(64, 'k')},
      {"a surrogate pair at the cut", pair_at_edge, std::string(63, 'x')},
      {"broken UTF-8 reads as U+FFFD", "Glow\xFF", "Glow\xEF\xBF\xBD"},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(DeviceTextRules::DeviceText(c.input), c.expected) << c.name;
  }
}

TEST(DeviceTextRules, Version) {
  // The number of groups is not the whole rule: 1.2.3 passes, but 1234.5678.9012 also has three
  // groups and is refused for its 4 + 4 + 4 = 12 digits.
  const RuleCase cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"three groups", "1.2.3", "1.2.3"},
      {"a suffix", "2.0-rc1", "2.0-rc1"},
      {"hexadecimal", "0x1A2B", "0x1A2B"},
      {"address-shaped", "1.2.3.4", std::nullopt},
      {"address-shaped with a suffix", "1.2.3.4-beta", std::nullopt},
      {"three groups of four", "1234.5678.9012", std::nullopt},
      {"five groups", "1.2.3.4.5", std::nullopt},
      {"a suffix too long", "1.0-abcdefg", std::nullopt},
      {"twelve hex digits without the dot", "123456.123456", std::nullopt},
      {"a final line feed", "1.2.3\n", std::nullopt},
      {"Arabic-Indic digits", "\xD9\xA1.\xD9\xA2", std::nullopt},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(DeviceTextRules::Version(c.input), c.expected) << c.name;
  }
}

TEST(DeviceTextRules, Identifier) {
  // Text over the limit is refused here, where DeviceText would shorten it: 24 characters pass and
  // 25 give none.
  const RuleCase cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"short", "esp32", "esp32"},
      {"24 characters", std::string(24, 'z'), std::string(24, 'z')},
      {"25 characters", std::string(25, 'z'), std::nullopt},
      {"starting with a dash", "-esp32", std::nullopt},
      {"an address", "10.0.0.1", std::nullopt},
      {"twelve hex digits", "AABBCCDDEEFF", std::nullopt},
      {"a final line feed", "esp32\n", std::nullopt},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(DeviceTextRules::Identifier(c.input), c.expected) << c.name;
  }
}

TEST(DeviceTextRules, ShapesAndTheProductCode) {
  // The patterns differ at the end of the text: PidShape and ProductTypeShape accept one final
  // line feed, IdentifierShape and VersionShape refuse it. In ProductCode the eight digits must be
  // followed by the end or by &, so a ninth digit or a letter fails.
  const struct {
    DevicePattern pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {DevicePattern::PidShape, "0a1F", true},
      {DevicePattern::PidShape, "0a1F\n", true},  // `$` before one final line feed
      {DevicePattern::PidShape, "0a1F\n\n", false},
      {DevicePattern::PidShape, "0a1G", false},
      {DevicePattern::ProductTypeShape, "RZ43\n", true},
      {DevicePattern::ProductTypeShape, "123456789", false},
      {DevicePattern::IdentifierShape, "esp32\n", false},
      {DevicePattern::VersionShape, "1.2\n", false},
      {DevicePattern::ProductCode, "NW-12345678", true},
      {DevicePattern::ProductCode, "NW-12345678&rest", true},
      {DevicePattern::ProductCode, "NW-1234567", false},
      {DevicePattern::ProductCode, "NW-123456789", false},
      {DevicePattern::ProductCode, "NW-12345678A", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceTextRules::Matches(c.pattern, c.text), c.matches)
        << static_cast<int>(c.pattern) << " " << c.text;
  }
  // The & has to be there for the match to end, yet it is not part of the text returned.
  EXPECT_EQ(DeviceTextRules::Find(DevicePattern::ProductCode, "NW-12345678&x"), "NW-12345678");
}

}  // namespace
}  // namespace lumora::core
