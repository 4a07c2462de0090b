#include "engine/telemetry/orvex_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/base/json/json_form.h"
#include "engine/base/text/utf16_units.h"
#include "engine/telemetry/app_event_records.h"
#include "engine/telemetry/client_identity.h"
#include "testing/trace_recorder.h"

namespace lumora::telemetry {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kFixedId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// 2024-05-06T07:08:09Z
core::WallTime At(nanoseconds fraction = nanoseconds(0)) {
  using namespace std::chrono;
  return sys_days{year(2024) / May / 6} + hours(7) + minutes(8) + seconds(9) +
         duration_cast<core::WallTime::duration>(fraction);
}

template <class T>
std::string EnvelopeOf(T data, core::WallTime now = At()) {
  auto info = OrvexAppEventInfo<T>::Make(std::move(data), now, "Record");
  info.id = *json::Guid::Parse(kFixedId);
  return json::ToJson(info);
}

struct Golden {
  const char* name;
  std::string produced;
  std::string expected;
};

TEST(OrvexDocuments, GoldenTexts) {
  const std::string envelope_head = std::string("{\"id\":\"") + kFixedId + "\",\"type\":";
  const Golden cases[] = {
      {"light on: data is the empty object", EnvelopeOf(VirtualLightOnEventData{}),
       envelope_head + "\"light.on\",\"date_created\":\"2024-05-06T07:08:09Z\",\"data\":{}}"},
      {"screen view", EnvelopeOf(ScreenViewedEventData{"settings"}),
       envelope_head +
           "\"screen.viewed\",\"date_created\":\"2024-05-06T07:08:09Z\",\"data\":{\"uid\":"
           "\"settings\"}}"},
      {"no data: type and data null", EnvelopeOf(std::optional<ScreenViewedEventData>{}),
       envelope_head + "null,\"date_created\":\"2024-05-06T07:08:09Z\",\"data\":null}"},
      {"session: halves to even, failures never left out",
       json::ToJson(LightsSessionEventData{.seconds = {2.5},
                                           .lights = {{.brand = "elgato",
                                                       .model = "Key Light",
                                                       .seconds_on = {3.5},
                                                       .changes = {{"power", "ui", 2}},
                                                       .failures = {}}}}),
       "{\"seconds\":2,\"lights\":[{\"brand\":\"elgato\",\"model\":\"Key Light\",\"seconds_on\":4,"
       "\"changes\":[{\"control\":\"power\",\"source\":\"ui\",\"count\":2}],\"failures\":[]}]}"},
      {"inventory: a Home Assistant model is null",
       json::ToJson(LightsInventoryEventData{
           {{"homeassistant", std::nullopt, 2}, {"litra", "Litra Glow", 1}}}),
       "{\"lights\":[{\"brand\":\"homeassistant\",\"model\":null,\"count\":2},{\"brand\":\"litra\","
       "\"model\":\"Litra Glow\",\"count\":1}]}"},
      {"light off keeps the fraction of its seconds",
       json::ToJson(VirtualLightOffEventData{true, 3, 42, "HDR", 12.5}),
       "{\"preset_customized\":true,\"preset_id\":3,\"brightness\":42,\"renderer_mode\":\"HDR\","
       "\"seconds_on\":12.5}"},
      {"feedback without event id",
       json::ToJson(OrvexAppFeedbackInfo::Create("a@b.example", "Nice", "app 2.0.0", false, "")),
       "{\"user_email\":\"a@b.example\",\"comments\":\"Nice\",\"data\":\"app 2.0.0\","
       "\"source\":\"ad_hoc\"}"},
      {"feedback with the all-zero GUID",
       json::ToJson(
           OrvexAppFeedbackInfo::Create("", "", "d", true, "00000000-0000-0000-0000-000000000000")),
       "{\"user_email\":\"\",\"comments\":\"\",\"data\":\"d\",\"source\":\"error\"}"},
      {"feedback with an id that is no GUID",
       json::ToJson(OrvexAppFeedbackInfo::Create("", "c", "d", false, "not-a-guid")),
       "{\"user_email\":\"\",\"comments\":\"c\",\"data\":\"Sentry event ID: not-a-guid\\nd\","
       "\"source\":\"ad_hoc\",\"sentry_event_id\":\"not-a-guid\"}"},
      {"plain feedback without e-mail", json::ToJson(OrvexAppFeedbackInfo(std::nullopt, "c")),
       "{\"user_email\":null,\"comments\":\"c\",\"data\":null,\"source\":\"ad_hoc\"}"},
      {"check-in body",
       json::ToJson(OrvexAppSessionInfo{{"ThinkPad X1", "X64", "Debian 12", "21HM"},
                                        {false, true, {At(milliseconds(250))}}}),
       "{\"instance_payload\":{\"device_model\":\"ThinkPad X1\",\"device_arch\":\"X64\","
       "\"os_version\":\"Debian 12\",\"device_model_id\":\"21HM\"},\"consent_payload\":{"
       "\"allow_usage_reporting\":false,\"allow_error_reporting\":true,\"date_submitted\":"
       "\"2024-05-06T07:08:09.25Z\"}}"},
      {"attachment update", json::ToJson(OrvexAppFeedbackAttachmentUpdate{}),
       "{\"has_attachments\":true}"},
  };
  for (const Golden& c : cases) EXPECT_EQ(c.produced, c.expected) << c.name;
}

TEST(OrvexDocuments, TimesKeepAtMostSevenFractionDigits) {
  const struct {
    nanoseconds fraction;
    const char* text;
  } cases[] = {
      {nanoseconds(0), "2024-05-06T07:08:09Z"},
      {milliseconds(500), "2024-05-06T07:08:09.5Z"},
      {microseconds(1), "2024-05-06T07:08:09.000001Z"},
      {nanoseconds(123456789), "2024-05-06T07:08:09.1234567Z"},
      {nanoseconds(99), "2024-05-06T07:08:09Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOrvexTime(At(c.fraction)), c.text) << c.fraction.count() << " ns";
  }
}

TEST(OrvexDocuments, EnvelopesGetFreshLowerCaseIds) {
  const auto a = OrvexAppEventInfo<VirtualLightOnEventData>::Make(VirtualLightOnEventData{}, At());
  const auto b = OrvexAppEventInfo<VirtualLightOnEventData>::Make(VirtualLightOnEventData{}, At());
  EXPECT_NE(a.id, b.id);
  const std::string text = a.id.ToString();
  EXPECT_EQ(text.size(), 36u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
}

struct Unmarked {
  static constexpr auto kFields = [](auto&, auto&&) {};
};

TEST(OrvexDocuments, AnUnmarkedRecordTypeIsSentWithoutTypeAndTraced) {
  testing::TraceRecorder trace;
  EXPECT_THAT(EnvelopeOf(Unmarked{}), HasSubstr("\"type\":null"));
  EXPECT_THAT(trace.Matching("[Orvex] Type Record is not marked as an app event."),
              ::testing::SizeIs(1));
}

TEST(OrvexDocuments, FeedbackDataIsCutTo4096Units) {
  const auto info = OrvexAppFeedbackInfo::Create("", "", std::string(5000, 'x'), false,
                                                 "0f8fad5b-d9cb-469f-a165-70867728950e");
  ASSERT_TRUE(info.data);
  EXPECT_EQ(info.data->size(), 4096u);
  EXPECT_THAT(*info.data, StartsWith("Sentry event ID: 0f8fad5b-d9cb-469f-a165-70867728950e\n"));
  EXPECT_EQ(info.sentry_event_id, "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(info.object, "app_feedback");
  // A character outside the BMP counts two units and is never split.
  EXPECT_EQ(text::CutToUtf16Units(std::string(4095, 'x') + "\xF0\x9F\x92\xA1", 4096).size(), 4095u);
  EXPECT_EQ(text::Utf16Length("\xF0\x9F\x92\xA1\xC3\xA9"), 3u);
}

TEST(OrvexDocuments, IsSuccessIsExactly200To299) {
  const struct {
    int status;
    bool success;
  } cases[] = {{199, false}, {200, true}, {299, true}, {300, false}, {404, false}, {500, false}};
  for (const auto& c : cases) {
    EXPECT_EQ((OrvexRequestResponse{c.status, ""}.IsSuccess()), c.success) << c.status;
  }
}

TEST(OrvexDocuments, CheckinAnswersIgnoreWhatTheyDoNotList) {
  const auto full = json::FromJson<OrvexAppSessionResponse>(
      "{\"instance\":\"abc\",\"config\":{\"x\":1},\"extra\":[1,2]}");
  EXPECT_EQ(full.instance, "abc");
  EXPECT_TRUE(full.config.is_object());
  const auto bare = json::FromJson<OrvexAppSessionResponse>("{}");
  EXPECT_FALSE(bare.instance);
  EXPECT_TRUE(bare.config.is_null());
}

TEST(ClientIdentity, WordsAndLanguage) {
  ClientIdentity::ResetForTesting();
  EXPECT_EQ(ClientIdentity::ClientOsName(), "linux");
  EXPECT_EQ(ClientIdentity::CampaignOsName(), "linux");
  const struct {
    std::int32_t code;
    const char* client;
    const char* campaign;
  } cases[] = {{1, "windows", "windows"}, {2, "macos", "macos"},     {3, "linux", "linux"},
               {4, "ios", "ios"},         {5, "android", "android"}, {6, "ipados", "ios"},
               {7, "linux", "linux"}};
  for (const auto& c : cases) {
    ClientIdentity::SetPlatform(c.code);
    EXPECT_EQ(ClientIdentity::ClientOsName(), c.client) << c.code;
    EXPECT_EQ(ClientIdentity::CampaignOsName(), c.campaign) << c.code;
  }
  EXPECT_EQ(ClientIdentity::Language(), "en");
  ClientIdentity::SetLanguage("de");
  for (const char* refused : {"", "  \t", "fr\r\nX-Injected: 1", "it\x01"}) {
    ClientIdentity::SetLanguage(refused);
    EXPECT_EQ(ClientIdentity::Language(), "de") << refused;
  }
  ClientIdentity::ResetForTesting();
}

}  // namespace
}  // namespace lumora::telemetry
