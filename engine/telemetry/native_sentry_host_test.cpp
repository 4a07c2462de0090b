/*
 * Drives the host with the real client and HTTP stack against a fake ingest server, with the
 * settings in memory and the files in a fresh temporary folder. Changing the consent setting has
 * no effect until the test calls Init or ConsentChanged, as the app would. The client and its
 * crash state are shared by the process, so the fixture resets them around each test. What was
 * sent is read from the ingest, what was kept from the folder.
 */
#include "engine/telemetry/native_sentry_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/base/fd/durable_file.h"
#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/client_identity.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/sentry/fake_sentry_ingest.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using std::chrono::milliseconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// mkdtemp writes the chosen name into the array and returns a pointer to it. The returned path
// copies the text before the array ends.
std::filesystem::path NewFolder() {
  char pattern[] = "/tmp/lumora-sentry-host-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

// A missing folder and an empty one both give false, so a test need not care whether clearing the
// cache also removes its folder.
bool HasFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::exists(folder, ec) && !std::filesystem::is_empty(folder, ec);
}

class NativeSentryHostTest : public ::testing::Test {
 protected:
  NativeSentryHostTest() {
    SentryIntegration::ResetForTesting();
    ClientIdentity::ResetForTesting();
    settings_->Set(SentryIntegration::kDsnKey, std::string_view(ingest_.Dsn()));
  }
  ~NativeSentryHostTest() override {
    // The host goes first: its client closes while the ingest and the runtime still exist, and
    // before its folder is removed.
    host_.reset();
    SentryIntegration::ResetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void SetConsent(bool on) { settings_->Set(SentryIntegration::kConsentKey, on); }

  testing::ScopedAppLog log_;
  testing::FakeSentryIngest ingest_{"127.0.0.63"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  testing::VirtualClock clock_;
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory http_;
  std::filesystem::path folder_ = NewFolder();
  // Declared last because it refers to the members above. The initializer and the hook keep their
  // defaults, so the tests run the integration's own set-up.
  std::unique_ptr<NativeSentryHost> host_ =
      std::make_unique<NativeSentryHost>(NativeSentryHost::Services{
          .settings = settings_,
          .settings_path = folder_ / "settings.json",
          .http = http_,
          .clock = clock_,
          .executor = runtime_.GetExecutor(),
      });
};

TEST_F(NativeSentryHostTest, FollowsConsentOnlyAfterInit) {
  testing::TraceRecorder trace;
  struct Step {
    const char* name;
    std::function<void()> act;
    bool enabled;
  };
  // The steps build on each other: each starts from the state the one before left, so their order
  // matters.
  const Step steps[] = {
      {"consent change before init",
       [&] {
         SetConsent(true);
         host_->ConsentChanged();
       },
       false},
      {"init with consent off",
       [&] {
         SetConsent(false);
         host_->Init("");
       },
       false},
      {"consent on",
       [&] {
         SetConsent(true);
         host_->ConsentChanged();
       },
       true},
      {"a second init keeps it running", [&] { host_->Init("Debian 12"); }, true},
      {"consent off",
       [&] {
         SetConsent(false);
         host_->ConsentChanged();
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(host_->IsEnabled(), step.enabled);
    // The host's own view and the process-wide client must agree after each step.
    EXPECT_EQ(SentrySdk::IsEnabled(), step.enabled);
  }
  // Exactly two lines: had the second Init started another client, there would be a further one
  // naming Debian 12.
  EXPECT_THAT(trace.Matching("[sentry/native]"),
              ElementsAre("[sentry/native] enabled (os=sdk-detected)",
                          "[sentry/native] disabled (error-reporting consent withdrawn)"));
}

TEST_F(NativeSentryHostTest, ACapturedCrashIsAFatalEventGroupedByItsTitle) {
  EXPECT_EQ(host_->CaptureCrash("EXC_CRASH", "SIGABRT", "frames"), "");  // not started
  SetConsent(true);
  host_->Init("Debian GNU/Linux 12");
  struct Case {
    const char* title;
    const char* detail;
    bool has_details;
  };
  // The second detail is two spaces, which counts as blank and so must leave no extra behind.
  const Case cases[] = {{"SIGSEGV", "0x0 in main", true}, {"SIGABRT", "  ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Cleared so that each round finds just its own event.
    ingest_.Clear();
    const std::string id = host_->CaptureCrash(c.title, "reason", c.detail);
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{32}"));
    // The capture waited for the send.
    const auto events = ingest_.Items();
    ASSERT_THAT(events, SizeIs(1));
    const auto& e = events[0];
    EXPECT_EQ(e.at("event_id").as_string(), id);
    EXPECT_EQ(e.at("level").as_string(), "fatal");
    EXPECT_EQ(e.at("message").at("formatted").as_string(), std::string(c.title) + ": reason");
    EXPECT_EQ(e.at("fingerprint"), boost::json::array({c.title}));
    EXPECT_EQ(e.at("tags").at("crash.origin").as_string(), "front-end");
    EXPECT_EQ(e.at("tags").at("client").as_string(), "linux");
    EXPECT_EQ(e.at("contexts").at("os").at("raw_description").as_string(), "Debian GNU/Linux 12");
    const auto* extra = e.if_contains("extra");
    // The event may lack the extra object altogether or only this key; both count as no details.
    EXPECT_EQ(extra != nullptr && extra->as_object().contains("crash.details"), c.has_details);
  }
  // A crash the app reported is not the engine's own.
  EXPECT_FALSE(std::filesystem::exists(host_->ReportedCrashesPath()));
}

TEST_F(NativeSentryHostTest, WithdrawingConsentDeletesWhatWaitsInTheCache) {
  // The 503 keeps the event from being delivered, so it stays in the cache for the consent change
  // to delete.
  ingest_.SetReply(testing::FakeReply{.status = 503});
  SetConsent(true);
  host_->Init("");
  // The id comes from the capture and not from the server's answer, so it is returned although the
  // send failed.
  EXPECT_THAT(host_->CaptureCrash("t", "r", ""), ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_TRUE(HasFiles(host_->CacheFolder()));
  SetConsent(false);
  host_->ConsentChanged();
  EXPECT_FALSE(HasFiles(host_->CacheFolder()));
  // Switched on again, nothing old goes out.
  ingest_.SetReply(std::nullopt);
  ingest_.Clear();
  SetConsent(true);
  host_->ConsentChanged();
  // Flushed before the check, so that an empty ingest cannot merely mean that a send was still
  // under way.
  EXPECT_TRUE(SentrySdk::Flush(std::chrono::seconds(5)));
  EXPECT_THAT(ingest_.Envelopes(), IsEmpty());
}

TEST_F(NativeSentryHostTest, AnUnhandledCrashThatWasTheLastEventIsListed) {
  SetConsent(true);
  host_->Init("");
  // The crash list of an earlier run, with an entry about to be too old.
  const std::int64_t now =
      std::chrono::floor<std::chrono::seconds>(clock_.WallNow().time_since_epoch()).count();
  // Process 11 is one minute old and is kept; process 12 is 7 * 24 * 3600 = 604800 seconds old and
  // is dropped when the list is next rewritten.
  base::ReplaceFileDurably(
      host_->ReportedCrashesPath(),
      "11 " + std::to_string(now - 60) + "\n12 " + std::to_string(now - 7 * 24 * 3600) + "\n");
  const auto handled = std::make_exception_ptr(std::runtime_error("handled"));
  const auto pid = static_cast<std::int32_t>(::getpid());

  SentrySdk::CaptureException(handled);
  host_->NoteUnhandledException();  // no crash seen yet
  EXPECT_FALSE(host_->CrashWasReported(pid, now, now));

  SentryEvent crash = EventFromException(handled, {"terminate", false, std::nullopt});
  SentrySdk::CaptureEvent(crash);
  // This makes a handled exception the last event, so its id no longer matches the crash's.
  SentrySdk::CaptureException(handled);
  host_->NoteUnhandledException();  // the crash is no longer the last event
  EXPECT_FALSE(host_->CrashWasReported(pid, now, now));

  // Now the crash is the last event and both ids match, so the process is listed.
  SentrySdk::CaptureEvent(EventFromException(handled, {"terminate", false, std::nullopt}));
  host_->NoteUnhandledException();
  EXPECT_TRUE(host_->CrashWasReported(pid, now, now));
  EXPECT_TRUE(host_->CrashWasReported(11, now - 60, now - 60));
  std::ifstream in(host_->ReportedCrashesPath());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The whole file is compared: 12 is gone, 11 is kept and this process stands there once, which
  // also shows that the two earlier calls added nothing.
  EXPECT_EQ(text, "11 " + std::to_string(now - 60) + "\n" + std::to_string(pid) + " " +
                      std::to_string(now) + "\n");
}

TEST_F(NativeSentryHostTest, AFailedSetUpLeavesReportingOffWithOneErrorLine) {
  // Set-up throws on this text. The guard in Init turns that into the error line checked below,
  // and the test's own call returns normally.
  settings_->Set(SentryIntegration::kDsnKey, std::string_view("not a dsn"));
  SetConsent(true);
  host_->Init("");
  EXPECT_FALSE(host_->IsEnabled());
  // The log is flushed first so that the error line has arrived before the messages are read.
  ASSERT_TRUE(core::AppLog::Flush(std::chrono::seconds(5)));
  EXPECT_THAT(log_.Messages(),
              Contains(HasSubstr("[sentry/native] Init failed; crash reporting is off for this "
                                 "launch: std::invalid_argument")));
  // A missing list file means not reported, and is no failure.
  EXPECT_FALSE(host_->CrashWasReported(1, 0, 0));  // no list yet
}

}  // namespace
}  // namespace lumora::telemetry
