// Error reports: completing an event (client and light context, 100 log lines as breadcrumbs,
// the credential scrub) and writing its envelope, per event; and a capture to its arrival at the
// fake ingest on loopback.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/log/app_log.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "engine/telemetry/sentry_integration.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/sentry/fake_sentry_ingest.h"

namespace {

using lumora::telemetry::SentryEvent;
using lumora::telemetry::SentryIntegration;
using lumora::telemetry::SentryLevel;
using lumora::telemetry::SentryScope;

// Members are destroyed in reverse order, so the handle, declared last, goes before the HTTP
// factory, the runtime and the ingest it works with. The destructor body ends it earlier still.
struct Fixture {
  lumora::testing::ScopedAppLog log;
  lumora::testing::FakeSentryIngest ingest{"127.0.0.67"};
  std::shared_ptr<lumora::testing::InMemorySettingsService> settings =
      std::make_shared<lumora::testing::InMemorySettingsService>();
  lumora::core::Runtime runtime{2, 1};
  lumora::http::CurlHttpClientFactory http;
  lumora::core::LightManager lights;
  std::unique_ptr<SentryIntegration::Handle> handle;

  Fixture() {
    // Both settings are stored before InitializeSentry gets the service, and the DSN comes from
    // the fake ingest, so events go to loopback.
    settings->Set(SentryIntegration::kDsnKey, std::string_view(ingest.Dsn()));
    settings->Set(SentryIntegration::kConsentKey, true);
    handle = SentryIntegration::InitializeSentry(
        settings, std::nullopt, std::string("Debian GNU/Linux 12"), false, true,
        {http, lumora::core::SystemClock::Instance(), runtime.GetExecutor()});
    // The count is tied to BM_BeforeSendAndEnvelope, which demands exactly 100 breadcrumbs per
    // event. Change both together.
    for (int i = 0; i < 100; ++i) {
      lumora::core::AppLog::Info("Elgato",
                                 "refresh of light " + std::to_string(i) +
                                     " at http://127.0.0.1:9123/elgato/lights took 12 ms");
    }
    // Gives the lines up to 5 s to get through the log before a benchmark captures its first
    // event.
    lumora::core::AppLog::Flush(std::chrono::seconds(5));
    const lumora::core::LightBrand brands[] = {lumora::core::LightBrand::Elgato,
                                               lumora::core::LightBrand::Hue,
                                               lumora::core::LightBrand::Litra};
    // Brand repeats every 3 lights and model every 7, so there are 21 pairs: light 21 has the
    // brand and model of light 0 again.
    for (int i = 0; i < 50; ++i) {
      auto light = std::make_shared<lumora::testing::FakeLight>("bench-" + std::to_string(i));
      light->SetBrand(brands[i % 3]);
      light->SetModel("Model " + std::to_string(i % 7));
      lights.Add(light);
    }
    // Registers the address of a member, so the registration must not outlive this fixture. The
    // destructor body clears up while the list still exists, since members are destroyed only
    // after it.
    SentryIntegration::SetLights(&lights);
  }
  ~Fixture() {
    // The handle ends first, then the static state is reset, so the next benchmark's Fixture can
    // initialise again in the same process.
    handle.reset();
    SentryIntegration::ResetForTesting();
  }
};

// The event is built inside the loop, so turning the exception into an event is part of the time.
// Prepare fills that same event in place, which is why its breadcrumbs can be counted afterwards.
void BM_BeforeSendAndEnvelope(benchmark::State& state) {
  Fixture f;
  const auto error = std::make_exception_ptr(std::runtime_error("the light did not answer"));
  std::size_t bytes = 0;
  for (auto _ : state) {
    SentryEvent event = lumora::telemetry::EventFromException(error, {"generic", true, {}});
    auto envelope = f.handle->Client()->Prepare(
        event, [](SentryScope& scope) { scope.SetTag("seam.export", "LightSetInt"); });
    if (!envelope || event.breadcrumbs.size() != 100) {
      state.SkipWithError("the event was dropped or lost breadcrumbs");
      break;
    }
    // Overwritten on each pass, so the counter shows the size of the last envelope.
    bytes = envelope->size();
    benchmark::DoNotOptimize(envelope);
  }
  state.counters["envelope_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BeforeSendAndEnvelope)->Unit(benchmark::kMicrosecond);

void BM_CaptureToArrival(benchmark::State& state) {
  Fixture f;
  // The first connection is made before timing.
  f.handle->Client()->CaptureMessage("warm-up", SentryLevel::Error);
  if (!f.ingest.WaitForEnvelopes(1, std::chrono::seconds(5))) {
    state.SkipWithError("the warm-up did not arrive");
    return;
  }
  std::vector<double> us;
  // WaitForEnvelopes takes a running total, not a number of new arrivals. The warm-up is envelope
  // 1, so the first timed pass waits for 2.
  std::size_t arrived = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.handle->Client()->CaptureMessage("bench", SentryLevel::Error);
    if (!f.ingest.WaitForEnvelopes(++arrived, std::chrono::seconds(5))) {
      state.SkipWithError("an event did not arrive");
      break;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    us.push_back(std::chrono::duration<double, std::micro>(took).count());
    // Manual time is given in seconds, while the samples for the median are in microseconds.
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  if (!us.empty()) {
    std::sort(us.begin(), us.end());
    // With 200 samples this is index 100, the upper of the two middle values.
    state.counters["median_us"] = us[us.size() / 2];
  }
}
BENCHMARK(BM_CaptureToArrival)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
