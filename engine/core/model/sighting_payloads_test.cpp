#include "engine/core/model/sighting_payloads.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/json/json_writer.h"

namespace lumora::core {
namespace {

using Texts = std::vector<std::string>;

TEST(SightingPayloads, UsagePagesAndHex) {
  EXPECT_EQ(PayloadForms::Hex(4057), "0FD9");
  EXPECT_EQ(PayloadForms::Hex(0x12345), "12345");
  EXPECT_EQ(PayloadForms::UsagePages(std::nullopt), std::nullopt);
  EXPECT_EQ(PayloadForms::UsagePages(std::vector<std::int32_t>{65347, 12, 12}),
            (Texts{"000C", "FF43"}));
}

TEST(SightingPayloads, SightingTextConverterReadsOnlyStrings) {
  struct Case {
    const char* json;
    MaybeText text;
  };
  const Case cases[] = {
      {R"("1.104.2")", "1.104.2"},      {R"("")", ""},
      {"1968096020", std::nullopt},     {"1.5", std::nullopt},
      {"true", std::nullopt},           {"null", std::nullopt},
      {R"({"v":"1.2"})", std::nullopt}, {R"(["1.2"])", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SightingTextConverter::Read(boost::json::parse(c.json)), c.text) << c.json;
  }
  for (const MaybeText& text : {MaybeText{"a\"b"}, MaybeText{}}) {
    json::JsonWriter w;
    SightingTextConverter::Write(w, text);
    // The shared writer escapes the quote.
    EXPECT_EQ(w.Take(), text ? R"("a\u0022b")" : "null");
  }
}

}  // namespace
}  // namespace lumora::core
