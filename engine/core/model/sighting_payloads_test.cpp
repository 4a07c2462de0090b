/*
 * Checks the record template through a small sample record, and the hexadecimal forms on their
 * own. The sample goes through Create, the template's presence check and its JSON writer, so one
 * table covers both when a payload exists and its exact bytes.
 */
#include "engine/core/model/sighting_payloads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::core {
namespace {

using Texts = std::vector<std::string>;

// A nested part with a field list of its own, which the JSON writer walks as it does a record's.
struct Span {
  MaybeInt low;
  MaybeInt high;
  // Taking `auto&` lets one list serve both const and mutable objects.
  static constexpr auto kFields = [](auto& s, auto&& visit) {
    visit("low", s.low);
    visit("high", s.high);
  };
};

// A record of every member kind the makers' records use.
struct SampleRecord final : PayloadRecord<SampleRecord> {
  static constexpr std::string_view kFormat = "sample.kinds";
  MaybeText name;
  MaybeTexts tags;
  std::optional<Span> span;
  // The order of the visits is the order of the members in the JSON, so moving a line changes the
  // expected bytes.
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("name", r.name);
    visit("tags", r.tags);
    visit("span", r.span);
  };

  static std::shared_ptr<const SampleRecord> Create(SampleRecord r) {
    return SharedUnlessEmpty(std::move(r));
  }
};

TEST(SightingPayloads, RecordWritesFormatThenEveryMemberAndIsNoneOnlyWhenAllAreAbsent) {
  struct Case {
    const char* name;
    SampleRecord record;
    const char* json;  // none: no payload
  };
  SampleRecord full;
  full.name = "n";
  full.tags = Texts{"a"};
  full.span = Span{1, std::nullopt};
  SampleRecord empty_tags;
  empty_tags.tags = Texts{};
  // A span that is set counts as present even though both its values are absent, so this record
  // still yields a payload.
  SampleRecord empty_span;
  empty_span.span = Span{};
  const Case cases[] = {
      {"all absent", SampleRecord{}, nullptr},
      {"full", full,
       R"({"format":"sample.kinds","name":"n","tags":["a"],"span":{"low":1,"high":null}})"},
      {"an empty list is present", empty_tags,
       R"({"format":"sample.kinds","name":null,"tags":[],"span":null})"},
      {"a part of absent values is present", empty_span,
       R"({"format":"sample.kinds","name":null,"tags":null,"span":{"low":null,"high":null}})"},
  };
  for (const Case& c : cases) {
    const auto payload = SampleRecord::Create(c.record);
    if (c.json == nullptr) {
      EXPECT_EQ(payload, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(payload, nullptr) << c.name;
    EXPECT_EQ(payload->ToJson(), c.json) << c.name;
    // Equality compares the JSON of both sides, so this also shows that moving the record into
    // shared ownership lost nothing.
    EXPECT_EQ(*payload, c.record) << c.name;
  }
  EXPECT_FALSE(full == empty_tags);
}

TEST(SightingPayloads, UsagePagesAndHex) {
  EXPECT_EQ(PayloadForms::Hex(4057), "0FD9");
  // Five digits are kept whole; the width pads and does not cut.
  EXPECT_EQ(PayloadForms::Hex(0x12345), "12345");
  EXPECT_EQ(PayloadForms::UsagePages(std::nullopt), std::nullopt);
  // The repeated 12 appears once and comes before 65347, which is FF43.
  EXPECT_EQ(PayloadForms::UsagePages(std::vector<std::int32_t>{65347, 12, 12}),
            (Texts{"000C", "FF43"}));
}

}  // namespace
}  // namespace lumora::core
