#include "engine/base/json/date_time.h"

#include <gtest/gtest.h>

#include "engine/base/json/guid.h"

namespace lumora::json {
namespace {

using namespace std::chrono;

DateTime Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds fraction = {}) {
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) +
         duration_cast<DateTime::duration>(fraction);
}

TEST(DateTimeTest, WritesUtcWithTheFractionItHas) {
  struct Case {
    DateTime time;
    std::string_view text;
  };
  const Case cases[] = {
      {Utc(2024, 5, 6, 7, 8, 9), "2024-05-06T07:08:09Z"},
      {Utc(2024, 5, 6, 7, 8, 9, 250ms), "2024-05-06T07:08:09.25Z"},
      {Utc(1969, 12, 31, 23, 59, 59, 1us), "1969-12-31T23:59:59.000001Z"},
      {Utc(1900, 1, 1, 0, 0, 0), "1900-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToJson(c.time), "\"" + std::string(c.text) + "\"");
    EXPECT_EQ(FromJson<DateTime>(ToJson(c.time)), c.time);
  }
}

TEST(DateTimeTest, OffsetIsKeptAndWrittenAfterTheLocalTime) {
  const DateTimeOffset t{Utc(2024, 5, 6, 7, 8, 9), hours(2)};
  EXPECT_EQ(FormatDateTimeOffset(t), "2024-05-06T09:08:09+02:00");
  EXPECT_EQ(FormatDateTimeOffset({Utc(2024, 1, 1, 0, 30, 0), -minutes(330)}),
            "2023-12-31T19:00:00-05:30");
  EXPECT_EQ(FormatDateTimeOffset({Utc(2024, 1, 1, 0, 0, 0), {}}), "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(FromJson<DateTimeOffset>(ToJson(t)), t);
}

TEST(DateTimeTest, ReadsTheExtendedForms) {
  struct Case {
    std::string_view text;
    DateTime utc;
  };
  const Case cases[] = {
      {"2024-05-06", Utc(2024, 5, 6, 0, 0, 0)},
      {"2024-05-06T07:08", Utc(2024, 5, 6, 7, 8, 0)},
      {"2024-05-06T07:08:09", Utc(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T07:08:09.1234567Z", Utc(2024, 5, 6, 7, 8, 9, 123456700ns)},
      {"2024-05-06T07:08:09.1234567891Z", Utc(2024, 5, 6, 7, 8, 9, 123456789ns)},
      {"2024-05-06T09:08:09+02:00", Utc(2024, 5, 6, 7, 8, 9)},
      {"2024-05-06T02:08:09-05:00", Utc(2024, 5, 6, 7, 8, 9)},
      {"2024-02-29T00:00:00Z", Utc(2024, 2, 29, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseDateTime(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->utc, c.utc);
  }
}

TEST(DateTimeTest, RefusesTextsThatAreNotDateTimes) {
  const std::string_view cases[] = {
      "",
      "2024-5-6",
      "2024-13-01",
      "2023-02-29",
      "2024-05-06 07:08:09",
      "2024-05-06T24:00:00",
      "2024-05-06T07:60",
      "2024-05-06T07:08:09.",
      "2024-05-06T07:08:09+15:00",
      "2024-05-06T07:08:09+0200",
      "2024-05-06T07:08:09Zjunk",
      "0000-01-01",
      "0001-01-01T00:00:00Z",  // before the clock's range
      "9999-12-31T23:59:59Z",  // after it
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseDateTime(text), std::nullopt);
  }
  EXPECT_THROW(FromJson<DateTime>("1714979289"), JsonError);
}

TEST(GuidTest, HyphenatedTextInEitherCase) {
  const auto guid = Guid::Parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(guid->bytes[0], 0x0F);
  EXPECT_EQ(guid->bytes[15], 0x0E);
  EXPECT_EQ(ToJson(*guid), R"("0f8fad5b-d9cb-469f-a165-70867728950e")");
  EXPECT_EQ(FromJson<Guid>(ToJson(*guid)), *guid);
  for (std::string_view text :
       {"0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b-d9cb-469f-a165_70867728950e",
        "0g8fad5b-d9cb-469f-a165-70867728950e"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Guid::Parse(text), std::nullopt);
  }
  EXPECT_THROW(FromJson<Guid>(R"("not-a-guid")"), JsonError);
}

TEST(GuidTest, NewRandomIsVersionFourOfTheStandardVariantAndFresh) {
  const Guid a = Guid::NewRandom("a test id");
  const Guid b = Guid::NewRandom("a test id");
  for (const Guid& guid : {a, b}) {
    EXPECT_EQ(guid.bytes[6] >> 4, 4);
    EXPECT_EQ(guid.bytes[8] >> 6, 2);
    EXPECT_EQ(Guid::Parse(guid.ToString()), guid);
  }
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace lumora::json
