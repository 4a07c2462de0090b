#include "engine/lights/tuya/tiny_tuya.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace lumora::tuya {

// Test keys only: the engine gives entries no text form.
void PrintTo(const TuyaEntry& e, std::ostream* os) {
  *os << "{" << e.Name << "|" << e.DevId << "|" << e.LocalKey << "|" << e.Address.value_or("-")
      << "|" << e.Category.value_or("-") << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kKey1[] = "0123456789abcdef";
constexpr char kKey2[] = "fedcba9876543210";

std::string Device(const std::string& id, const std::string& key, const std::string& more = "") {
  return R"({"id":")" + id + R"(","key":")" + key + "\"" + more + "}";
}

TuyaEntry Entry(std::string id, std::string key, std::string name = "",
                std::optional<std::string> address = std::nullopt,
                std::optional<std::string> category = std::nullopt) {
  return {std::move(name), std::move(id), std::move(key), std::move(address), std::move(category)};
}

struct ReadCase {
  const char* what;
  std::string text;
  std::vector<TuyaEntry> entries;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class TinyTuyaReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TinyTuyaReadTest, ReadsTheDevicesItCanPair) {
  EXPECT_EQ(TinyTuya::ReadEntries(GetParam().text), GetParam().entries) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TinyTuyaReadTest,
    ::testing::Values(
        ReadCase{"a devices file of three lights, one behind a hub",
                 R"({"devices":[)" + Device("a", kKey1, R"(,"name":" Desk ","category":"dj")") +
                     "," + Device("b", kKey2, R"(,"sub":true)") + "," + Device("c", kKey2) + "]}",
                 {Entry("a", kKey1, "Desk", std::nullopt, "dj"), Entry("c", kKey2)}},
        ReadCase{"the same device twice in a bare array",
                 "[" + Device("a", kKey1, R"(,"name":"first")") + "," +
                     Device(" a ", kKey2, R"(,"name":"second")") + "]",
                 {Entry("a", kKey1, "first")}},
        ReadCase{"a line of text before an array",
                 "Polling local devices...\n[" + Device("a", kKey1) + "]",
                 {Entry("a", kKey1)}},
        ReadCase{"two objects with a comment between them",
                 Device("a", kKey1) + "\n// and the lamp\n" + Device("b", kKey2),
                 {Entry("a", kKey1), Entry("b", kKey2)}},
        ReadCase{"comments and trailing commas inside a value",
                 "[/* one */" + Device("a", kKey1, R"(,"ip":"10.0.0.5",)") + ",]",
                 {Entry("a", kKey1, "", "10.0.0.5")}},
        ReadCase{"addresses: empty, not an address, blanks around one, IPv6",
                 "[" + Device("a", kKey1, R"(,"ip":"")") + "," +
                     Device("b", kKey1, R"(,"ip":"lamp.local")") + "," +
                     Device("c", kKey1, R"(,"ip":" 192.168.1.40 ")") + "," +
                     Device("d", kKey1, R"(,"ip":"fe80::1")") + "]",
                 {Entry("a", kKey1), Entry("b", kKey1), Entry("c", kKey1, "", "192.168.1.40"),
                  Entry("d", kKey1, "", "fe80::1")}},
        ReadCase{"a key of 15 characters, one with a trailing blank, one not ASCII",
                 "[" + Device("a", "0123456789abcde") + "," +
                     Device("b", std::string(kKey1) + " ") + "," +
                     Device("c", "0123456789abcd\u00e9") + "," + Device("d", kKey2) + "]",
                 {Entry("d", kKey2)}},
        ReadCase{"id or key missing or not text",
                 "[" + std::string(R"({"id":"a"})") + "," + R"({"key":")" + kKey1 + "\"}" + "," +
                     R"({"id":7,"key":")" + kKey1 + "\"}]",
                 {}},
        ReadCase{"an id that is empty or only blanks names no device",
                 "[" + Device("", kKey1) + "," + Device("  ", kKey1) + "," + Device("b", kKey2) +
                     "]",
                 {Entry("b", kKey2)}},
        ReadCase{"a value cut off, then a complete one",
                 R"({"devices":[{"id":"a","key":")" + std::string(kKey1) + "\"," + "\n" +
                     Device("b", kKey2),
                 {Entry("b", kKey2)}},
        ReadCase{"a broken outer value still gives the complete ones inside it",
                 R"({"devices": [)" + Device("a", kKey1) + ", oops " + Device("b", kKey2) + "]}",
                 {Entry("a", kKey1), Entry("b", kKey2)}},
        ReadCase{"a block comment that ends with two stars",
                 "[/** the desk **/" + Device("a", kKey1, R"(,/***/"name":"Desk")") + "]",
                 {Entry("a", kKey1, "Desk")}},
        ReadCase{"an empty text", "", {}},
        ReadCase{"a text without brackets", "no devices here: \"id\": \"a\"", {}},
        ReadCase{
            "ill-formed bytes around a device",
            std::string("\xff\xfe[") + Device("a", kKey1, R"(,"name":"L\u00e4mp\u00ff")") + "]\xc3",
            {Entry("a", kKey1, "L\u00e4mp\u00ff")}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TinyTuyaTest, ATextPastTheLimitIsNotRead) {
  const std::string device = "[" + Device("a", kKey1) + "]";
  std::string text = device + std::string(TinyTuya::kMaxCharacters - device.size(), ' ');
  EXPECT_THAT(TinyTuya::ReadEntries(text), ElementsAre(Entry("a", kKey1)));
  text += " ";
  EXPECT_THAT(TinyTuya::ReadEntries(text), IsEmpty());
  // The limit counts characters, not bytes.
  std::string wide = device;
  while (wide.size() < TinyTuya::kMaxCharacters + 8) wide += "\u00e9";
  EXPECT_THAT(TinyTuya::ReadEntries(wide), ElementsAre(Entry("a", kKey1)));
}

TEST(TinyTuyaTest, NestingDeeperThanTheLimitIsPassedOver) {
  const std::string device = Device("a", kKey1);
  auto nested = [&](std::size_t levels) {
    return std::string(levels - 1, '[') + "[" + device + "]" + std::string(levels - 1, ']');
  };
  EXPECT_THAT(TinyTuya::ReadEntries(nested(1)), ElementsAre(Entry("a", kKey1)));
  // Too deep: the reader moves on a byte at a time, and the first value that fits holds the
  // device further down than a list of devices.
  EXPECT_THAT(TinyTuya::ReadEntries(nested(TinyTuya::kMaxDepth + 3)), IsEmpty());
}

// The reader as first described: at each "{" or "[" in turn, parse one value from there, and on
// failure move one byte on. Quadratic at worst, so only for short texts.
std::vector<TuyaEntry> ReferenceRead(const std::string& text) {
  boost::json::parse_options options;
  options.allow_comments = true;
  options.allow_trailing_commas = true;
  options.max_depth = TinyTuya::kMaxDepth;
  std::vector<TuyaEntry> entries;
  std::size_t position = 0;
  for (;;) {
    const std::size_t start = text.find_first_of("{[", position);
    if (start == std::string::npos) break;
    // The value ends at the first closing bracket up to which a parse succeeds; until then the
    // parse finds the text incomplete, and any other error means no value starts here. (A parser
    // fed the rest of the text also reads on past the value, and fed one byte at a time Boost.JSON
    // refuses some comments it takes whole.)
    std::size_t end = 0;
    for (std::size_t e = start + 1; e <= text.size() && end == 0; ++e) {
      if (text[e - 1] != ']' && text[e - 1] != '}') continue;
      boost::system::error_code ec;
      boost::json::parse(std::string_view(text).substr(start, e - start), ec, {}, options);
      if (!ec) {
        end = e;
      } else if (ec != boost::json::error::incomplete) {
        break;
      }
    }
    if (end == 0) {
      position = start + 1;
      continue;
    }
    const boost::json::value value =
        boost::json::parse(std::string_view(text).substr(start, end - start), {}, options);
    const boost::json::value* list = &value;
    if (const boost::json::object* o = value.if_object()) {
      if (const auto* devices = o->if_contains("devices"); devices && devices->is_array()) {
        list = devices;
      }
    }
    if (const boost::json::array* a = list->if_array()) {
      for (const boost::json::value& element : *a) TinyTuya::Add(element, entries);
    } else {
      TinyTuya::Add(*list, entries);
    }
    position = end;
  }
  return entries;
}

TEST(TinyTuyaTest, FindsWhatTheByteByByteReaderFindsOnMixedUpTexts) {
  // Pieces of devices texts, console output and JSON, put together at random: every text gives
  // the same entries as the reader that tries again at every bracket.
  // clang-format off
  const std::vector<std::string> pieces = {
      Device("a", kKey1), Device("b", kKey2, R"(,"ip":"10.0.0.2")"),
      Device("c", kKey1, R"(,"sub":true)"), "{", "}", "[", "]", ",", ":", "\"", "\"devices\":",
      R"({"devices":)", "\\", "\\\"", "/*", "*/", "//", "\n", " ", "1", "-0.5e3", "01", "true",
      "nul", "null", "\"x\"", "\"{\"", "\"[\"", R"("\u00e9")", R"("\ud83d\ude00")",
      R"("\ud800")", R"("\udc00x")", "x", "\t", "{}", "[]", "[,]", "[1,]", R"({"k":1,})",
      "\"[/*", "[/*", "*/\"", "\"[//", R"({"id":)", "]}",
      Device("d", kKey2, " /* near the door */ "), Device("e", kKey1, ", // spare\n"),
      R"({"id":"f",/**/"key":")" + std::string(kKey2) + R"(","ip":"::1",})",
      R"({"id":"g","key":")" + std::string(kKey1) + R"(","n":[-0,1.5E+2,"\u0041\ud83d\ude00"]})"};
  // clang-format on
  std::mt19937 random(20261226);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 14);
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    const int count = length(random);
    for (int i = 0; i < count; ++i) text += pieces[pick(random)];
    // Boost.JSON, which the byte-by-byte reader stands on, misses the end of a block comment
    // after a second star; the table above covers that case.
    if (text.find("**/") != std::string::npos) continue;
    ASSERT_EQ(TinyTuya::ReadEntries(text), ReferenceRead(text)) << text;
  }
}

TEST(TinyTuyaTest, NestingAtTheLimitMatchesTheByteByByteReader) {
  const std::string device = Device("a", kKey1);
  for (std::size_t levels = TinyTuya::kMaxDepth - 2; levels <= TinyTuya::kMaxDepth + 2; ++levels) {
    const std::string text = std::string(levels, '[') + device + std::string(levels, ']') + "[" +
                             Device("b", kKey2) + "]";
    EXPECT_EQ(TinyTuya::ReadEntries(text), ReferenceRead(text)) << levels;
  }
}

}  // namespace
}  // namespace lumora::tuya
