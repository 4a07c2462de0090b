/*
 * Runs the host against a fake backend on a loopback address, with real HTTP but a virtual clock,
 * so hours pass by Advance and not by waiting. Requests arrive from other threads, which is why
 * the tests wait for a count before they read any body. Check-ins and events go to different paths
 * of the backend, and the tests tell them apart by that. The fixture disposes the host before its
 * members go.
 */
#include "engine/telemetry/native_orvex_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/client_identity.h"
#include "testing/eventually.h"
#include "testing/in_memory_settings.h"
#include "testing/orvex/fake_orvex_backend.h"
#include "testing/scoped_app_log.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::telemetry {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// Real time, not clock_ time: the longest a test waits for requests to arrive.
constexpr auto kWait = std::chrono::seconds(10);
// Has to stay in step with the text Checkin writes, or the tests that count this line fail.
constexpr char kNotConfigured[] =
    "[Orvex/native] Check-in skipped: lm_orvex_configure() has not been called.";

class NativeOrvexHostTest : public ::testing::Test {
 protected:
  // The client identity is shared by the whole process, so it is reset at both ends to keep one
  // test's platform and language out of the next. The server setting is in place before any test
  // calls Configure.
  NativeOrvexHostTest() {
    ClientIdentity::ResetForTesting();
    settings_->Set(OrvexService::kServerKey, std::string_view(backend_.BaseUrl()));
  }
  ~NativeOrvexHostTest() override {
    // Joins the host's tasks while the runtime, the HTTP factory and the backend they use still
    // exist.
    core::BlockOn(runtime_.GetExecutor(), host_.DisposeAsync());
    ClientIdentity::ResetForTesting();
  }

  void Configure() { host_.Configure(3, "de", "Debian 12", "ThinkPad", "21HM", "X64"); }

  testing::FakeOrvexBackend backend_{"127.0.0.42"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  testing::VirtualClock clock_;
  core::Runtime runtime_{2, 1};
  http::CurlHttpClientFactory http_;
  std::shared_ptr<const core::LightList> lights_ = std::make_shared<core::LightList>();
  // Declared last because it refers to the members above; it is therefore also destroyed first.
  NativeOrvexHost host_{
      {settings_, http_, clock_, runtime_.GetExecutor(), [this] { return lights_; }}};
};

TEST_F(NativeOrvexHostTest, ALateConfigureIsFollowedByACheckinAtTheNextTick) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  testing::TraceRecorder trace;
  host_.Checkin(false);
  EXPECT_THAT(trace.Matching(kNotConfigured), SizeIs(1));
  EXPECT_EQ(host_.ConfiguredService(), nullptr);
  Configure();
  // Configure alone sends nothing. The first check-in comes from the timer that the skipped call
  // above started.
  EXPECT_EQ(backend_.Requests().size(), 0u);
  // The hour also holds the inventory's first run; only check-ins are counted here.
  const auto checkins = [&] {
    return backend_.RequestsTo(testing::FakeOrvexBackend::kSessionPath).size();
  };
  clock_.Advance(NativeOrvexHost::kCheckinInterval);
  // The first check-in is awaited before the clock moves on, so the second one can only belong to
  // the next tick.
  ASSERT_TRUE(testing::Eventually([&] { return checkins() == 1; }));
  // And again an hour later.
  clock_.Advance(NativeOrvexHost::kCheckinInterval);
  ASSERT_TRUE(testing::Eventually([&] { return checkins() == 2; }));
}

TEST_F(NativeOrvexHostTest, OneTimerHoweverOftenCheckinIsCalled) {
  // The check-in timer and the inventory reporter's, started by the first call.
  EXPECT_EQ(clock_.PendingTimers(), 0u);
  // Rounds 0, 2 and 4 are forced, 1 and 3 are not. All five are skipped for want of a client, yet
  // each passes the point where the timers start.
  for (int i = 0; i < 5; ++i) host_.Checkin(i % 2 == 0);
  EXPECT_EQ(clock_.PendingTimers(), 2u);
  Configure();
  host_.Checkin(false);
  EXPECT_EQ(clock_.PendingTimers(), 2u);
}

TEST_F(NativeOrvexHostTest, TheInventoryArrivesTwoMinutesAfterTheFirstCheckin) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  Configure();
  host_.Checkin(false);
  // Waiting here fixes the order of the stream: the check-in at 0:00, the screen view at 1:59 and
  // the inventory at 2:00.
  ASSERT_TRUE(backend_.WaitForRequests(1, kWait));
  // A second short of two minutes nothing is due; a screen view marks the point in the stream.
  clock_.Advance(LightInventoryReporter::kFirstReport - std::chrono::seconds(1));
  host_.SendScreenView("settings");
  ASSERT_TRUE(backend_.WaitForRequests(2, kWait));
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(backend_.WaitForRequests(3, kWait));
  const auto events = backend_.RequestsTo(testing::FakeOrvexBackend::kEventsPath);
  // Two of the three requests are events; the check-in went to the session path.
  ASSERT_THAT(events, SizeIs(2));
  EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"screen.viewed\""));
  EXPECT_THAT(events[1].body, HasSubstr("\"type\":\"lights.inventory\""));
  EXPECT_THAT(events[1].body, HasSubstr("\"data\":{\"lights\":[]}"));
}

TEST_F(NativeOrvexHostTest, EachInventoryRunFlushesTheSightingsAndConsentChangesReachThem) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  // The collector asks the host for the client through a callback, so it can be made and attached
  // before Configure.
  auto sightings = std::make_shared<LightSightings>(
      settings_, [this] { return std::shared_ptr<IOrvexService>(host_.ConfiguredService()); });
  host_.SetSightings(sightings);
  Configure();
  sightings->Report(core::LightBrand::Wled, core::SightingKind::Unsupported, "Before",
                    core::SightingStage::Discovery, nullptr, nullptr);
  // The announced change closes the window the first sighting was collected in.
  host_.ConsentChanged();
  sightings->Report(core::LightBrand::Wled, core::SightingKind::Unsupported, "After",
                    core::SightingStage::Discovery, nullptr, nullptr);
  host_.Checkin(false);
  ASSERT_TRUE(backend_.WaitForRequests(1, kWait));
  clock_.Advance(LightInventoryReporter::kFirstReport);
  // One check-in plus the two events of the first inventory run: the inventory itself, then the
  // sightings it flushes.
  ASSERT_TRUE(backend_.WaitForRequests(3, kWait));
  const auto events = backend_.RequestsTo(testing::FakeOrvexBackend::kEventsPath);
  ASSERT_THAT(events, SizeIs(2));
  EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"lights.inventory\""));
  EXPECT_THAT(events[1].body, HasSubstr("\"type\":\"lights.sightings\""));
  EXPECT_THAT(events[1].body, HasSubstr("\"model\":\"After\""));
  EXPECT_THAT(events[1].body, ::testing::Not(HasSubstr("Before")));
}

TEST_F(NativeOrvexHostTest, ConsentDecidesUnlessForced) {
  Configure();
  testing::TraceRecorder trace;
  host_.Checkin(false);
  EXPECT_THAT(trace.Matching("[Orvex/native] Check-in skipped: analytics consent is off."),
              SizeIs(1));
  // Force overrides the consent test but not what is reported: the body still says false and the
  // consent header is 0. Exactly one request shows that the unforced call above sent nothing.
  host_.Checkin(true);
  ASSERT_TRUE(backend_.WaitForRequests(1, kWait));
  const auto requests = backend_.RequestsTo(testing::FakeOrvexBackend::kSessionPath);
  ASSERT_THAT(requests, SizeIs(1));
  EXPECT_THAT(requests[0].body, HasSubstr("\"allow_usage_reporting\":false"));
  EXPECT_EQ(requests[0].Header("Qf-Consent"), "0");
}

TEST_F(NativeOrvexHostTest, TheDeferredClientAnswersNoneUntilConfigured) {
  settings_->Set(OrvexService::kAnalyticsKey, true);
  // The same object is used before and after Configure, which shows that it looks the client up
  // for each event.
  DeferredOrvexService deferred(host_);
  EXPECT_EQ(core::BlockOn(runtime_.GetExecutor(), deferred.SendAppEvent(VirtualLightOnEventData{})),
            std::nullopt);
  host_.SendScreenView("settings");
  // Counts connections and not requests, so even an opened connection without a request would fail
  // here.
  EXPECT_EQ(backend_.Server().ConnectionsAccepted(), 0u);
  Configure();
  const MaybeResponse response =
      core::BlockOn(runtime_.GetExecutor(), deferred.SendAppEvent(VirtualLightOnEventData{}));
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->IsSuccess());
}

TEST_F(NativeOrvexHostTest, AMalformedServerKeepsNoClientAndIsLogged) {
  testing::ScopedAppLog log;
  settings_->Set(OrvexService::kServerKey, "::not a uri::");
  Configure();
  EXPECT_EQ(host_.ConfiguredService(), nullptr);
  testing::TraceRecorder trace;
  // Forced, so consent cannot be the reason for the skip. The device payload was stored before the
  // client failed, which leaves the missing client as the cause.
  host_.Checkin(true);
  EXPECT_THAT(trace.Matching(kNotConfigured), SizeIs(1));
  EXPECT_THAT(
      log.Messages(),
      ::testing::Contains(HasSubstr("Configure failed; telemetry disabled for this launch: ")));
}

}  // namespace
}  // namespace lumora::telemetry
