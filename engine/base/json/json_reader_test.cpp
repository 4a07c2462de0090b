/*
 * Checks the strict reader in two layers: what Parse accepts as a document, and what each typed
 * read accepts as a value. Most tests parse a short literal and read it at once, with texts just
 * inside and just outside a limit side by side. Refusals are expected as JsonError, so another
 * exception type would fail the test.
 */
#include "engine/base/json/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace lumora::json {
namespace {

// Builds text with exactly `depth` containers around `inner`. Objects need a key before each
// nested value, so Nested(2, '{', '}', "1") gives {"k":{"k":1}}.
std::string Nested(std::size_t depth, char open, char close, std::string_view inner) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text.push_back(open);
    if (open == '{') text += R"("k":)";
  }
  text += inner;
  text.append(depth, close);
  return text;
}

TEST(JsonReaderTest, NestingIsLimitedTo64Levels) {
  // The innermost value is a number and adds no level, so 64 brackets are the deepest text that
  // passes and 65 the first that fails.
  EXPECT_NO_THROW(Parse(Nested(kMaxDepth, '[', ']', "1")));
  EXPECT_THROW(Parse(Nested(kMaxDepth + 1, '[', ']', "1")), JsonError);
  EXPECT_NO_THROW(Parse(Nested(kMaxDepth, '{', '}', "1")));
  EXPECT_THROW(Parse(Nested(kMaxDepth + 1, '{', '}', "1")), JsonError);
}

TEST(JsonReaderTest, RefusesAnythingButOneStrictDocument) {
  // The last two are broken UTF-8 inside a string: a byte that never occurs in UTF-8, and a lead
  // byte with no continuation byte after it.
  const std::string_view cases[] = {
      "",        "   ",   "[1,2,]",   R"({"a":1,})", "[1] // note", "/* note */ [1]",
      "[1] [2]", "[1] x", "[NaN]",    "[Infinity]",  "[-Infinity]", "['a']",
      "{a:1}",   "[01]",  "\"\xFF\"", "\"\xC3\"",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Parse(text), JsonError);
  }
}

TEST(JsonReaderTest, NumbersMustBeJsonNumbers) {
  EXPECT_EQ(ReadDouble(Parse("2.5")), 2.5);
  EXPECT_EQ(ReadDouble(Parse("-7")), -7.0);
  // The largest uint64 has no exact double; the literal on the right rounds the same way as the
  // conversion in ReadDouble, so the two are equal.
  EXPECT_EQ(ReadDouble(Parse("18446744073709551615")), 18446744073709551615.0);
  for (std::string_view text : {R"("2.5")", R"("7")", "null", "true", "[1]", "{}"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ReadDouble(Parse(text)), JsonError);
  }
}

TEST(JsonReaderTest, IntegersMustBeIntegerLiteralsInRange) {
  EXPECT_EQ(ReadInteger<std::int32_t>(Parse("2147483647")), 2147483647);
  EXPECT_EQ(ReadInteger<std::int32_t>(Parse("-2147483648")), -2147483648LL);
  EXPECT_EQ(ReadInteger<std::uint32_t>(Parse("4294967295")), 4294967295u);
  // Too large for int64, so this value goes through the uint64 branch of ReadInteger, while the
  // cases above it take the int64 branch.
  EXPECT_EQ(ReadInteger<std::uint64_t>(Parse("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(ReadInteger<std::int64_t>(Parse("-9223372036854775808")), INT64_MIN);

  struct Case {
    std::string_view text;
    // Chooses the type to read as: std::uint32_t when true, std::int32_t when false.
    bool is_unsigned;
  };
  // 5.0 and 5e2 are whole in value but are parsed as doubles, so they fail by kind. 2147483648 and
  // 4294967296 are one past their type's maximum. -1 is stopped by the sign check before the cast
  // that would wrap it. The last text exceeds even uint64 and is held as a double.
  const Case refused[] = {
      {"5.0", false},
      {"5e2", false},
      {"0.5", false},
      {R"("5")", false},
      {"true", false},
      {"null", false},
      {"2147483648", false},
      {"-2147483649", false},
      {"-1", true},
      {"4294967296", true},
      {"18446744073709551616", false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    // Parsed outside the expectation, so the error must come from ReadInteger and not from the
    // parser.
    const auto value = Parse(c.text);
    if (c.is_unsigned) {
      EXPECT_THROW(ReadInteger<std::uint32_t>(value), JsonError);
    } else {
      EXPECT_THROW(ReadInteger<std::int32_t>(value), JsonError);
    }
  }
}

TEST(JsonReaderTest, OtherKindsAreReadOnlyFromTheirOwnForm) {
  EXPECT_TRUE(ReadBool(Parse("true")));
  EXPECT_THROW(ReadBool(Parse("null")), JsonError);
  EXPECT_THROW(ReadBool(Parse(R"("true")")), JsonError);
  EXPECT_THROW(ReadBool(Parse("1")), JsonError);
  // The escape is decoded while parsing, so the string read holds the two UTF-8 bytes.
  EXPECT_EQ(ReadString(Parse(R"("\u00e9")")), "\xC3\xA9");
  EXPECT_THROW(ReadString(Parse("1")), JsonError);
  EXPECT_THROW(ReadString(Parse("null")), JsonError);
  EXPECT_THROW(ReadObject(Parse("[]")), JsonError);
  EXPECT_THROW(ReadArray(Parse("{}")), JsonError);
}

TEST(JsonReaderTest, NullableReadsTakeNullAsNoValue) {
  const auto null = Parse("null");
  EXPECT_EQ(ReadNullableBool(null), std::nullopt);
  EXPECT_EQ(ReadNullableDouble(null), std::nullopt);
  EXPECT_EQ(ReadNullableString(null), std::nullopt);
  EXPECT_EQ(ReadNullableInteger<std::int32_t>(null), std::nullopt);
  // Anything but null goes to the plain read, so an integer is widened here and the two cases
  // below are refused as usual.
  EXPECT_EQ(ReadNullableDouble(Parse("3")), 3.0);
  EXPECT_THROW(ReadNullableDouble(Parse(R"("3")")), JsonError);
  EXPECT_THROW(ReadNullableInteger<std::int32_t>(Parse("3.5")), JsonError);
}

TEST(JsonReaderTest, ErrorNamesWhatWasBeingRead) {
  try {
    ReadDouble(Parse(R"("12")"), "MinTemperatureK");
    // Reached only if the read returns. The message is then searched for the name, not compared
    // whole, so its wording may change.
    FAIL() << "a number inside a string was read";
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("MinTemperatureK"), std::string::npos) << e.what();
  }
}

TEST(JsonReaderTest, NumbersBeyondTheDoubleRangeAreRefused) {
  // Boost.JSON alone reads these as infinities, which would then reach the devices.
  for (std::string_view text : {"1e400", "-1e400", "[1e309]", R"({"a":2e308})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Parse(text), JsonError);
  }
  // The largest finite double still passes, so the check refuses infinities and not merely large
  // numbers.
  EXPECT_EQ(ReadDouble(Parse("1.7976931348623157e308")), 1.7976931348623157e308);
  // Underflow is a number close to zero, not a fault.
  EXPECT_EQ(ReadDouble(Parse("1e-400")), 0.0);
}

}  // namespace
}  // namespace lumora::json
