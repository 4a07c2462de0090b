/*
 * Pins the text forms of settings values: what the formatters write, what the parsers accept and
 * what they refuse. Tables of literal cases cover doubles, booleans and integers, and one test
 * sends thousands of doubles through formatter and parser together. The tests share no state, so
 * each can run alone.
 */
#include "engine/core/settings/setting_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace lumora::core {
namespace {

TEST(SettingTextTest, DoublesAreWrittenInTheirShortestInvariantForm) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0.1, "0.1"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "-0"},
      {100.0, "100"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {0.000012345, "1.2345E-05"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.5e20, "1.5E+20"},
      {1e100, "1E+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {std::numeric_limits<double>::denorm_min(), "5E-324"},
      {1.0 / 3.0, "0.3333333333333333"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatSettingDouble(value), text) << text;
}

// Reading is wider than writing: blanks around the number, a leading plus, commas between digits
// and either case of the exponent all pass. A number too large becomes an infinity and one too
// small becomes zero; neither is refused.
TEST(SettingTextTest, DoublesReadEveryAcceptedForm) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"0.1", 0.1},
      {"  -2.5\t", -2.5},
      {"+3", 3.0},
      {"1,000.5", 1000.5},
      {"1,234,567", 1234567},
      {"1E-05", 1e-05},
      {"1e-05", 1e-05},
      {"2.5E+20", 2.5e20},
      {"2.5E20", 2.5e20},
      {".5", 0.5},
      {"5.", 5.0},
      {"-0", -0.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& [text, value] : cases) {
    const auto parsed = ParseSettingDouble(text);
    ASSERT_TRUE(parsed.value.has_value()) << text;
    EXPECT_EQ(*parsed.value, value) << text;
    // -0.0 equals 0.0, so the comparison above would not notice a lost minus sign.
    EXPECT_EQ(std::signbit(*parsed.value), std::signbit(value)) << text;
  }
  // NaN is unequal even to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(*ParseSettingDouble(" NaN ").value));
  // Near misses of accepted forms: a comma may follow digits but not lead them, and "infinity" is
  // read while "inf" is not.
  for (const std::string bad : {"", " ", "abc", "1.2.3", ",5", "1e", "1e+", "0x10", "1 2", "--1",
                                "inf", "nan(1)", "1_000", "1.5e3.0", "\xD9\xA1"}) {
    const auto parsed = ParseSettingDouble(bad);
    EXPECT_FALSE(parsed.value.has_value()) << bad;
    EXPECT_FALSE(parsed.error.empty()) << bad;
  }
}

TEST(SettingTextTest, EveryDoubleRoundTrips) {
  // The constant seed yields the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(12345);
  std::vector<double> values = {0.1, 0.2, 0.3, 1e-5, 1e15, 123.456, -1e-300, 4.9e-324, 1e308};
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = random();
    double d;
    // Random bit patterns reach the whole exponent range, very small and very large numbers alike,
    // which a uniform draw from an interval would hardly do.
    std::memcpy(&d, &bits, sizeof d);
    // Drops infinities and NaN; a NaN's bits need not survive its text form, which carries no
    // payload.
    if (std::isfinite(d)) values.push_back(d);
  }
  for (double v : values) {
    const std::string text = FormatSettingDouble(v);
    const auto back = ParseSettingDouble(text);
    ASSERT_TRUE(back.value.has_value()) << text;
    // Compares the bytes, not the numbers, so that 0.0 and -0.0 count as different.
    ASSERT_EQ(std::memcmp(&*back.value, &v, sizeof v), 0) << text;
  }
}

TEST(SettingTextTest, BooleansAndIntegers) {
  EXPECT_EQ(FormatSettingBool(true), "True");
  EXPECT_EQ(FormatSettingBool(false), "False");
  for (const std::string t : {"true", "True", " TRUE ", "\ttRuE\n"}) {
    EXPECT_EQ(ParseSettingBool(t).value, true) << t;
  }
  EXPECT_EQ(ParseSettingBool("FALSE").value, false);
  for (const std::string t : {"yes", "1", "", "t", "true false"}) {
    // An optional tests true when it holds something, so a text wrongly read as false would fail
    // here too.
    EXPECT_FALSE(ParseSettingBool(t).value) << t;
  }

  // One text with its expected result at three widths; nullopt means that the parser must refuse
  // it. For example, 3000000000 is above the Int32 maximum of 2147483647 but fits UInt32.
  struct IntCase {
    std::string text;
    std::optional<std::int32_t> i32;
    std::optional<std::int64_t> i64;
    std::optional<std::uint32_t> u32;
  };
  const std::vector<IntCase> cases = {
      {"42", 42, 42, 42u},
      {" -7 ", -7, -7, std::nullopt},
      {"+5", 5, 5, 5u},
      {"-0", 0, 0, 0u},
      {"2147483647", 2147483647, 2147483647, 2147483647u},
      {"-2147483648", INT32_MIN, -2147483648LL, std::nullopt},
      {"3000000000", std::nullopt, 3000000000LL, 3000000000u},
      {"4294967296", std::nullopt, 4294967296LL, std::nullopt},
      {"-9223372036854775808", std::nullopt, INT64_MIN, std::nullopt},
      {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt, std::nullopt},
      {"1,000", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSettingInt32(c.text).value, c.i32) << c.text;
    EXPECT_EQ(ParseSettingInt64(c.text).value, c.i64) << c.text;
    EXPECT_EQ(ParseSettingUInt32(c.text).value, c.u32) << c.text;
  }
  // The magnitude of INT64_MIN does not fit in an int64, so a formatter that negated first would
  // overflow on this value.
  EXPECT_EQ(FormatSettingInt(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace lumora::core
