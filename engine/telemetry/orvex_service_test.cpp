#include "engine/telemetry/orvex_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/client_identity.h"
#include "engine/telemetry/sentry_integration.h"
#include "testing/in_memory_settings.h"
#include "testing/orvex/fake_orvex_backend.h"
#include "testing/sentry/fake_sentry_ingest.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

constexpr auto kWait = std::chrono::seconds(10);

class OrvexServiceTest : public ::testing::Test {
 protected:
  OrvexServiceTest() {
    ClientIdentity::ResetForTesting();
    settings_->Set(OrvexService::kServerKey, std::string_view(backend_.BaseUrl()));
  }
  ~OrvexServiceTest() override {
    core::BlockOn(runtime_.GetExecutor(), service_.DisposeAsync());
    ClientIdentity::ResetForTesting();
  }

  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }

  testing::FakeOrvexBackend backend_{"127.0.0.41"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  testing::VirtualClock clock_;
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory http_;
  OrvexService service_{{settings_, http_, clock_, runtime_.GetExecutor()}};
};

TEST_F(OrvexServiceTest, WithoutConsentAnEventSendsNothing) {
  service_.ConfigureAPI();
  EXPECT_EQ(Run(service_.SendAppEvent(ScreenViewedEventData{"settings"})), std::nullopt);
  settings_->Set(OrvexService::kAnalyticsKey, false);
  EXPECT_EQ(Run(service_.SendAppEvent(ScreenViewedEventData{"settings"})), std::nullopt);
  EXPECT_EQ(backend_.Server().ConnectionsAccepted(), 0u);
}

TEST_F(OrvexServiceTest, AFailingAnswerIsAResponseThatIsNoSuccess) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  service_.ConfigureAPI();
  backend_.SetReply(OrvexService::kEventsPath, {.status = 500, .body = "{\"detail\":\"down\"}"});
  const MaybeResponse response = Run(service_.SendAppEvent(VirtualLightOnEventData{}));
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->IsSuccess());
  EXPECT_EQ(response->status_code, 500);
  EXPECT_EQ(response->content, "{\"detail\":\"down\"}");
}

TEST_F(OrvexServiceTest, ADecliningCheckOpensNoConnection) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  service_.ConfigureAPI();
  int asked = 0;
  const StillWanted decline = [&](const StartRequest&) { ++asked; };
  EXPECT_EQ(Run(service_.SendAppEvent(VirtualLightOnEventData{}, decline)), std::nullopt);
  EXPECT_EQ(asked, 1);
  try {
    Run(service_.PostRequest(OrvexService::kEventsPath, VirtualLightOnEventData{}, decline));
    ADD_FAILURE() << "a declined request completed";
  } catch (const RequestNotWanted& e) {
    EXPECT_STREQ(e.what(), "[Orvex] PostRequest(): /orvex/app_events is no longer wanted");
  }
  EXPECT_EQ(backend_.Server().ConnectionsAccepted(), 0u);
}

TEST_F(OrvexServiceTest, TheCheckStartsTheRequestBeforeItReturns) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  service_.ConfigureAPI();
  bool started_inside = false;
  auto task = service_.SendAppEvent(VirtualLightOnEventData{}, [&](const StartRequest& start) {
    start();
    start();  // a second call starts nothing more
    started_inside = true;
  });
  EXPECT_TRUE(started_inside);
  // Never awaited: the request is on its way all the same.
  ASSERT_TRUE(backend_.WaitForRequests(1, kWait));
  EXPECT_THAT(backend_.RequestsTo(OrvexService::kEventsPath), SizeIs(1));
}

TEST_F(OrvexServiceTest, CheckinCarriesTheIdentityHeadersAndMatchesTheInstance) {
  ClientIdentity::SetPlatform(3);
  ClientIdentity::SetLanguage("de");
  // A base address with a path of its own: the request paths replace it.
  settings_->Set(OrvexService::kServerKey, std::string_view(backend_.BaseUrl() + "/base/path"));
  service_.ConfigureAPI();
  testing::TraceRecorder trace;
  const auto [response, matched] = Run(service_.SendAppSessionCheckin({}));
  ASSERT_TRUE(response);
  EXPECT_TRUE(matched);
  const auto requests = backend_.RequestsTo(OrvexService::kSessionPath);
  ASSERT_THAT(requests, SizeIs(1));
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  std::vector<std::string> identity;
  for (const auto& [name, value] : r.headers) {
    if (name == "User-Agent" || name.rfind("Qf-", 0) == 0) identity.push_back(name + ": " + value);
  }
  const std::string instance = settings_->Get(OrvexService::kAppInstanceUidKey, "");
  EXPECT_THAT(identity, ElementsAre("User-Agent: lumora-2.0.0-1-3", "Qf-Instance: " + instance,
                                    "Qf-Language: de", "Qf-Consent: 0"));
  EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_THAT(trace.Matching("[Orvex] App session check-in success: True"), SizeIs(1));
  EXPECT_THAT(trace.Lines(), ::testing::Contains(HasSubstr("[Orvex] PostRequest(): "
                                                           "/orvex/app_session, ")));
}

TEST_F(OrvexServiceTest, CheckinAnswersThatDoNotMatch) {
  service_.ConfigureAPI();
  const struct {
    const char* body;
    const char* line;
  } cases[] = {
      {"{\"instance\":\"someone-else\"}", "[Orvex] App session check-in success: False"},
      {"null", "[Orvex] App session check-in success: False"},
      {"<html>", "[Orvex] App session check-in sanity check error: "},
  };
  for (const auto& c : cases) {
    backend_.SetReply(OrvexService::kSessionPath, {.body = c.body});
    testing::TraceRecorder trace;
    const auto [response, matched] = Run(service_.SendAppSessionCheckin({}));
    EXPECT_TRUE(response) << c.body;
    EXPECT_FALSE(matched) << c.body;
    EXPECT_THAT(trace.Matching(c.line), SizeIs(1)) << c.body;
  }
}

TEST_F(OrvexServiceTest, TheInstanceIdIsMadeOnceAndAnUnsafeOneReplaced) {
  service_.ConfigureAPI();
  const std::string first = settings_->Get(OrvexService::kAppInstanceUidKey, "");
  EXPECT_TRUE(json::Guid::Parse(first)) << first;
  EXPECT_EQ(first.find_first_of("ABCDEF"), std::string::npos);
  service_.ConfigureAPI();
  EXPECT_EQ(settings_->Get(OrvexService::kAppInstanceUidKey, ""), first);

  settings_->Set(OrvexService::kAppInstanceUidKey, "abc\r\nX-Injected: 1");
  service_.ConfigureAPI();
  const std::string replaced = settings_->Get(OrvexService::kAppInstanceUidKey, "");
  EXPECT_TRUE(json::Guid::Parse(replaced)) << replaced;
  for (const auto& [name, value] : service_.Headers()) {
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << name;
  }
}

TEST_F(OrvexServiceTest, TheBaseAddress) {
  service_.ConfigureAPI();
  EXPECT_EQ(service_.GetOrvexServer(), backend_.BaseUrl());
  settings_->Set(OrvexService::kAllowServerOverrideKey, false);
  service_.ConfigureAPI();
  EXPECT_EQ(service_.GetOrvexServer(), OrvexService::kProductionServer);
  settings_->Set(OrvexService::kAllowServerOverrideKey, true);
  settings_->Set(OrvexService::kServerKey, "not an address");
  EXPECT_THROW(service_.ConfigureAPI(), std::invalid_argument);
  // The new client has no base address: requests fail quietly until a set-up succeeds.
  EXPECT_EQ(service_.GetOrvexServer(), std::nullopt);
  EXPECT_EQ(Run(service_.TryPostRequest(OrvexService::kSessionPath, OrvexAppSessionInfo{})),
            std::nullopt);
  EXPECT_EQ(backend_.Server().ConnectionsAccepted(), 0u);
}

TEST_F(OrvexServiceTest, ReconfiguringCancelsTheOldClientsRequests) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  service_.ConfigureAPI();
  backend_.SetReply(OrvexService::kEventsPath, {.delay = milliseconds(3000)});
  auto pending =
      core::Spawn(runtime_.GetExecutor(), service_.SendAppEvent(VirtualLightOnEventData{}),
                  boost::asio::use_future);
  ASSERT_TRUE(backend_.WaitForRequests(1, kWait));
  service_.ConfigureAPI();
  ASSERT_EQ(pending.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(pending.get(), std::nullopt);
}

struct FeedbackCase {
  const char* name;
  std::string body;
  bool answered;
  std::optional<std::string> target_path;  // none: no attachment target
};

TEST_F(OrvexServiceTest, FeedbackAnswersGetTheirAttachmentTarget) {
  service_.ConfigureAPI();
  const std::string instance = service_.EnsureAppInstanceUid();
  const FeedbackCase cases[] = {
      {"an id with a blank", R"({"id":"fb 1","attachments_upload_url":"https://up/x"})", true,
       "/orvex/app_feedbacks/fb%201"},
      {"an id with reserved characters", R"({"id":"a/b?c~d","attachments_upload_url":null})", true,
       "/orvex/app_feedbacks/a%2Fb%3Fc~d"},
      {"no id", R"({"id":null,"attachments_upload_url":null})", true, std::nullopt},
      {"a blank id", R"({"id":" ","attachments_upload_url":null})", true, std::nullopt},
      {"a null answer", "null", false, std::nullopt},
  };
  for (const FeedbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.SetReply(OrvexService::kFeedbacksPath, {.body = c.body});
    const auto answer = Run(service_.SendFeedback(
        OrvexAppFeedbackInfo::Create("a@b.example", "It flickers", "d", false, "")));
    ASSERT_EQ(answer.has_value(), c.answered);
    if (!answer) continue;
    ASSERT_EQ(answer->attachment_target.has_value(), c.target_path.has_value());
    if (!c.target_path) continue;
    EXPECT_EQ(answer->attachment_target->uri, backend_.BaseUrl() + *c.target_path);
    EXPECT_EQ(answer->attachment_target->instance_id, instance);
    EXPECT_EQ(answer->attachment_target->user_agent, "lumora-2.0.0-1-0");
  }
  const auto requests = backend_.RequestsTo(OrvexService::kFeedbacksPath);
  ASSERT_THAT(requests, SizeIs(5));
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(requests[0].Header("Qf-Instance"), instance);
  EXPECT_EQ(
      requests[0].body,
      R"({"user_email":"a@b.example","comments":"It flickers","data":"d","source":"ad_hoc"})");
}

TEST_F(OrvexServiceTest, AFailedFeedbackIsWrappedAndReportedOnce) {
  SentryIntegration::ResetForTesting();
  testing::FakeSentryIngest ingest("127.0.0.68");
  settings_->Set(SentryIntegration::kDsnKey, std::string_view(ingest.Dsn()));
  settings_->Set(SentryIntegration::kConsentKey, true);
  auto handle = SentryIntegration::InitializeSentry(settings_, std::nullopt, std::nullopt, false,
                                                    true, {http_, clock_, runtime_.GetExecutor()});
  service_.ConfigureAPI();
  backend_.SetReply(OrvexService::kFeedbacksPath, {.status = 400, .body = "{}"});
  try {
    Run(service_.SendFeedback(OrvexAppFeedbackInfo::Create("a@b.example", "c", "", false, "")));
    ADD_FAILURE() << "a refused feedback was taken";
  } catch (const OrvexFeedbackError& e) {
    EXPECT_STREQ(e.what(), OrvexService::kFeedbackFailed);
    EXPECT_THROW(std::rethrow_exception(e.Inner()), http::HttpStatusError);
  }
  ASSERT_TRUE(handle->Client()->Flush(kWait));
  const auto events = ingest.Items();
  ASSERT_THAT(events, SizeIs(1));
  EXPECT_EQ(events[0].at("exception").at("values").at(0).at("type").as_string(),
            "lumora::http::HttpStatusError");
  handle.reset();
  SentryIntegration::ResetForTesting();
}

// A client that fails every request at once, so that the staging address is never contacted.
class RefusingClient final : public http::IHttpClient {
 public:
  core::Task<http::HttpResponse> SendAsync(http::HttpRequest request,
                                           core::CancellationToken) override {
    throw http::HttpError(request.url + ": refused", 7);
    co_return http::HttpResponse{};
  }
};

class RefusingFactory final : public http::IHttpClientFactory {
 public:
  std::shared_ptr<http::IHttpClient> Make(http::HttpClientOptions) override {
    return std::make_shared<RefusingClient>();
  }
};

TEST_F(OrvexServiceTest, AFailedFeedbackToStagingHasItsOwnTextAndIsNotReported) {
  SentryIntegration::ResetForTesting();
  testing::FakeSentryIngest ingest("127.0.0.68");
  settings_->Set(SentryIntegration::kDsnKey, std::string_view(ingest.Dsn()));
  settings_->Set(SentryIntegration::kConsentKey, true);
  auto handle = SentryIntegration::InitializeSentry(settings_, std::nullopt, std::nullopt, false,
                                                    true, {http_, clock_, runtime_.GetExecutor()});
  RefusingFactory refusing;
  OrvexService staging({settings_, refusing, clock_, runtime_.GetExecutor()});
  settings_->Set(OrvexService::kServerKey, OrvexService::kStagingServer);
  staging.ConfigureAPI();
  try {
    Run(staging.SendFeedback(OrvexAppFeedbackInfo::Create("a@b.example", "c", "", false, "")));
    ADD_FAILURE() << "the refused feedback was taken";
  } catch (const OrvexFeedbackError& e) {
    EXPECT_STREQ(e.what(), OrvexService::kStagingNeedsAuthentication);
  }
  Run(staging.DisposeAsync());
  ASSERT_TRUE(handle->Client()->Flush(kWait));
  EXPECT_EQ(ingest.Server().RequestCount(), 0u);
  handle.reset();
  SentryIntegration::ResetForTesting();
}

}  // namespace
}  // namespace lumora::telemetry
