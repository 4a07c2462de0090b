/*
 * Makes Guard's wrappers fail on purpose and checks both what the caller gets back and the exact
 * log lines left behind. The last test adds a running error-reporting client with a local ingest,
 * to follow one failure from the export's name to the tag on the sent event.
 */
#include "engine/native/capi/guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/sentry_integration.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/sentry/fake_sentry_ingest.h"
#include "testing/virtual_clock.h"

namespace lumora::capi {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Captures the log for the length of one test, so Lines holds just that test's messages.
class GuardTest : public ::testing::Test {
 protected:
  std::vector<std::string> Lines() { return log_.Messages(); }

  testing::ScopedAppLog log_;
};

TEST_F(GuardTest, ValueReturnsTheWorkOrTheFallbackWithOneSeamLine) {
  EXPECT_EQ(Guard::Value<int>(
                "Fine", [] { return 7; }, -1),
            7);
  EXPECT_EQ(Guard::Value<int>(
                "LightGetInt", []() -> int { throw std::runtime_error("no facade"); }, -1),
            -1);
  // One line for two calls: work that succeeds logs nothing.
  EXPECT_THAT(Lines(), ElementsAre("[seam] LightGetInt failed: std::runtime_error: no facade"));
}

TEST_F(GuardTest, NintFallsBackToTheNeutralWorkAndThenToNull) {
  char neutral_text[] = "default";
  EXPECT_EQ(Guard::Nint(
                "SettingGetString", []() -> char* { throw std::logic_error("a"); },
                [&] { return neutral_text; }),
            neutral_text);
  EXPECT_EQ(Guard::Nint(
                "SettingGetString", []() -> char* { throw std::logic_error("a"); },
                []() -> char* { throw std::logic_error("b"); }),
            nullptr);
  const auto lines = Lines();
  // The first call logs one line, for its work. The second logs two, for its work and then its
  // neutral, so the neutral failure is at index 2.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[2], StartsWith("[seam] SettingGetString (neutral) failed: "));
}

TEST_F(GuardTest, RunReportsThenHandsTheErrorToItsHandler) {
  std::string seen;
  Guard::Run(
      "Search", [] { throw std::invalid_argument("bad"); },
      [&](std::exception_ptr error) { seen = Guard::Describe(error); });
  EXPECT_EQ(seen, "std::invalid_argument: bad");
  // An int is thrown to show that errors outside std::exception are caught too; the log gives just
  // the type, "int". The handler's own error is logged under a longer name and goes no further, as
  // Run is noexcept.
  Guard::Run(
      "Search", [] { throw 42; }, [](std::exception_ptr) { throw std::runtime_error("worse"); });
  EXPECT_THAT(Lines(), ElementsAre("[seam] Search failed: std::invalid_argument: bad",
                                   "[seam] Search failed: int",
                                   "[seam] Search (failure handler) failed: "
                                   "std::runtime_error: worse"));
}

TEST_F(GuardTest, AFailingExportSendsOneReportTaggedWithItsName) {
  // The integration keeps state beyond one test, so it is reset here and again at the end, once
  // the handle's block has closed.
  telemetry::SentryIntegration::ResetForTesting();
  testing::FakeSentryIngest ingest("127.0.0.64");
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  settings->Set(telemetry::SentryIntegration::kDsnKey, std::string_view(ingest.Dsn()));
  settings->Set(telemetry::SentryIntegration::kConsentKey, true);
  testing::VirtualClock clock;
  core::Runtime runtime(2, 1);
  http::CurlHttpClientFactory http;
  {
    auto handle = telemetry::SentryIntegration::InitializeSentry(
        settings, std::nullopt, std::nullopt, false, true, {http, clock, runtime.GetExecutor()});
    EXPECT_EQ(Guard::Value<int>(
                  "LightGetInt", []() -> int { throw std::runtime_error("no facade"); }, -1),
              -1);
    // Succeeds, so the single event expected below can only come from the failing call.
    Guard::Run("Fine", [] {});
    // Sending happens in the background; the flush waits up to ten seconds for the event to reach
    // the ingest before its items are read.
    ASSERT_TRUE(handle->Client()->Flush(std::chrono::seconds(10)));
    const auto events = ingest.Items();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("tags").at("seam.export").as_string(), "LightGetInt");
    EXPECT_EQ(events[0].at("exception").at("values").at(0).at("value").as_string(), "no facade");
  }
  telemetry::SentryIntegration::ResetForTesting();
}

}  // namespace
}  // namespace lumora::capi
