/*
 * Runs the integration against a fake ingest server, mostly through a real HTTP client, and checks
 * what arrives there. The fixture points the settings at that server, grants consent and gives the
 * client a virtual clock and a cache in a temporary folder; a test calls Start, captures, flushes
 * and reads the received items. Because the integration's state is process-wide, tests reset it
 * before and after use. Breadcrumb, crash and light-context rules are checked directly, without a
 * client.
 */
#include "engine/telemetry/sentry_integration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/client_identity.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/sentry/fake_sentry_ingest.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// An upper limit for a flush, not a pause: a test goes on as soon as the flush is done.
constexpr milliseconds kWait{10000};

// The pattern is a writable array because mkdtemp fills in the X characters in place. The result
// points into that local array, and the conversion to a path copies it before the array goes away.
std::filesystem::path NewFolder() {
  char pattern[] = "/tmp/lumora-sentry-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

// A folder that does not exist sets the error code and counts as 0, so a test may ask before the
// client has written anything.
std::size_t CachedCount(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().extension() == SentryClient::kCacheExtension) ++count;
  }
  return count;
}

// Every test starts with consent given and no client; Start is left to the test so that it can
// log, or check the idle state, beforehand.
class SentryIntegrationTest : public ::testing::Test {
 protected:
  SentryIntegrationTest() {
    SentryIntegration::ResetForTesting();
    ClientIdentity::ResetForTesting();
    settings_->Set(SentryIntegration::kDsnKey, std::string_view(ingest_.Dsn()));
    settings_->Set(SentryIntegration::kConsentKey, true);
  }
  ~SentryIntegrationTest() override {
    // Closed before the folder is removed, so that the client's sends have ended and cannot write
    // into a folder being deleted.
    handle_.reset();
    SentryIntegration::ResetForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Session tracking is off, so no session data mixes with the items, and unhandled capture stays
  // on. To start a second time, reset the handle first: plain assignment would build the new
  // client while the old one still runs.
  void Start(std::optional<std::string> os = std::nullopt) {
    handle_ =
        SentryIntegration::InitializeSentry(settings_, folder_ / "sentry", std::move(os), false,
                                            false, {http_, clock_, runtime_.GetExecutor()});
  }
  SentryClient& Client() { return *handle_->Client(); }
  // Answers what the server has received since the test began or since the last Clear, not just
  // what this flush sent. Tests with several steps therefore compare against a growing count.
  std::vector<boost::json::object> Flushed() {
    EXPECT_TRUE(Client().Flush(kWait));
    return ingest_.Items();
  }

  testing::ScopedAppLog log_;
  testing::FakeSentryIngest ingest_{"127.0.0.62"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  testing::VirtualClock clock_;
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory http_;
  std::filesystem::path folder_ = NewFolder();
  // Declared last and so destroyed first, because the services handed over in Start refer to the
  // clock and the HTTP factory above.
  std::unique_ptr<SentryIntegration::Handle> handle_;
};

// Follows one message from capture to the wire. The release, client tag and system description
// were not given at the capture; they show that options and processors took part.
TEST_F(SentryIntegrationTest, AnEventReachesTheIngestWithTheProtocolHeaders) {
  Start("Debian GNU/Linux 12");
  const SentryEventId id = SentrySdk::CaptureMessage("hello", SentryLevel::Warning);
  ASSERT_FALSE(id.IsEmpty());
  const auto events = Flushed();
  ASSERT_THAT(events, SizeIs(1));
  EXPECT_EQ(events[0].at("event_id").as_string(), id.ToString());
  EXPECT_EQ(events[0].at("level").as_string(), "warning");
  EXPECT_EQ(events[0].at("release").as_string(), "2.0.0");
  EXPECT_EQ(events[0].at("tags").at("client").as_string(), "linux");
  EXPECT_EQ(events[0].at("contexts").at("os").at("raw_description").as_string(),
            "Debian GNU/Linux 12");
  const testing::RecordedRequest request = ingest_.Envelopes().at(0).request;
  EXPECT_EQ(request.Header("Content-Type"), "application/x-sentry-envelope");
  EXPECT_EQ(request.Header("X-Sentry-Auth"),
            std::string("Sentry sentry_version=7, sentry_client=lumora-native/2.0.0, sentry_key=") +
                testing::FakeSentryIngest::kKey);
  // Sent, so nothing waits in the cache.
  EXPECT_EQ(CachedCount(folder_ / "sentry"), 0u);
  EXPECT_THAT(ingest_.Problems(), IsEmpty());
}

// The feedback names another event through its associated id, while its own id is the one the
// capture answered. The empty name must be left out rather than sent as an empty string.
TEST_F(SentryIntegrationTest, FeedbackTravelsAsAFeedbackItemAboutItsEvent) {
  Start();
  const SentryEventId about = SentrySdk::CaptureMessage("crash", SentryLevel::Fatal);
  const SentryEventId id = SentrySdk::CaptureFeedback("It went dark", "a@b.example", "", about);
  ASSERT_FALSE(id.IsEmpty());
  // Flushed would answer the ordinary events, among them the message captured above, so the
  // feedback items are fetched separately.
  EXPECT_TRUE(Client().Flush(kWait));
  const auto items = ingest_.Items("feedback");
  ASSERT_THAT(items, SizeIs(1));
  EXPECT_EQ(items[0].at("event_id").as_string(), id.ToString());
  const auto& feedback = items[0].at("contexts").at("feedback").as_object();
  EXPECT_EQ(feedback.at("message").as_string(), "It went dark");
  EXPECT_EQ(feedback.at("contact_email").as_string(), "a@b.example");
  EXPECT_FALSE(feedback.contains("name"));
  EXPECT_EQ(feedback.at("associated_event_id").as_string(), about.ToString());
  // Without a running client nothing is captured.
  handle_.reset();
  EXPECT_TRUE(SentrySdk::CaptureFeedback("x", "", "", about).IsEmpty());
}

// The client is started once and only the setting changes, which shows that consent is read per
// event. The received count goes 1, 1, 2, and a dropped capture answers the empty id.
TEST_F(SentryIntegrationTest, ConsentSwitchedOffAfterSetUpDropsTheNextEvent) {
  Start();
  struct Step {
    bool consent;
    bool sent;
  };
  const Step steps[] = {{true, true}, {false, false}, {true, true}};
  std::size_t expected = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.consent);
    settings_->Set(SentryIntegration::kConsentKey, step.consent);
    const SentryEventId id = SentrySdk::CaptureMessage("m", SentryLevel::Error);
    EXPECT_EQ(id.IsEmpty(), !step.sent);
    if (step.sent) ++expected;
    EXPECT_THAT(Flushed(), SizeIs(expected));
  }
}

TEST_F(SentryIntegrationTest, LogLinesSinceSetUpBecomeBreadcrumbsWithCredentialsReplaced) {
  core::AppLog::Info("early", "before the set-up");
  // Makes sure the early line is in the log before Start takes its mark; a line still on its way
  // could otherwise land behind the mark and turn up as a breadcrumb.
  ASSERT_TRUE(core::AppLog::Flush(std::chrono::seconds(5)));
  Start();
  core::AppLog::Warning("Hue", "pairing sent password=hunter2 to the bridge");
  core::AppLog::Info("Hue", "GET https://user:pw@bridge/api");
  SentrySdk::CaptureException(std::make_exception_ptr(std::runtime_error("token=abc failed")));
  const auto events = Flushed();
  ASSERT_THAT(events, SizeIs(1));
  // The raw body is searched as well as the parsed fields, so a credential in an unexpected place
  // would also be found.
  const std::string body = ingest_.Envelopes().at(0).request.body;
  EXPECT_THAT(body, Not(HasSubstr("hunter2")));
  EXPECT_THAT(body, Not(HasSubstr("user:pw")));
  EXPECT_THAT(body, Not(HasSubstr("before the set-up")));
  // Zeroed and passed one byte short, because gethostname need not end a truncated name with a
  // zero.
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  // Searched with its quotes, as a whole JSON string: a short host name could well occur inside
  // some other word.
  EXPECT_THAT(body, Not(HasSubstr("\"" + std::string(host) + "\"")));
  std::vector<std::string> messages;
  for (const auto& crumb : events[0].at("breadcrumbs").at("values").as_array()) {
    EXPECT_EQ(crumb.at("category").as_string(), "Hue");
    messages.emplace_back(crumb.at("message").as_string());
  }
  // The key and the rest of the line survive and only the value goes, so a breadcrumb stays useful
  // for diagnosis.
  EXPECT_THAT(messages, ElementsAre("pairing sent password=[redacted] to the bridge",
                                    "GET https://[redacted]@bridge/api"));
  EXPECT_EQ(events[0].at("exception").at("values").at(0).at("value").as_string(),
            "token=[redacted] failed");
}

// One log message and the breadcrumb expected from it; an empty category means the brackets, if
// there were any, stay in the message.
struct CrumbCase {
  const char* name;
  std::string text;
  core::LogLevel level;
  std::optional<std::string> category;
  std::string message;
  SentryLevel crumb_level;
};

TEST(SentryBreadcrumbs, TakeTheCategoryFromBracketsAndCutLongMessages) {
  // The single leading letter puts the surrogate pairs at odd offsets, so the limit of 1024 falls
  // inside one: 1 + 511 * 2 = 1023 units fit, and the next emoji would end at 1025.
  std::string emoji_text = "a";
  for (int i = 0; i < 600; ++i) emoji_text += "😀";  // 1201 UTF-16 units
  std::string emoji_cut = "a";
  for (int i = 0; i < 511; ++i) emoji_cut += "😀";  // a pair would not fit in the 1024th unit
  const CrumbCase cases[] = {
      {"category seam", "[seam] text", core::LogLevel::kError, "seam", "text", SentryLevel::Error},
      {"empty brackets", "[] text", core::LogLevel::kInfo, std::nullopt, "[] text",
       SentryLevel::Info},
      {"no brackets", "plain text", core::LogLevel::kWarning, std::nullopt, "plain text",
       SentryLevel::Warning},
      {"bracket without blank", "[x]text", core::LogLevel::kDebug, std::nullopt, "[x]text",
       SentryLevel::Debug},
      {"2000 characters", std::string(2000, 'x'), core::LogLevel::kInfo, std::nullopt,
       std::string(1024, 'x') + "…", SentryLevel::Info},
      {"1024 characters stay", std::string(1024, 'y'), core::LogLevel::kInfo, std::nullopt,
       std::string(1024, 'y'), SentryLevel::Info},
      {"cut at a whole character", emoji_text, core::LogLevel::kInfo, std::nullopt, emoji_cut + "…",
       SentryLevel::Info},
  };
  // Type and timestamp are checked for each case too, since they must not depend on how the text
  // was split or cut.
  for (const CrumbCase& c : cases) {
    SCOPED_TRACE(c.name);
    const core::WallTime at{std::chrono::seconds(1'700'000'000)};
    const SentryBreadcrumb crumb = SentryIntegration::BreadcrumbOf(
        core::LogEntry{.timestamp_utc = at, .level = c.level, .thread_id = 1, .message = c.text});
    EXPECT_EQ(crumb.category, c.category);
    EXPECT_EQ(crumb.message, c.message);
    EXPECT_EQ(crumb.level, c.crumb_level);
    EXPECT_EQ(crumb.type, "log");
    EXPECT_EQ(crumb.timestamp, at);
  }
}

struct CrashCase {
  const char* name;
  std::optional<SentryMechanism> mechanism;
  bool crash;
};

// Goes through the combinations of handled and terminal. The crashing cases come first, so the
// later ones run against a real earlier id and would show it being overwritten, which an empty id
// might hide less clearly.
TEST(SentryCrashTest, OnlyAnUnhandledTerminalExceptionIsACrash) {
  SentryIntegration::ResetForTesting();
  const CrashCase cases[] = {
      {"unhandled", SentryMechanism{"terminate", false, std::nullopt}, true},
      {"unhandled and terminal", SentryMechanism{"terminate", false, true}, true},
      {"unhandled, non-terminal", SentryMechanism{"terminate", false, false}, false},
      {"handled", SentryMechanism{"generic", true, std::nullopt}, false},
      {"handled unknown", SentryMechanism{"generic", std::nullopt, std::nullopt}, false},
      {"no mechanism", std::nullopt, false},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the event is noted, because an event that is no crash must leave exactly this id
    // behind.
    const SentryEventId before = SentryIntegration::LastCrashEventId();
    SentryEvent event;
    event.event_id = SentryEventId::New();
    event.exceptions.push_back({.type = "t", .value = "v", .mechanism = c.mechanism});
    EXPECT_EQ(SentryIntegration::IsCrash(event.exceptions[0]), c.crash);
    SentryIntegration::NoteCrash(event);
    EXPECT_EQ(SentryIntegration::LastCrashEventId(), c.crash ? event.event_id : before);
  }
  SentryIntegration::ResetForTesting();
}

// The counter gives each light its own id, so two lights of the same brand and model remain two
// entries in the manager.
std::shared_ptr<core::ILight> Light(core::LightBrand brand, std::optional<std::string> model) {
  static int next = 0;
  auto light = std::make_shared<testing::FakeLight>("sentry-light-" + std::to_string(++next));
  light->SetBrand(brand);
  light->SetModel(std::move(model));
  return light;
}

// Four lights go in, but the mock one is not counted: the expected context has two Elgato lights
// under one key and a Hue light without a model.
TEST(SentryClientContext, CountsThePresentLightsOnceTheListIsHandedOver) {
  SentryIntegration::ResetForTesting();
  ClientIdentity::ResetForTesting();
  core::LightManager lights;
  lights.Add(Light(core::LightBrand::Elgato, "M"));
  lights.Add(Light(core::LightBrand::Hue, std::nullopt));
  lights.Add(Light(core::LightBrand::Elgato, "M"));
  lights.Add(Light(core::LightBrand::Mock, "Mock"));

  // The manager is already filled here, yet without SetLights the event gets the client tag and
  // nothing about lights.
  SentryEvent before;
  SentryIntegration::AddClientContext(before);
  EXPECT_EQ(before.tags.at("client"), "linux");
  EXPECT_FALSE(before.contexts.contains("lights"));
  EXPECT_FALSE(before.tags.contains("light.brands"));

  SentryIntegration::SetLights(&lights);
  SentryEvent after;
  // A leftover entry, to show that the context is replaced and not merged.
  after.contexts["lights"]["stale"] = std::int64_t{9};
  SentryIntegration::AddClientContext(after);
  EXPECT_EQ(after.tags.at("client"), "linux");
  EXPECT_EQ(after.contexts.at("lights"), (SentryContext{{"elgato M", std::int64_t{2}},
                                                        {"hue (unknown model)", std::int64_t{1}}}));
  EXPECT_EQ(after.tags.at("light.brands"), "elgato,hue");
  // Also takes back the pointer to the local manager, which would dangle once this test returns.
  SentryIntegration::ResetForTesting();
}

// Goes through the reporter object that the light model is given, so the forwarding is covered as
// well as the tags. What the reporter calls the operation arrives as the "work" tag.
TEST_F(SentryIntegrationTest, AFailedLightOperationCarriesTheLightTags) {
  Start();
  auto light = std::make_shared<testing::FakeLight>("l1");
  light->SetBrand(core::LightBrand::Elgato);
  light->SetModel("Key Light");
  light->SetConnectivity(core::Connectivity::WiFi);
  const auto error = std::make_exception_ptr(std::runtime_error("no answer"));
  SentryIntegration::LightErrorReporter()->CaptureLightException(error, light.get(),
                                                                 "turn a light on");
  // Without a light the failure must still be reported, with the work as its only light-operation
  // tag.
  SentryIntegration::LightErrorReporter()->CaptureLightException(error, nullptr, "apply a scene");
  const auto events = Flushed();
  ASSERT_THAT(events, SizeIs(2));
  const auto& tags = events[0].at("tags").as_object();
  EXPECT_EQ(tags.at("work").as_string(), "turn a light on");
  EXPECT_EQ(tags.at("light.brand").as_string(), "elgato");
  EXPECT_EQ(tags.at("light.model").as_string(), "Key Light");
  EXPECT_EQ(tags.at("light.connectivity").as_string(), "WiFi");
  EXPECT_EQ(tags.at("light.availability").as_string(), ToString(light->Availability()));
  EXPECT_EQ(events[1].at("tags").at("work").as_string(), "apply a scene");
  EXPECT_FALSE(events[1].at("tags").as_object().contains("light.brand"));
}

// Start is not called, so there is no current client. The light capture has no answer to check;
// the server's request count shows that it sent nothing.
TEST_F(SentryIntegrationTest, WithoutARunningClientNothingIsCaptured) {
  EXPECT_TRUE(SentrySdk::CaptureMessage("m", SentryLevel::Error).IsEmpty());
  SentryIntegration::CaptureLightException(std::make_exception_ptr(std::runtime_error("x")),
                                           nullptr, "w");
  EXPECT_EQ(ingest_.Server().RequestCount(), 0u);
}

// The co_return after the throw is never reached, but it makes the function a coroutine, so the
// exception travels through the task instead of leaving the call itself.
core::Task<void> Cancelled() {
  throw core::OperationCanceled();
  co_return;
}
core::Task<void> Failing() {
  throw std::runtime_error("lost the camera");
  co_return;
}

// BlockOn returning normally in every case is part of the check: neither a failure nor a
// cancellation may escape from the guard. The expected count goes 0, 1, 2.
TEST_F(SentryIntegrationTest, GuardedWorkReportsAFailureAndOnlyTracesACancellation) {
  Start();
  testing::TraceRecorder trace;
  struct Case {
    const char* name;
    std::function<core::Task<void>()> work;
    const char* trace_end;
    bool reported;
  };
  const Case cases[] = {
      {"sampling", [] { return Cancelled(); }, ": cancelled.", false},
      {"looks page", [] { return Failing(); }, " failed: std::runtime_error: lost the camera",
       true},
      {"throws on call", []() -> core::Task<void> { throw std::logic_error("bad"); },
       " failed: std::logic_error: bad", true},
  };
  std::size_t expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::BlockOn(runtime_.GetExecutor(), Guarded::RunAsync(c.name, c.work));
    EXPECT_THAT(trace.Matching(std::string("[Guarded] ") + c.name),
                ElementsAre(std::string("[Guarded] ") + c.name + c.trace_end));
    if (c.reported) ++expected;
    const auto events = Flushed();
    ASSERT_THAT(events, SizeIs(expected));
    if (c.reported) EXPECT_EQ(events.back().at("tags").at("guarded.work").as_string(), c.name);
  }
}

// On the virtual clock the refusal comes at 0 with a wait of 10 seconds. At 9 the next message is
// held back, and at 11 sending works again.
TEST_F(SentryIntegrationTest, ATooManyRequestsAnswerStopsSendingUntilItsRetryAfter) {
  Start();
  ingest_.SetReply(testing::FakeReply{.status = 429, .headers = {{"Retry-After", "10"}}});
  SentrySdk::CaptureMessage("first", SentryLevel::Error);
  EXPECT_THAT(Flushed(), SizeIs(1));
  // The server would accept from here on, so only the client's own memory of the wait can hold the
  // next message back.
  ingest_.SetReply(std::nullopt);
  clock_.Advance(std::chrono::seconds(9));
  SentrySdk::CaptureMessage("held back", SentryLevel::Error);
  EXPECT_THAT(Flushed(), SizeIs(1));
  EXPECT_EQ(CachedCount(folder_ / "sentry"), 2u);  // both wait for the next start
  clock_.Advance(std::chrono::seconds(2));
  SentrySdk::CaptureMessage("after", SentryLevel::Error);
  const auto events = Flushed();
  // The refused message counts because the server recorded it; the second item is the one sent
  // after the wait. The message held back stays in the cache.
  ASSERT_THAT(events, SizeIs(2));
  EXPECT_EQ(events[1].at("message").at("formatted").as_string(), "after");
}

// 33 messages are refused and 30 are kept, so m0 to m2 fall out and m3 to m32 are left for the
// second start.
TEST_F(SentryIntegrationTest, WhatCouldNotBeSentGoesOutAtTheNextStartAndTheCacheKeepsThirty) {
  Start();
  ingest_.SetReply(testing::FakeReply{.status = 503});
  for (int i = 0; i < 33; ++i) {
    SentrySdk::CaptureMessage("m" + std::to_string(i), SentryLevel::Error);
    // Gives each message its own time on the virtual clock, so that "oldest" is well defined among
    // them.
    clock_.Advance(milliseconds(1));
  }
  ASSERT_TRUE(Client().Flush(kWait));
  EXPECT_EQ(CachedCount(folder_ / "sentry"), SentryClient::kMaxCached);
  handle_.reset();
  // Forgets the refused attempts, so the count below covers only what the second client sends.
  ingest_.Clear();
  ingest_.SetReply(std::nullopt);
  Start();
  const auto events = Flushed();
  ASSERT_THAT(events, SizeIs(SentryClient::kMaxCached));
  // The three oldest were dropped; the rest went out oldest first.
  EXPECT_EQ(events.front().at("message").at("formatted").as_string(), "m3");
  EXPECT_EQ(events.back().at("message").at("formatted").as_string(), "m32");
  EXPECT_EQ(CachedCount(folder_ / "sentry"), 0u);
}

}  // namespace
}  // namespace lumora::telemetry
