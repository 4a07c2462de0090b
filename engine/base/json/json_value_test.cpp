/*
 * Checks that parsed values are written back as the same JSON, that malformed or too deeply nested
 * text is refused, and that a repeated name yields its last value. It also checks RawMemberText,
 * which hands back a member's source text. The round-trip and raw-member checks each run one test
 * body over a table of cases.
 */
#include "engine/base/json/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/raw_json.h"

namespace lumora::json {
namespace {

struct RoundTrip {
  const char* input;
  const char* output;
};

class JsonRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Values that are written back must be the same JSON: numbers as written, members in order,
// strings re-escaped under the writer's conservative rules.
TEST_P(JsonRoundTripTest, WritesTheSameJson) {
  EXPECT_EQ(JsonValue::Parse(GetParam().input).ToJson(), GetParam().output);
}

// 1e400 is beyond the range of a double and the 30-digit integer beyond 64 bits, so they survive
// only because the text is kept. In the other cases just whitespace and the form of escapes may
// change.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonRoundTripTest,
    ::testing::Values(
        RoundTrip{"1.50", "1.50"}, RoundTrip{"-0", "-0"}, RoundTrip{"1E+2", "1E+2"},
        RoundTrip{"1e400", "1e400"},
        RoundTrip{"123456789012345678901234567890", "123456789012345678901234567890"},
        RoundTrip{" {\"b\" : 1 , \"a\" : [ true , null ] } ", R"({"b":1,"a":[true,null]})"},
        RoundTrip{R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
        RoundTrip{R"("\u0041<&>'+`\"\\\/")", R"("A\u003C\u0026\u003E\u0027\u002B\u0060\u0022\\/")"},
        RoundTrip{"\"\xC3\xA9\xF0\x9F\x98\x80\"", R"("\u00E9\uD83D\uDE00")"},
        RoundTrip{R"("\ud83d\ude00\n\t")", R"("\uD83D\uDE00\n\t")"}));

TEST(JsonValue, RefusesWhatIsNotOneDocument) {
  for (const char* text : {"", "{", "{\"a\":1,}", "[1 2]", "{} {}", "01", "'a'", "\"\\ud800\"",
                           "nul", "// x\n1", "{\"a\"}"}) {
    EXPECT_THROW(JsonValue::Parse(text), JsonParseError) << text;
  }
}

// Pins both sides of the limit: 64 open arrays pass and the 65th is refused.
TEST(JsonValue, NestingIsLimitedTo64) {
  EXPECT_NO_THROW(JsonValue::Parse(std::string(64, '[') + std::string(64, ']')));
  EXPECT_THROW(JsonValue::Parse(std::string(65, '[') + std::string(65, ']')), JsonParseError);
}

TEST(JsonValue, FindTakesTheLastOfRepeatedMembers) {
  const JsonValue v = JsonValue::Parse(R"({"id":1,"x":true,"id":"two"})");
  ASSERT_NE(v.Find("id"), nullptr);
  EXPECT_EQ(v.Find("id")->AsString(), "two");
  EXPECT_EQ(v.Find("missing"), nullptr);
  // On an array Find answers null instead of throwing.
  EXPECT_EQ(JsonValue::Parse("[1]").Find("id"), nullptr);
}

struct RawCase {
  const char* object;
  const char* name;
  const char* raw;  // null: no such member
};

class RawMemberTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawMemberTest, KeepsTheTextAsWritten) {
  const RawCase& c = GetParam();
  const auto raw = RawMemberText(c.object, c.name);
  // A null `raw` has to be handled apart, since it cannot be compared as a string.
  if (c.raw == nullptr) {
    EXPECT_FALSE(raw) << *raw;
  } else {
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, c.raw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Members, RawMemberTest,
    ::testing::Values(RawCase{R"({"id":1.50})", "id", "1.50"},
                      RawCase{R"({"id":"7"})", "id", R"("7")"},
                      RawCase{R"({ "id" :  "a\"b\u0041" , "x":1})", "id", R"("a\"b\u0041")"},
                      RawCase{R"({"params":{"id":2},"id":3})", "id", "3"},
                      RawCase{R"({"a":"}\"","id":[1,{"b":"]"}]})", "id", R"([1,{"b":"]"}])"},
                      RawCase{R"({"\u0069d":5})", "id", "5"},
                      RawCase{R"({"id":1,"id":2})", "id", "2"},
                      RawCase{R"({"idx":1})", "id", nullptr}, RawCase{R"({})", "id", nullptr},
                      RawCase{R"([{"id":1}])", "id", nullptr}));

}  // namespace
}  // namespace lumora::json
