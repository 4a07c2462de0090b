/*
 * Pins the exact text the writer produces: escapes, number forms, integer extremes, and compact
 * and indented layout. Misuse of the call order must throw, and a refused number must leave the
 * output untouched. Some cases send the text back through the reader and compare the values, which
 * shows that escaping and shortening lose nothing.
 */
#include "engine/base/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"

namespace lumora::json {
namespace {

// AppendQuoted adds to whatever the string already holds, so each case starts from an empty one.
std::string Quoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

TEST(JsonWriterTest, EscapesNonAsciiAndHtmlSensitiveCharacters) {
  struct Case {
    std::string_view text;
    std::string_view json;
  };
  // The control-character case gives its length of 4 because the text ends in a zero byte, where a
  // plain literal would stop after 3. "a\xFF" and "b" are separate literals because the hex escape
  // would otherwise take in the b. The broken sequences pin how many replacements come out: the
  // overlong form gives two, the encoded surrogate three, and E2 82 before an A one, with the A
  // kept.
  const Case cases[] = {
      {"plain text 123", R"("plain text 123")"},
      {"caf\xC3\xA9", R"("caf\u00E9")"},
      {"a<b>c", R"("a\u003Cb\u003Ec")"},
      {"&'+`", R"("\u0026\u0027\u002B\u0060")"},
      {"say \"hi\"", R"("say \u0022hi\u0022")"},
      {"back\\slash", R"("back\\slash")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x01\x1F\x7F\0", 4), R"("\u0001\u001F\u007F\u0000")"},
      {"\xE2\x82\xAC", R"("\u20AC")"},            // three-byte sequence
      {"\xF0\x9F\x98\x80", R"("\uD83D\uDE00")"},  // outside the BMP: a surrogate pair
      {"a\xFF"
       "b",
       R"("a\uFFFDb")"},                            // stray byte
      {"\xC3", R"("\uFFFD")"},                      // cut-off sequence
      {"\xC0\xAF", R"("\uFFFD\uFFFD")"},            // overlong form
      {"\xED\xA0\x80", R"("\uFFFD\uFFFD\uFFFD")"},  // encoded surrogate
      {"\xE2\x82\x41", R"("\uFFFDA")"},             // cut off inside the text: one for both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Quoted(c.text), c.json);
  }
}

TEST(JsonWriterTest, EscapedTextReadsBackToTheSameText) {
  // Mixes two-byte and four-byte characters with a quote, a backslash, a line break and HTML
  // characters, so each way of escaping has to survive the reader.
  const std::string text = "caf\xC3\xA9 <b> & \"q\" \\ \n \xF0\x9F\x98\x80";
  EXPECT_EQ(ReadString(Parse(Quoted(text))), text);
}

TEST(JsonWriterTest, NumbersAreShortestRoundTrip) {
  struct Case {
    double value;
    std::string_view json;
  };
  // Negative zero keeps its sign, and 0.1 + 0.2 needs all its digits because it is not the same
  // double as 0.3. 120 stays in plain form while 1e20 takes an exponent, since the shorter
  // spelling is chosen.
  const Case cases[] = {
      {120, "120"},    {0.4, "0.4"},        {-0.0, "-0"},   {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "1e+20"}, {1.5e-7, "1.5e-07"}, {-2.5, "-2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(FormatNumber(c.value), c.json);
  }
  // For the largest double, the smallest subnormal and a third, what counts is that reading the
  // text back gives the same double, not how it is spelled.
  for (double v :
       {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 1.0 / 3.0}) {
    EXPECT_EQ(ReadDouble(Parse(FormatNumber(v))), v);
  }
}

TEST(JsonWriterTest, RefusesNonFiniteNumbersAndLeavesTheOutputAlone) {
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    JsonWriter w;
    w.BeginArray().Number(1);
    EXPECT_THROW(w.Number(v), JsonError);
    // Going on after the refusal shows that no comma was left behind; otherwise the result would
    // be "[1,,2]".
    w.Number(2).EndArray();
    EXPECT_EQ(w.Take(), "[1,2]");
  }
}

TEST(JsonWriterTest, WritesIntegersOfEveryWidthExactly) {
  JsonWriter w;
  // The two 64-bit extremes have more digits than a double can hold exactly, and 4000000000 is
  // above the signed 32-bit maximum of 2147483647, so a wrong conversion would show.
  w.BeginArray()
      .Integer(std::numeric_limits<std::int64_t>::min())
      .Integer(std::numeric_limits<std::uint64_t>::max())
      .Integer(-1)
      .Integer(std::uint32_t{4000000000u})
      .EndArray();
  EXPECT_EQ(w.Take(), "[-9223372036854775808,18446744073709551615,-1,4000000000]");
}

TEST(JsonWriterTest, CompactOutputKeepsWriteOrderWithoutWhitespace) {
  JsonWriter w;
  // "Zeta" before "Alpha" would come out swapped if members were sorted. The empty containers and
  // the raw text each have a neighbour, so a missing or doubled comma shows up.
  w.BeginObject()
      .Key("Zeta")
      .Integer(1)
      .Key("Alpha")
      .BeginArray()
      .Bool(true)
      .Null()
      .String("x")
      .EndArray()
      .Key("Empty")
      .BeginObject()
      .EndObject()
      .Key("None")
      .BeginArray()
      .EndArray()
      .Key("Raw")
      .Raw(R"({"a":[1,2]})")
      .EndObject();
  EXPECT_EQ(w.Take(),
            R"({"Zeta":1,"Alpha":[true,null,"x"],"Empty":{},"None":[],"Raw":{"a":[1,2]}})");
}

TEST(JsonWriterTest, IndentedOutputPutsEachMemberOnItsOwnLine) {
  JsonWriter w(JsonWriter::Options{.indented = true});
  w.BeginObject()
      .Key("a")
      .Integer(1)
      .Key("b")
      .BeginArray()
      .Integer(2)
      .Integer(3)
      .EndArray()
      .Key("c")
      .BeginObject()
      .EndObject()
      .EndObject();
  // Each level adds two spaces, a closing bracket returns to the level of the line that opened it,
  // and the empty object stays on one line.
  EXPECT_EQ(w.Take(), "{\n  \"a\": 1,\n  \"b\": [\n    2,\n    3\n  ],\n  \"c\": {}\n}");
}

TEST(JsonWriterTest, RefusesMisuseThatWouldWriteInvalidJson) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*steps)(JsonWriter&);
  };
  // In each case the last call is the one that breaks the rule; the calls before it only set up
  // the state.
  const Case cases[] = {
      {"value in object without key", [](JsonWriter& w) { w.BeginObject().Integer(1); }},
      {"key in array", [](JsonWriter& w) { w.BeginArray().Key("a"); }},
      {"key at top level", [](JsonWriter& w) { w.Key("a"); }},
      {"two keys in a row", [](JsonWriter& w) { w.BeginObject().Key("a").Key("b"); }},
      {"object closed after a bare key",
       [](JsonWriter& w) { w.BeginObject().Key("a").EndObject(); }},
      {"array closed as object", [](JsonWriter& w) { w.BeginArray().EndObject(); }},
      {"close with nothing open", [](JsonWriter& w) { w.EndArray(); }},
      {"second top-level value", [](JsonWriter& w) { w.Integer(1).Integer(2); }},
      {"empty raw text", [](JsonWriter& w) { w.Raw(""); }},
      {"unfinished document taken", [](JsonWriter& w) { w.BeginArray().Take(); }},
      {"nothing written taken", [](JsonWriter& w) { w.Take(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh writer for each case keeps the state left by one refusal out of the next.
    JsonWriter w;
    EXPECT_THROW(c.steps(w), JsonError);
  }
}

TEST(JsonWriterTest, RewritesParsedValuesInTheirMemberOrder) {
  // The array covers a negative integer, a double, an integer that fits only the unsigned 64-bit
  // type, and a string whose lower-case escape has to come back in upper case with the < escaped.
  const auto value = Parse(R"({"b":1,"a":[-2,3.5,18446744073709551615,"\u00e9<"],"c":null})");
  JsonWriter w;
  w.Value(value);
  EXPECT_EQ(w.Take(), R"({"b":1,"a":[-2,3.5,18446744073709551615,"\u00E9\u003C"],"c":null})");
}

}  // namespace
}  // namespace lumora::json
