/*
 * Checks the JSON forms end to end with GoogleTest: values go through ToJson and are compared with
 * the exact text, and texts go through FromJson and are compared with values or expected to throw
 * JsonError. The records and enumerations at the top are fixtures for the different ways a type
 * gets its form: by a hand-written JsonForm, by FieldsForm over a member list, by a kFields list
 * inside the type, or by an enumeration's number or text form. The fixtures sit in an unnamed
 * namespace, which closes before the JsonForm specialisations, since those must stand in a
 * namespace that encloses the template. The tests share no mutable state and can run in any order.
 */
#include "engine/base/json/json_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/fields_form.h"

namespace lumora::json {
namespace {

// Gets the text form from the JsonForm<Shade> specialisation below; without that it would match
// the general enumeration template and be written as a number.
enum class Shade : int { Light = 0, Dark = 1 };
// Has no specialisation, so it takes the number form. The one-byte underlying type sets the range
// a read accepts: 0 to 255, named or not.
enum class Level : std::uint8_t { Low = 1, High = 2 };

constexpr std::array<EnumName<Shade>, 2> kShadeNames{
    {{Shade::Light, "Light"}, {Shade::Dark, "Dark"}}};
// Passed to EnumTextForm as a template argument. The span only points at the names, so the array
// behind it must have static storage, as kShadeNames does.
std::span<const EnumName<Shade>> ShadeNames() { return kShadeNames; }

// A record written and read the way every record form in the engine is.
struct Sample {
  // A default other than zero makes an untouched member visible: after a read without "Size" the
  // value is 7, where a zeroed member would give 0.
  double Size = 7;
  std::optional<std::int32_t> Count;
  std::string Label = "default";
  // Starts non-empty so that a read which appended to the list, rather than replacing it, would
  // show up.
  std::vector<double> Points{1, 2};
  Shade Tint = Shade::Light;
};

// A record whose optional members are left out while absent, beside one that is always written.
struct Sparse {
  std::optional<int> Level;
  std::optional<std::string> Note;
  std::optional<boost::json::value> Extra;
  // The defaulted comparison below compares this pointer, not the list behind it, so two records
  // with equal but separately built lists are unequal. Two null pointers are equal.
  std::shared_ptr<const std::vector<int>> Marks;
  std::optional<int> Kept;
  friend bool operator==(const Sparse&, const Sparse&) = default;
};

// A record that lists its own members, inside another one.
struct Listed {
  std::optional<int> Level;
  // A vector may name its own still incomplete element type here, which lets the record nest to
  // further levels.
  std::vector<Listed> Parts;
  // The parameters are generic, so the body is compiled only when the list is called, by which
  // time the record is a complete type.
  static constexpr auto kFields = [](auto& l, auto&& visit) {
    visit(Omittable{"level"}, l.Level);
    visit("parts", l.Parts);
  };
  friend bool operator==(const Listed&, const Listed&) = default;
};

// A device record whose version should be a text but may not be.
struct Device {
  std::optional<std::string> Model;
  // TextOrAbsent has overloads for std::optional<std::string> only, so this member cannot be a
  // plain string.
  std::optional<std::string> Version;
  static constexpr auto kFields = [](auto& d, auto&& visit) {
    visit(Omittable{"model"}, d.Model);
    visit(TextOrAbsent{"version"}, d.Version);
  };
};

}  // namespace

// Must come before anything that uses JsonForm<Shade>, such as the Sample form below, because a
// template cannot be specialised after it has been instantiated for the same type.
template <>
struct JsonForm<Shade> : EnumTextForm<Shade, ShadeNames> {};

// The type of the name picks the rule: an Omittable is skipped while its member is absent, a bare
// text such as "kept" is written even when the member is null.
constexpr auto kSparseFields = [](auto& s, auto&& visit) {
  visit(Omittable{"level"}, s.Level);
  visit(Omittable{"note"}, s.Note);
  visit(Omittable{"extra"}, s.Extra);
  visit(Omittable{"marks"}, s.Marks);
  visit("kept", s.Kept);
};

// The same two steps through the shared form of a record.
template <>
struct JsonForm<Sparse> : FieldsForm<Sparse, decltype(kSparseFields)> {};

// One list serves both directions, and its order is the order of the output. The names must match
// the JSON exactly, case included.
constexpr auto kSampleFields = [](auto& s, auto&& visit) {
  visit("Size", s.Size);
  visit("Count", s.Count);
  visit("Label", s.Label);
  visit("Points", s.Points);
  visit("Tint", s.Tint);
};

template <>
struct JsonForm<Sample> {
  // Both directions pass the same list, so a member added there is written and read without a
  // change here.
  static void Write(JsonWriter& w, const Sample& v) { WriteFields(w, v, kSampleFields); }
  static Sample Read(const boost::json::value& v, std::string_view what) {
    return ReadFields<Sample>(v, what, kSampleFields);
  }
};

namespace {

TEST(JsonFormTest, RecordIsWrittenInDeclarationOrderWithNullsKept) {
  // The double 7 is written without a fraction, and the empty Count appears as null because its
  // name is not an Omittable.
  EXPECT_EQ(ToJson(Sample{}),
            R"({"Size":7,"Count":null,"Label":"default","Points":[1,2],"Tint":"Light"})");
}

TEST(JsonFormTest, RecordReadKeepsDefaultsSkipsUnknownAndMatchesNamesExactly) {
  // "Extra" is never looked up, so its nested content is ignored whatever its shape. Tint arrives
  // as the number 1, which the text form casts to Shade::Dark.
  const Sample s = FromJson<Sample>(
      R"({"size":99,"Extra":{"deep":[1,{"x":null}]},"Count":3,"Points":[5],"Tint":1})");
  EXPECT_EQ(s.Size, 7);  // "size" is another member
  EXPECT_EQ(s.Count, 3);
  EXPECT_EQ(s.Label, "default");
  EXPECT_EQ(s.Points, std::vector<double>{5});  // replaced whole, not appended to
  EXPECT_EQ(s.Tint, Shade::Dark);
}

TEST(JsonFormTest, RecordReadFailsWholeOnAnyMemberOfTheWrongShape) {
  const char* cases[] = {
      R"({"Size":"7"})",          // number inside a string
      R"({"Size":null})",         // null for a number that is not nullable
      R"({"Count":1.5})",         // fraction for an integer
      R"({"Count":2147483648})",  // outside Int32
      R"({"Points":[1,"2"]})",
      R"({"Points":{}})",
      R"({"Tint":"dark"})",  // names are exact
      R"({"Tint":true})",
      R"([])",
      R"(null)",
  };
  // The last two texts fail before any member is looked at, since the object reader refuses a
  // value that is not an object. A failing member throws out of ReadFields, so no half-filled
  // record is returned.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(FromJson<Sample>(text), JsonError);
  }
}

TEST(JsonFormTest, OmittableMembersAreWrittenOnlyWhenPresent) {
  EXPECT_EQ(ToJson(Sparse{}), R"({"kept":null})");
  // A raw value that holds null is as absent as an empty optional.
  EXPECT_EQ(ToJson(Sparse{.Extra = boost::json::value()}), R"({"kept":null})");
  // Zero, an empty text and an empty list count as present; only an empty optional, a null pointer
  // or a raw null is left out. The braced 1 and "a" make a raw array.
  const Sparse full{.Level = 0,
                    .Note = "",
                    .Extra = boost::json::value{1, "a"},
                    .Marks = std::make_shared<const std::vector<int>>()};
  EXPECT_EQ(ToJson(full), R"({"level":0,"note":"","extra":[1,"a"],"marks":[],"kept":null})");
  // Compared member by member because the read builds a new list for Marks, and comparing whole
  // records would compare the two pointers.
  const Sparse read = FromJson<Sparse>(ToJson(full));
  EXPECT_EQ(read.Level, 0);
  EXPECT_EQ(read.Note, "");
  EXPECT_EQ(read.Extra, full.Extra);
  ASSERT_NE(read.Marks, nullptr);
  EXPECT_TRUE(read.Marks->empty());
}

TEST(JsonFormTest, OmittableMembersReadAsAbsentWhenMissingOrNull) {
  EXPECT_EQ(FromJson<Sparse>("{}"), Sparse{});
  // A null "extra" must become an empty optional, not an optional that holds a raw null, or the
  // comparison with Sparse{} would fail.
  EXPECT_EQ(FromJson<Sparse>(R"({"level":null,"note":null,"extra":null,"marks":null})"), Sparse{});
  EXPECT_THROW(FromJson<Sparse>(R"({"level":"1"})"), JsonError) << "present means strict";
}

TEST(JsonFormTest, NullReadsAsEmptyForTextAndLists) {
  // Null is not the same as missing here: a missing "Label" would leave "default" and a missing
  // "Points" would leave 1 and 2, while null overwrites both with empty values.
  const Sample s = FromJson<Sample>(R"({"Label":null,"Points":null,"Count":null})");
  EXPECT_EQ(s.Label, "");
  EXPECT_TRUE(s.Points.empty());
  EXPECT_EQ(s.Count, std::nullopt);
}

TEST(JsonFormTest, ListsOfNullableTextKeepNullElements) {
  const std::vector<std::optional<std::string>> list{"a", std::nullopt, "\xC3\xA9"};
  const std::string text = ToJson(list);
  EXPECT_EQ(text, R"(["a",null,"\u00E9"])");
  EXPECT_EQ(FromJson<std::vector<std::optional<std::string>>>(text), list);
}

TEST(JsonFormTest, TextEnumerationTakesNameOrAnyNumber) {
  EXPECT_EQ(ToJson(Shade::Dark), R"("Dark")");
  // No name belongs to 7, so the loop over the names finds nothing and the number is written
  // instead.
  EXPECT_EQ(ToJson(static_cast<Shade>(7)), "7");
  EXPECT_EQ(FromJson<Shade>(R"("Light")"), Shade::Light);
  EXPECT_EQ(FromJson<Shade>("1"), Shade::Dark);
  EXPECT_EQ(FromJson<Shade>("7"), static_cast<Shade>(7));
  EXPECT_THROW(FromJson<Shade>(R"("Dim")"), JsonError);
  // A string is looked up among the names only, so digits in quotes are an unknown name. The next
  // case, 1.0, is parsed as a double and refused as an integer.
  EXPECT_THROW(FromJson<Shade>(R"("1")"), JsonError);
  EXPECT_THROW(FromJson<Shade>("1.0"), JsonError);
}

TEST(JsonFormTest, NumberEnumerationKeepsAnyNumberOfItsUnderlyingType) {
  EXPECT_EQ(ToJson(Level::High), "2");
  // 200 has no enumerator but fits the one-byte type, so it is kept; 256 is one past the top of
  // the range.
  EXPECT_EQ(FromJson<Level>("200"), static_cast<Level>(200));
  EXPECT_THROW(FromJson<Level>("256"), JsonError);
  EXPECT_THROW(FromJson<Level>(R"("High")"), JsonError);
}

TEST(JsonFormTest, TextDictionaryIsAnObjectInKeyOrder) {
  const std::map<std::string, std::string> map{{"b", "2"}, {"a", "<1>"}};
  EXPECT_EQ(ToJson(map), R"({"a":"\u003C1\u003E","b":"2"})");
  EXPECT_EQ((FromJson<std::map<std::string, std::string>>(R"({"b":"2","a":"<1>"})")), map);
  EXPECT_THROW((FromJson<std::map<std::string, std::string>>(R"({"a":1})")), JsonError);
}

TEST(JsonFormTest, NumberDictionaryIsAnObjectInNumberOrder) {
  // Order follows the numeric keys: -1, 2, 10. Sorting the key texts would put "10" before "2".
  const std::map<std::int32_t, std::string> map{{10, "a"}, {2, "b"}, {-1, "c"}};
  EXPECT_EQ(ToJson(map), R"({"-1":"c","2":"b","10":"a"})");
}

TEST(JsonFormTest, RecordThatListsItsOwnMembersHasThatForm) {
  // An absent level disappears while an empty parts list stays, so a default record is written as
  // {"parts":[]}.
  const Listed listed{.Level = 1, .Parts = {Listed{}, Listed{.Level = 0}}};
  const std::string text = ToJson(listed);
  EXPECT_EQ(text, R"({"level":1,"parts":[{"parts":[]},{"level":0,"parts":[]}]})");
  EXPECT_EQ(FromJson<Listed>(text), listed);
  EXPECT_THROW(FromJson<Listed>(R"({"parts":[{"level":"1"}]})"), JsonError);
}

TEST(JsonFormTest, TextOrAbsentReadsOnlyStringsAndLeavesTheRestStrict) {
  struct Case {
    const char* json;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {R"("1.104.2")", "1.104.2"},      {R"("")", ""},
      {"1968096020", std::nullopt},     {"1.5", std::nullopt},
      {"true", std::nullopt},           {"null", std::nullopt},
      {R"({"v":"1.2"})", std::nullopt}, {R"(["1.2"])", std::nullopt},
  };
  for (const Case& c : cases) {
    // The case text is spliced in unquoted as the value of "version", so each case supplies its
    // own quotes if it is a string.
    const Device read = FromJson<Device>(std::string(R"({"model":"m","version":)") + c.json + "}");
    EXPECT_EQ(read.Version, c.text) << c.json;
    EXPECT_EQ(read.Model, "m") << c.json;
  }
  EXPECT_THROW(FromJson<Device>(R"({"model":7,"version":"1"})"), JsonError);
  // Written only when present; the shared writer escapes the quote.
  EXPECT_EQ(ToJson(Device{.Version = "a\"b"}), R"({"version":"a\u0022b"})");
  EXPECT_EQ(ToJson(Device{}), "{}");
}

TEST(JsonFormTest, AnyValueKeepsTheRawElement) {
  // The raw object keeps its members in the order read, so "z" stays ahead of "a", unlike the
  // sorted output of a std::map.
  const auto value = FromJson<boost::json::value>(R"({"z":[1,2.5,"x"],"a":null})");
  EXPECT_EQ(ToJson(value), R"({"z":[1,2.5,"x"],"a":null})");
}

TEST(JsonFormTest, SharedListTellsNullFromEmpty) {
  using Shared = std::shared_ptr<const std::vector<std::string>>;
  EXPECT_EQ(ToJson(Shared{}), "null");
  EXPECT_EQ(FromJson<Shared>("null"), nullptr);
  const Shared empty = FromJson<Shared>("[]");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(ToJson(FromJson<Shared>(R"(["a","b"])")), R"(["a","b"])");
}

TEST(JsonFormTest, NestedArraysOfNumbers) {
  // Whole numbers are written without a fraction and come back as integers, which ReadDouble
  // converts, so the grid survives the round trip.
  const std::vector<std::vector<double>> grid{{1, 0.5}, {}, {-3}};
  EXPECT_EQ(ToJson(grid), "[[1,0.5],[],[-3]]");
  EXPECT_EQ(FromJson<std::vector<std::vector<double>>>("[[1,0.5],[],[-3]]"), grid);
}

}  // namespace
}  // namespace lumora::json
