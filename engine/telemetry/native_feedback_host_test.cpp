/*
 * Tests the mailbox grammar on its own, then the feedback host against a fake backend and a fake
 * Sentry ingest. The fixture points the settings at both servers, configures the real service and
 * counts the host's notices. Sends finish on runtime threads, so the tests poll the state through
 * WaitForState before they look at the recorded requests.
 */
#include "engine/telemetry/native_feedback_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/client_identity.h"
#include "engine/telemetry/feedback_attachment.h"
#include "engine/telemetry/mailbox.h"
#include "engine/telemetry/sentry_integration.h"
#include "testing/eventually.h"
#include "testing/in_memory_settings.h"
#include "testing/orvex/fake_orvex_backend.h"
#include "testing/scoped_app_log.h"
#include "testing/sentry/fake_sentry_ingest.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

struct MailCase {
  const char* text;
  bool valid;
};

TEST(Mailbox, AcceptsOneMailboxOfTheMessageGrammar) {
  const MailCase cases[] = {
      {"a@b.example", true},
      {"first.last+tag@sub.example.org", true},
      {"user@localhost", true},  // a domain of one label
      {"Jane Doe <jane@example.com>", true},
      {"\"Doe, Jane\" <jane@example.com>", true},
      {"<jane@example.com>", true},
      {"\"quoted local\"@example.com", true},
      {"a@[192.0.2.1]", true},
      {"  a@b.example  ", true},
      {"a@b.example (work)", true},
      {"jürgen@example.de", true},
      {"", false},
      {"plainaddress", false},
      {"@example.com", false},
      {"a@", false},
      {"a@@b", false},
      {"a..b@example.com", false},
      {".a@example.com", false},
      {"a@b.", false},
      {"a@b, c@d", false},
      {"Jane <jane@example.com", false},
      {"a b@example.com", false},
  };
  for (const MailCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsMailbox(c.text), c.valid);
  }
}

class NativeFeedbackHostTest : public ::testing::Test {
 protected:
  NativeFeedbackHostTest() {
    // Identity and Sentry keep state beyond one test, so both are reset before anything here uses
    // them.
    ClientIdentity::ResetForTesting();
    SentryIntegration::ResetForTesting();
    settings_->Set(OrvexService::kServerKey, std::string_view(backend_.BaseUrl()));
    settings_->Set(SentryIntegration::kDsnKey, std::string_view(ingest_.Dsn()));
    settings_->Set(SentryIntegration::kConsentKey, true);
    // Comes after the settings above, so that the service is configured with the fake backend's
    // address.
    service_->ConfigureAPI();
    host_.SetNotifier([this] { ++notified_; });
  }
  ~NativeFeedbackHostTest() override {
    // The host goes first: its background work may still be using the service. The service
    // follows, and the Sentry handle is released before the integration is reset.
    core::BlockOn(runtime_.GetExecutor(), host_.DisposeAsync());
    core::BlockOn(runtime_.GetExecutor(), service_->DisposeAsync());
    handle_.reset();
    SentryIntegration::ResetForTesting();
  }

  bool WaitForState(std::int32_t state) {
    return testing::Eventually([&] { return host_.State() == state; });
  }

  testing::ScopedAppLog log_;
  testing::FakeOrvexBackend backend_{"127.0.0.70"};
  testing::FakeSentryIngest ingest_{"127.0.0.71"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  testing::VirtualClock clock_;
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory http_;
  std::shared_ptr<OrvexService> service_ = std::make_shared<OrvexService>(
      OrvexService::Services{settings_, http_, clock_, runtime_.GetExecutor()});
  // Read by the client lambda whenever the host asks for a client, so a test can take the backend
  // away in the middle.
  bool configured_ = true;
  std::unique_ptr<SentryIntegration::Handle> handle_;
  // Atomic because notices come both from the test thread, inside Send, and from runtime threads
  // when a send ends.
  std::atomic<int> notified_{0};
  // Declared last because its initializers use the members above, and so that it is destroyed
  // before them.
  NativeFeedbackHost host_{{
      .client = [this] { return configured_ ? service_ : nullptr; },
      .lights = [] { return core::LightList{}; },
      .upload = http_.Make(FeedbackAttachment::UploadClientOptions()),
      .executor = runtime_.GetExecutor(),
      .blocking = runtime_.BlockingExecutor(),
      .clock = clock_,
  }};
};

TEST_F(NativeFeedbackHostTest, ChecksTheInputBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string email;
    std::string comments;
    std::string message;
  };
  // The third case breaks two rules at once and expects the address message, which fixes the order
  // of the checks. The last is one unit over the limit.
  const Case cases[] = {
      {"no at sign", "someone", "It flickers", NativeFeedbackHost::kInvalidEmail},
      {"nothing before the at sign", "@example.com", "It flickers",
       NativeFeedbackHost::kInvalidEmail},
      {"empty address, blank comments", "", " ", NativeFeedbackHost::kInvalidEmail},
      {"blank comments", "a@b.example", " \t\n", NativeFeedbackHost::kNoComments},
      {"1001 units", "a@b.example", std::string(1001, 'x'), NativeFeedbackHost::LimitMessage()},
  };
  int expected_notices = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Send(c.email, c.comments, "");
    EXPECT_EQ(host_.State(), NativeFeedbackHost::kFailed);
    EXPECT_EQ(host_.Message(), c.message);
    // One notice per rejected send: the state goes straight to kFailed without passing through
    // kSending.
    EXPECT_EQ(notified_.load(), ++expected_notices);
  }
  EXPECT_EQ(NativeFeedbackHost::LimitMessage(), "Feedback is limited to 1000 characters.");
  configured_ = false;
  // 1000 units are within the limit, so this send gets past the input checks and fails only for
  // want of a client.
  host_.Send("a@b.example", std::string(1000, 'x'), "");
  EXPECT_EQ(host_.Message(), NativeFeedbackHost::kUnavailable);
  EXPECT_EQ(backend_.Server().RequestCount(), 0u);
  host_.Reset();
  EXPECT_EQ(host_.State(), NativeFeedbackHost::kIdle);
  EXPECT_EQ(host_.Message(), "");
}

TEST_F(NativeFeedbackHostTest, AValidSendGoesToSendingThenSentWithTheRecordId) {
  // The delay keeps the first send running long enough for the second Send and the Reset to meet
  // it in kSending.
  backend_.SetReply(
      OrvexService::kFeedbacksPath,
      {.body = R"({"id":"fb-9","attachments_upload_url":null})", .delay = milliseconds(300)});
  host_.Send("a@b.example", std::string(1000, 'x'), "details");
  EXPECT_EQ(host_.State(), NativeFeedbackHost::kSending);
  // A send or a reset meanwhile changes nothing.
  const int before = notified_.load();
  host_.Send("other@b.example", "again", "");
  host_.Reset();
  EXPECT_EQ(host_.State(), NativeFeedbackHost::kSending);
  EXPECT_EQ(notified_.load(), before);
  ASSERT_TRUE(WaitForState(NativeFeedbackHost::kSent));
  EXPECT_EQ(host_.Message(), "fb-9");
  EXPECT_EQ(notified_.load(), 2);
  const auto requests = backend_.RequestsTo(OrvexService::kFeedbacksPath);
  // One request shows that the second send was dropped, not queued behind the first.
  ASSERT_THAT(requests, SizeIs(1));
  // Compares the whole body, so key order counts too; feedback sent without an error report
  // carries the source "ad_hoc".
  EXPECT_EQ(requests[0].body, R"({"user_email":"a@b.example","comments":")" +
                                  std::string(1000, 'x') +
                                  R"(","data":"details","source":"ad_hoc"})");
}

TEST_F(NativeFeedbackHostTest, ARefusedOrEmptyAnswerFails) {
  struct Case {
    const char* name;
    testing::FakeOrvexBackend::Reply reply;
  };
  // The 500 is a refusal by status; the "null" body is an answer that holds no record. Both must
  // end in the same message.
  const Case cases[] = {{"refused", {.status = 500, .body = "{}"}},
                        {"no record", {.body = "null"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_.SetReply(OrvexService::kFeedbacksPath, c.reply);
    host_.Send("a@b.example", "c", "");
    // The second round cannot be satisfied by the first round's kFailed: Send has already moved
    // the state to kSending on this thread before it returns.
    ASSERT_TRUE(WaitForState(NativeFeedbackHost::kFailed));
    EXPECT_EQ(host_.Message(), NativeFeedbackHost::kNotSent);
  }
}

TEST_F(NativeFeedbackHostTest, AnErrorReportIsAttachedToItsEventOnce) {
  handle_ = SentryIntegration::InitializeSentry(settings_, std::nullopt, std::nullopt, false, true,
                                                {http_, clock_, runtime_.GetExecutor()});
  testing::TraceRecorder trace;
  const std::string id = SentryEventId::New().ToString();  // the 32-digit form
  struct Step {
    std::string event_id;
    std::size_t items;
  };
  // The expected count stays at 1 throughout. The first step attaches the comments, the second
  // finds the same id already attached, and the third has an id that does not parse. The record
  // still reaches the backend in all three.
  const Step steps[] = {{id, 1}, {id, 1}, {"not-a-guid", 1}};
  std::size_t records = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event_id);
    host_.SendErrorReport("a@b.example", "It crashed", "log", step.event_id);
    ASSERT_TRUE(WaitForState(NativeFeedbackHost::kSent));
    ++records;
    // Waits until captured items have gone out, so that the count below does not run ahead of the
    // delivery.
    ASSERT_TRUE(handle_->Client()->Flush(std::chrono::seconds(5)));
    EXPECT_THAT(ingest_.Items("feedback"), SizeIs(step.items));
    const auto requests = backend_.RequestsTo(OrvexService::kFeedbacksPath);
    ASSERT_THAT(requests, SizeIs(records));
    // In an error report the event id is put on a line of its own before the caller's data. The
    // raw string's \n is the escaped form found in the JSON, not a line break.
    EXPECT_THAT(requests.back().body,
                HasSubstr(R"("data":"Sentry event ID: )" + step.event_id + R"(\nlog")"));
    EXPECT_THAT(requests.back().body, HasSubstr(R"("source":"error")"));
    host_.Reset();
  }
  const auto feedback = ingest_.Items("feedback").at(0).at("contexts").at("feedback");
  EXPECT_EQ(feedback.at("message").as_string(), "It crashed");
  EXPECT_EQ(feedback.at("name").as_string(), "A Lumora user");
  EXPECT_EQ(feedback.at("associated_event_id").as_string(), id);
  // The failed attachment shows only in the trace; the state had still reached kSent.
  EXPECT_THAT(trace.Matching("Sentry feedback not attached to not-a-guid"), SizeIs(1));
}

}  // namespace
}  // namespace lumora::telemetry
