// User feedback through the C interface, against the fake backend and the fake Sentry ingest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "testing/eventually.h"
#include "testing/http/fake_http_server.h"
#include "testing/http/test_certificate.h"
#include "testing/native/native_scenario.h"
#include "testing/orvex/fake_orvex_backend.h"
#include "testing/sentry/fake_sentry_ingest.h"

namespace lumora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// The feedback callback takes no arguments, so the count has to live outside the tests. It is
// atomic because a send finishes in the background and its notice may come from another thread.
// Each test sets it to zero before registering the callback.
std::atomic<int> g_notices{0};
void OnFeedbackChanged() { ++g_notices; }

// Uses the text as the log query's filter and looks at the total in the JSON answer: anything but
// a zero total counts as found. It polls because the line may be logged after the state the test
// last waited for.
bool LogHas(NativeBinding& lib, const std::string& text) {
  return Eventually([&] {
    return Take(lib, lib.lm_logs_query(text.c_str(), 0)).find("\"total\":0") == std::string::npos;
  });
}

TEST(NativeFeedback, ChecksSendsAndAttachesThroughTheCInterface) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeOrvexBackend backend("127.0.0.72");
    FakeSentryIngest ingest("127.0.0.73");
    lib.lm_setting_set_string("Orvex_Server", backend.BaseUrl().c_str());
    lib.lm_setting_set_string("Sentry_Dsn", ingest.Dsn().c_str());
    g_notices = 0;
    lib.lm_feedback_set_callback(&OnFeedbackChanged);
    EXPECT_EQ(lib.lm_feedback_comment_limit(), 1000);

    struct Case {
      const char* email;
      std::string comments;
      const char* message;
    };
    // Each row passes the checks before the one it fails. The 1001 characters break the limit by
    // one, while exactly 1000 get past it and fail only because the backend is not configured yet.
    const Case cases[] = {
        {"nobody", "c", "That email address does not look valid."},
        {"Jane <jane@example.com>", "  ", "Please describe your feedback."},
        {"jane@localhost", std::string(1001, 'x'), "Feedback is limited to 1000 characters."},
        {"jane@localhost", std::string(1000, 'x'), "Feedback is unavailable."},  // not configured
    };
    int notices = 0;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.message);
      // Only the address message starts with 'T', so the first row expects 0 and the other three
      // expect 1.
      EXPECT_EQ(lib.lm_feedback_email_valid(k.email), k.message[0] == 'T' ? 0 : 1);
      lib.lm_feedback_send(k.email, k.comments.c_str(), "");
      // Read without waiting: a refused send has settled its state, message and single notice by
      // the time the call returns.
      EXPECT_EQ(lib.lm_feedback_state(), 3);
      EXPECT_EQ(Take(lib, lib.lm_feedback_message()), k.message);
      EXPECT_EQ(g_notices.load(), ++notices);
    }

    // Must come after the loop, whose last row relies on the missing configuration.
    lib.lm_orvex_configure(3, "en", "Debian 12", "Bench", "b-1", "X64");
    TestCertificate untrusted = TestCertificate::SelfSigned("127.0.0.74");
    FakeHttpServer upload("127.0.0.74", 0, untrusted);
    // The 200 ms delay keeps the send in flight long enough to observe state 1 and to try a second
    // send.
    backend.SetReply(
        FakeOrvexBackend::kFeedbacksPath,
        {.body = R"({"id":"fb-7","attachments_upload_url":")" + upload.BaseUrl() + R"(/up"})",
         .delay = std::chrono::milliseconds(200)});
    lib.lm_feedback_set_include_logs(1);
    lib.lm_feedback_send("jane@localhost", "It flickers", "extra");
    EXPECT_EQ(lib.lm_feedback_state(), 1);
    lib.lm_feedback_send("jane@localhost", "again", "");  // ignored while sending
    ASSERT_TRUE(Eventually([&] { return lib.lm_feedback_state() == 2; }));
    EXPECT_EQ(Take(lib, lib.lm_feedback_message()), "fb-7");
    // One notice for the start and one for the result, so 4 refusals plus 2 make 6. The ignored
    // send adds none.
    EXPECT_EQ(g_notices.load(), notices + 2);
    ASSERT_THAT(backend.RequestsTo(FakeOrvexBackend::kFeedbacksPath), SizeIs(1));
    EXPECT_EQ(backend.RequestsTo(FakeOrvexBackend::kFeedbacksPath)[0].body,
              R"({"user_email":"jane@localhost","comments":"It flickers","data":"extra",)"
              R"("source":"ad_hoc"})");
    // The engine does not trust the upload server: only a Warning, the state stays sent.
    EXPECT_TRUE(LogHas(lib, "attachment upload failed"));
    EXPECT_EQ(lib.lm_feedback_state(), 2);
    // The self-signed certificate fails the TLS handshake, so no HTTP request ever reaches the
    // server.
    EXPECT_EQ(upload.RequestCount(), 0u);

    // An error report about a captured crash.
    lib.lm_feedback_set_include_logs(0);
    backend.SetReply(FakeOrvexBackend::kFeedbacksPath, {});
    lib.lm_setting_set_bool("Privacy_ErrorReporting", 1);
    lib.lm_sentry_init("");
    const std::string id = Take(lib, lib.lm_sentry_capture_crash("SIGSEGV", "r", ""));
    // A Sentry event ID is 32 hex digits without dashes.
    ASSERT_EQ(id.size(), 32u);
    // Sends the same event ID twice. The backend gets a new record each round, 2 and then 3 with
    // the earlier plain one, while Sentry keeps a single feedback item.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      lib.lm_feedback_send_error("jane@localhost", "It crashed", "log", id.c_str());
      ASSERT_TRUE(Eventually([&] { return lib.lm_feedback_state() == 2; }));
      const auto records = backend.RequestsTo(FakeOrvexBackend::kFeedbacksPath);
      ASSERT_THAT(records, SizeIs(2 + round));
      EXPECT_THAT(records.back().body,
                  HasSubstr(R"("data":"Sentry event ID: )" + id + R"(\nlog")"));
      EXPECT_THAT(records.back().body, HasSubstr(R"("sentry_event_id":")" + id + "\""));
      EXPECT_THAT(ingest.Items("feedback"), SizeIs(1));
      // Without this reset the next round's wait for state 2 would be met at once by this round's
      // result.
      lib.lm_feedback_reset();
      EXPECT_EQ(lib.lm_feedback_state(), 0);
    }
  });
}

TEST(NativeFeedback, WithoutAnEngineASendFailsIntoTheExportsOwnState) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // A folder where the settings file should be: the engine cannot be built.
    std::filesystem::remove(c.folder / "settings.json");
    // The inner folder keeps settings.json non-empty, so a plain remove could not clear it out of
    // the way.
    std::filesystem::create_directories(c.folder / "settings.json" / "x");
    g_notices = 0;
    lib.lm_feedback_set_callback(&OnFeedbackChanged);
    lib.lm_feedback_send("jane@localhost", "It flickers", "");
    EXPECT_EQ(lib.lm_feedback_state(), 3);
    const std::string message = Take(lib, lib.lm_feedback_message());
    EXPECT_NE(message, "");
    EXPECT_NE(message, "Feedback is unavailable.");  // the failure's own text, not the host's
    // The failure still announces itself once. The reset below fails in turn and brings the count
    // to 2.
    EXPECT_EQ(g_notices.load(), 1);
    EXPECT_EQ(lib.lm_feedback_email_valid("jane@localhost"), 1);  // needs no engine
    lib.lm_feedback_reset();
    // The reset cleared the fallback, then failed again for want of the engine.
    EXPECT_EQ(lib.lm_feedback_state(), 3);
    EXPECT_EQ(g_notices.load(), 2);
  });
}

}  // namespace
}  // namespace lumora::testing
