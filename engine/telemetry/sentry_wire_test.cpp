#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <optional>
#include <string>

#include "engine/telemetry/sentry_dsn.h"
#include "engine/telemetry/sentry_event.h"
#include "engine/telemetry/sentry_scrub.h"
#include "testing/sentry/fake_sentry_ingest.h"

namespace lumora::telemetry {
namespace {

using ::testing::MatchesRegex;

struct DsnCase {
  const char* dsn;
  std::optional<std::string> envelope_url;  // none: refused
  const char* key;
};

TEST(SentryDsn, GivesTheEnvelopeAddressAndKey) {
  const DsnCase cases[] = {
      {"https://abc@errors.example.com/7", "https://errors.example.com/api/7/envelope/", "abc"},
      {"http://k@127.0.0.1:9000/42", "http://127.0.0.1:9000/api/42/envelope/", "k"},
      {"https://k@host/sub/path/3", "https://host/sub/path/api/3/envelope/", "k"},
      {"https://k:secret@host/3", "https://host/api/3/envelope/", "k"},
      {"ftp://k@host/3", std::nullopt, ""},
      {"https://host/3", std::nullopt, ""},
      {"https://@host/3", std::nullopt, ""},
      {"https://k@host/", std::nullopt, ""},
      {"https://k@host", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const DsnCase& c : cases) {
    SCOPED_TRACE(c.dsn);
    const std::optional<SentryDsn> dsn = SentryDsn::Parse(c.dsn);
    ASSERT_EQ(dsn.has_value(), c.envelope_url.has_value());
    if (!dsn) continue;
    EXPECT_EQ(dsn->envelope_url, *c.envelope_url);
    EXPECT_EQ(dsn->public_key, c.key);
    EXPECT_EQ(dsn->text, c.dsn);
  }
}

TEST(SentryEventId, IsThirtyTwoLowerCaseHexDigitsAndNeverEmpty) {
  const SentryEventId a = SentryEventId::New();
  const SentryEventId b = SentryEventId::New();
  EXPECT_THAT(a.ToString(), MatchesRegex("[0-9a-f]{32}"));
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(SentryEventId{}.ToString(), std::string(32, '0'));
}

TEST(SentryEnvelope, HasAHeaderLineAnItemLineWithTheByteLengthAndThePayload) {
  SentryEvent event;
  event.event_id = SentryEventId::New();
  event.level = SentryLevel::Fatal;
  event.release = "2.0.0";
  event.message = "Lichtstärke “hoch”";  // not ASCII: the length counts bytes
  event.exceptions.push_back({.type = "std::runtime_error",
                              .value = "boom",
                              .mechanism = SentryMechanism{"terminate", false, std::nullopt}});
  event.tags["client"] = "linux";
  event.contexts["lights"]["elgato M"] = std::int64_t{2};
  event.contexts["os"]["raw_description"] = std::string("Debian 12");
  event.extra["crash.details"] = "d";
  event.fingerprint = {"title"};
  event.breadcrumbs.push_back({.category = "seam", .message = "m", .level = SentryLevel::Warning});
  const std::string envelope = WriteEnvelope({.event_id = event.event_id,
                                              .dsn = "http://k@h/7",
                                              .sdk_name = "lumora-native",
                                              .sdk_version = "2.0.0"},
                                             event);

  testing::RecordedRequest request;
  request.body = envelope;
  const testing::ReceivedEnvelope parsed = testing::FakeSentryIngest::Parse(request);
  EXPECT_EQ(parsed.header.at("event_id").as_string(), event.event_id.ToString());
  EXPECT_EQ(parsed.header.at("dsn").as_string(), "http://k@h/7");
  EXPECT_EQ(parsed.header.at("sdk").at("name").as_string(), "lumora-native");
  ASSERT_EQ(parsed.items.size(), 1u);
  EXPECT_EQ(parsed.items[0].type, "event");
  ASSERT_TRUE(parsed.items[0].json.is_object());
  const boost::json::object& e = parsed.items[0].json.as_object();
  EXPECT_EQ(e.at("event_id").as_string(), event.event_id.ToString());
  EXPECT_EQ(e.at("platform").as_string(), "native");
  EXPECT_EQ(e.at("level").as_string(), "fatal");
  EXPECT_EQ(e.at("release").as_string(), "2.0.0");
  EXPECT_EQ(e.at("message").at("formatted").as_string(), "Lichtstärke “hoch”");
  const auto& exception = e.at("exception").at("values").as_array().at(0);
  EXPECT_EQ(exception.at("type").as_string(), "std::runtime_error");
  EXPECT_EQ(exception.at("mechanism").at("handled").as_bool(), false);
  EXPECT_EQ(e.at("tags").at("client").as_string(), "linux");
  EXPECT_EQ(e.at("contexts").at("lights").at("elgato M").as_int64(), 2);
  EXPECT_EQ(e.at("contexts").at("os").at("raw_description").as_string(), "Debian 12");
  EXPECT_EQ(e.at("extra").at("crash.details").as_string(), "d");
  EXPECT_EQ(e.at("fingerprint").as_array().at(0).as_string(), "title");
  const auto& crumb = e.at("breadcrumbs").at("values").as_array().at(0);
  EXPECT_EQ(crumb.at("category").as_string(), "seam");
  EXPECT_EQ(crumb.at("level").as_string(), "warning");
  EXPECT_EQ(crumb.at("type").as_string(), "log");
  // The envelope ends with the payload's line end.
  EXPECT_EQ(envelope.back(), '\n');
}

struct ScrubCase {
  const char* text;
  const char* expected;
};

TEST(SentryScrub, ReplacesCredentialShapedValues) {
  const ScrubCase cases[] = {
      {"login password=hunter2 ok", "login password=[redacted] ok"},
      {"a?token=abc&b=1", "a?token=[redacted]&b=1"},
      {"hue.bridge.1.username=xyz", "hue.bridge.1.username=[redacted]"},
      {"brightness=40", "brightness=40"},
      {R"({"accessToken":"s3cr3t","name":"Desk"})",
       R"({"accessToken":"[redacted]","name":"Desk"})"},
      {R"({"localKey" : "k1", "id":"x"})", R"({"localKey" : "[redacted]", "id":"x"})"},
      {R"({"model":"Key Light"})", R"({"model":"Key Light"})"},
      {"GET https://user:pw@host/path", "GET https://[redacted]@host/path"},
      {"see http://host/a@b", "see http://host/a@b"},
      {"Authorization: Basic dXNlcjpwdw==", "Authorization: [redacted]"},
      {"header Bearer abc.def-ghi, next", "header Bearer [redacted], next"},
      {"no secrets here", "no secrets here"},
      {"=alone", "=alone"},
      {"\"unterminated", "\"unterminated"},
  };
  for (const ScrubCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScrubCredentials(c.text), c.expected);
  }
}

TEST(SentryScrub, CoversMessageExceptionsBreadcrumbsAndExtras) {
  SentryEvent event;
  event.message = "password=a";
  event.exceptions.push_back({.type = "t", .value = "token=b"});
  event.breadcrumbs.push_back({.message = "secret=c"});
  event.extra["x"] = "psk=d";
  event.tags["keep"] = "password=tag";  // tags hold the engine's own words
  ScrubEvent(event);
  EXPECT_EQ(*event.message, "password=[redacted]");
  EXPECT_EQ(event.exceptions[0].value, "token=[redacted]");
  EXPECT_EQ(event.breadcrumbs[0].message, "secret=[redacted]");
  EXPECT_EQ(event.extra["x"], "psk=[redacted]");
  EXPECT_EQ(event.tags["keep"], "password=tag");
}

}  // namespace
}  // namespace lumora::telemetry
