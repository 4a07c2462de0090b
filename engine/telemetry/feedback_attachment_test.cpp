#include "engine/telemetry/feedback_attachment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <boost/json/parse.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/fake_lights.h"
#include "testing/http/fake_http_server.h"
#include "testing/http/test_certificate.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr std::uintmax_t kMiB = 1024 * 1024;

fs::path NewFolder() {
  char pattern[] = "/tmp/lumora-feedback-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

std::vector<std::string> Entries(const std::string& archive) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  std::vector<std::string> out;
  if (zip == nullptr) {
    zip_source_free(source);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    out.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
  }
  zip_discard(zip);
  return out;
}

struct LogCase {
  const char* name;
  std::vector<std::uintmax_t> sizes;  // newest first
  std::size_t chosen;
};

TEST(FeedbackAttachment, ChoosesTheNewestLogsWithinEightMebibytes) {
  const LogCase cases[] = {
      {"5, 2 and 1 MiB take the first two", {5 * kMiB, 2 * kMiB, 1 * kMiB}, 2},
      {"a newest file over 8 MiB takes none", {8 * kMiB + 1, 1 * kMiB}, 0},
      {"reaching 8 MiB ends it", {6 * kMiB, 2 * kMiB, 1}, 1},
      {"just below 8 MiB", {6 * kMiB, 2 * kMiB - 1, 1}, 2},
      {"small files all", {10, 20, 30}, 3},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = NewFolder();
    std::vector<fs::path> expected;
    const auto now = fs::file_time_type::clock::now();
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const fs::path file = folder / ("Lumora-" + std::to_string(i) + ".log");
      std::ofstream(file) << "";
      fs::resize_file(file, c.sizes[i]);
      fs::last_write_time(file, now - std::chrono::minutes(i));
      if (i < c.chosen) expected.push_back(file);
    }
    std::ofstream(folder / "notes.txt") << "not a log";
    EXPECT_EQ(FeedbackAttachment::ChosenLogs(folder), expected);
    fs::remove_all(folder);
  }
}

TEST(FeedbackAttachment, DescribesEveryLightInItsMemberOrder) {
  auto plain = std::make_shared<testing::FakeLight>("l1", "Desk");
  plain->SetBrand(core::LightBrand::Elgato);
  plain->SetModel("Key Light");
  plain->ReportBrightness(std::numeric_limits<double>::quiet_NaN());
  plain->ReportColour(util::Color{255, 255, 128, 0});
  auto white =
      std::make_shared<testing::FakeTunableWhiteLight>("l2", core::KelvinRange{2700, 6500});
  white->SetBrand(core::LightBrand::Hue);
  const std::string text = FeedbackAttachment::LightsJson({plain, white});
  EXPECT_THAT(text, StartsWith("[\n  {\n    \"id\": \"l1\","));
  const boost::json::array lights = boost::json::parse(text).as_array();
  ASSERT_EQ(lights.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& member : lights[0].as_object()) keys.emplace_back(member.key());
  EXPECT_THAT(keys, ElementsAre("id", "name", "brand", "model", "serial", "connectivity",
                                "availability", "isOn", "brightness", "colour", "type"));
  EXPECT_EQ(lights[0].at("brand").as_string(), "Elgato");
  EXPECT_TRUE(lights[0].at("brightness").is_null());
  EXPECT_TRUE(lights[0].at("serial").is_null());
  EXPECT_EQ(lights[0].at("colour").as_string(), "#FF8000");
  EXPECT_EQ(lights[0].at("type").as_string(), "FakeLight");
  EXPECT_EQ(lights[1].at("temperatureRange").as_string(), "2700-6500");
  EXPECT_TRUE(lights[1].as_object().contains("temperature"));
  EXPECT_FALSE(lights[1].as_object().contains("tint"));
  EXPECT_EQ(lights[1].at("type").as_string(), "FakeTunableWhiteLight");
}

TEST(FeedbackAttachment, AppTextHasFiveLinesWithSevenFractionDigits) {
  const core::WallTime at{std::chrono::seconds(1'700'000'000)};
  const std::string text = FeedbackAttachment::AppText(at);
  EXPECT_THAT(text, MatchesRegex("Version: 2\\.0\\.0\nPlatform: [0-9]+\nOS: [^\n]+ \\([^\n]+\\)\n"
                                 "Language: [^\n]+\nTime: 2023-11-14T22:13:20\\.0000000Z\n"));
}

class FeedbackUploadTest : public ::testing::Test {
 protected:
  FeedbackUploadTest() {
    server_.SetHandler([this](const testing::RecordedRequest& r) {
      std::lock_guard lock(mu_);
      return r.method == "PUT" ? put_reply_ : testing::FakeReply::Json("{}");
    });
  }
  void SetPutReply(testing::FakeReply reply) {
    std::lock_guard lock(mu_);
    put_reply_ = std::move(reply);
  }

  std::shared_ptr<http::IHttpClient> Client(core::Duration timeout = std::chrono::seconds(10)) {
    http::HttpClientOptions options = FeedbackAttachment::UploadClientOptions();
    options.timeout = timeout;
    options.extra_trust_anchor_pem = certificate_.certificate_pem;
    return factory_.Make(options);
  }
  std::vector<std::string> Run(OrvexAppFeedbackResponse response,
                               std::shared_ptr<http::IHttpClient> client) {
    core::BlockOn(runtime_.GetExecutor(),
                  FeedbackAttachment::TryUploadAsync(std::move(response), {light_}, client,
                                                     runtime_.BlockingExecutor(), clock_));
    core::AppLog::Flush(std::chrono::seconds(5));
    // Only the lines of this upload.
    std::vector<std::string> lines;
    const std::vector<std::string> all = log_.Messages();
    for (std::size_t i = seen_; i < all.size(); ++i) {
      if (all[i].starts_with("[feedback] ")) lines.push_back(all[i]);
    }
    seen_ = all.size();
    return lines;
  }
  OrvexAppFeedbackResponse Answer(bool with_target) {
    OrvexAppFeedbackResponse answer;
    answer.id = "fb-1";
    answer.attachments_upload_url = server_.BaseUrl() + "/upload/fb-1?sig=x";
    if (with_target) {
      answer.attachment_target =
          FeedbackAttachmentTarget{.uri = server_.BaseUrl() + "/orvex/app_feedbacks/fb-1",
                                   .user_agent = "lumora-2.0.0-1-3",
                                   .instance_id = "0f8fad5b-d9cb-469f-a165-70867728950e"};
    }
    return answer;
  }

  testing::ScopedAppLog log_;
  testing::TestCertificate certificate_ = testing::TestCertificate::SelfSigned("127.0.0.69");
  std::mutex mu_;
  testing::FakeReply put_reply_ = testing::FakeReply::Json("");
  std::size_t seen_ = 0;
  // After what its handler reads, so that it stops serving first.
  testing::FakeHttpServer server_{"127.0.0.69", 0, certificate_};
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory factory_{runtime_.GetExecutor()};
  testing::VirtualClock clock_;
  std::shared_ptr<core::ILight> light_ = std::make_shared<testing::FakeLight>("l1", "Desk");
};

TEST_F(FeedbackUploadTest, ATrustedServerReceivesTheArchiveThenTheUpdate) {
  core::AppLog::Info("app", "a line that the archive carries");
  const auto lines = Run(Answer(true), Client());
  ASSERT_THAT(lines, ElementsAre(MatchesRegex("\\[feedback\\] uploaded a [0-9]+-byte attachment")));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/upload/fb-1?sig=x");
  EXPECT_EQ(requests[0].Header("Content-Type"), std::nullopt);
  const std::vector<std::string> entries = Entries(requests[0].body);
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[0], "app.txt");
  EXPECT_EQ(entries[1], "lights.json");
  EXPECT_THAT(entries[2], MatchesRegex("logs/Lumora-.*\\.log"));
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/orvex/app_feedbacks/fb-1");
  EXPECT_EQ(requests[1].Header("User-Agent"), "lumora-2.0.0-1-3");
  EXPECT_EQ(requests[1].Header("Qf-Instance"), "0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(requests[1].body, "{\"has_attachments\":true}");
}

TEST_F(FeedbackUploadTest, EveryOtherOutcomeIsOnlyALogLine) {
  struct Case {
    const char* name;
    std::function<OrvexAppFeedbackResponse()> answer;
    testing::FakeReply put;
    core::Duration timeout;
    std::vector<::testing::Matcher<std::string>> lines;
    std::size_t requests;
  };
  auto http_address = [this] {
    OrvexAppFeedbackResponse a = Answer(true);
    a.attachments_upload_url = "http://127.0.0.69:1/upload";
    return a;
  };
  const Case cases[] = {
      {"an http address",
       http_address,
       testing::FakeReply::Json(""),
       std::chrono::seconds(10),
       {"[feedback] no usable attachment URL; feedback sent without logs"},
       0},
      {"refused",
       [this] { return Answer(true); },
       testing::FakeReply::Status(403),
       std::chrono::seconds(10),
       {"[feedback] attachment refused: 403 Forbidden"},
       1},
      {"no target",
       [this] { return Answer(false); },
       testing::FakeReply::Json(""),
       std::chrono::seconds(10),
       {MatchesRegex("\\[feedback\\] uploaded a [0-9]+-byte attachment"),
        "[feedback] no attachment update URL for feedback fb-1"},
       1},
      {"time-out",
       [this] { return Answer(true); },
       testing::FakeReply{.delay = std::chrono::milliseconds(2500)},
       std::chrono::milliseconds(1000),
       {StartsWith("[feedback] attachment upload failed: HttpTimeoutError: ")},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPutReply(c.put);
    server_.ClearRequests();
    EXPECT_THAT(Run(c.answer(), Client(c.timeout)), ElementsAreArray(c.lines));
    EXPECT_EQ(server_.RequestCount(), c.requests);
  }
}

}  // namespace
}  // namespace lumora::telemetry
