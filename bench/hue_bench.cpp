// Hue: 120 brightness writes a second for 5 s to each of 3 lights of one bridge whose PUTs take
// 20 ms (PUTs sent, their spacing, how late the last value lands), and 10,000 update events for
// 50 lights through the stream parser, the records and ApplyReport.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_bridge_probe.h"
#include "engine/lights/hue/hue_certificate_validator.h"
#include "engine/lights/hue/hue_light.h"
#include "engine/lights/hue/hue_light_writer.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/hue/fake_hue_bridge.h"

namespace {

using namespace std::chrono_literals;
using namespace lumora;
using Clock = std::chrono::steady_clock;

// Times Hue traffic in both directions. Writes and pairing requests go over TLS to a fake bridge
// that the bench itself starts, while update events are parsed from strings prepared in memory. In
// the write bench several writers share one client and one limiter, and the bridge's record is
// read only after the writers have gone idle. In the event bench a parser turns lines into events,
// and each element goes to the light found under its resource id. The pairing bench and its plain
// libcurl counterpart use fakes on separate addresses, so their times can be set side by side.
constexpr char kBridge[] = "001788fffe123456";

void BM_HueWritesOfOneBridge(benchmark::State& state) {
  core::Runtime runtime{2};
  http::CurlHttpClientFactory factory;
  const auto certificate = testing::TestCertificateAuthority::SelfSigned({kBridge});
  testing::FakeHueBridge bridge("127.0.0.64", certificate);
  bridge.SetPutDelay(20ms);
  // The pin is computed from the same certificate that the fake was built with, so client and
  // bridge agree on it.
  const std::string pin = hue::HueCertificateValidator::Thumbprint(
      *hue::HueCertificateValidator::ParsePem(certificate.certificate_pem));
  auto client = std::make_shared<hue::HueBridgeClient>(
      factory, core::SystemClock::Instance(), bridge.Address(), "test-app-key", kBridge, pin);
  // One limiter goes to all three writers, so their PUTs are paced together as those of one
  // bridge. A limiter for each writer would measure three unrelated lights.
  auto limiter = std::make_shared<hue::HueRateLimiter>(core::SystemClock::Instance());
  std::vector<std::shared_ptr<hue::HueLightWriter>> writers;
  for (int i = 0; i < 3; ++i) {
    writers.push_back(hue::HueLightWriter::Create(client, fmt::format("l{}", i), limiter,
                                                  core::SystemClock::Instance(),
                                                  runtime.GetExecutor()));
  }
  double puts = 0;
  double min_gap_ms = 0;
  double mean_gap_ms = 0;
  double last_latency_ms = 0;
  for (auto _ : state) {
    // Empties the bridge's record so that Puts() below returns only the requests of this pass.
    bridge.Server().ClearRequests();
    const auto start = Clock::now();
    const int writes = 120 * 5;
    for (int n = 0; n < writes; ++n) {
      // The deadline counts from start and not from the previous wake-up, so one late wake-up does
      // not shift the rounds after it.
      std::this_thread::sleep_until(start + n * (1000ms / 120));
      // The value runs from 1 to 99 and then starts again at 1, so it is never 0 and two rounds in
      // a row never ask for the same brightness.
      for (auto& w : writers) w->RequestBrightness(1 + (n % 99));
    }
    const auto last_request = Clock::now();
    // Requests can still be pending when the loop ends. Reading the record before the writers are
    // idle could miss the last value, whose arrival is measured below.
    for (auto& w : writers) core::BlockOn(runtime.GetExecutor(), w->WaitForIdleAsync());
    const auto requests = bridge.Puts();
    puts = static_cast<double>(requests.size());
    std::vector<double> gaps;
    // Starts at the second request, as a gap needs two. PUTs received at 0, 100 and 230 ms give
    // gaps of 100 and 130 ms, so a minimum of 100 and a mean of 115.
    for (std::size_t i = 1; i < requests.size(); ++i) {
      gaps.push_back(
          std::chrono::duration<double, std::milli>(requests[i].received - requests[i - 1].received)
              .count());
    }
    // With fewer than two PUTs there is no gap: min_element would return end() and the mean would
    // divide by zero, so both report 0.
    min_gap_ms = gaps.empty() ? 0 : *std::min_element(gaps.begin(), gaps.end());
    mean_gap_ms = gaps.empty() ? 0 : [&] {
      double sum = 0;
      for (double g : gaps) sum += g;
      return sum / static_cast<double>(gaps.size());
    }();
    last_latency_ms =
        std::chrono::duration<double, std::milli>(requests.back().received - last_request).count();
  }
  // The writers hold the client and run on the runtime's executor, so they are closed first, while
  // both are still usable.
  for (auto& w : writers) core::BlockOn(runtime.GetExecutor(), w->DisposeAsync());
  client->Dispose();
  state.counters["puts"] = puts;
  state.counters["puts_per_s"] = puts / 5;
  state.counters["min_gap_ms"] = min_gap_ms;
  state.counters["mean_gap_ms"] = mean_gap_ms;
  state.counters["last_value_latency_ms"] = last_latency_ms;
}
// The pass is long in itself, so it runs once. Real time is used because the thread mostly sleeps
// or waits, which CPU time would not show.
BENCHMARK(BM_HueWritesOfOneBridge)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Holds nothing back: the writer of the event bench.
class NullClient final : public hue::IHueBridgeClient {
 public:
  core::Task<std::vector<hue::HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    co_return std::vector<hue::HueLightResource>{};
  }
  core::Task<std::vector<hue::HueDeviceResource>> GetDevicesAsync(
      core::CancellationToken) override {
    co_return std::vector<hue::HueDeviceResource>{};
  }
  core::Task<std::vector<hue::HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return std::vector<hue::HueZigbeeConnectivity>{};
  }
  core::Task<hue::HueWriteResult> PutLightAsync(std::string, hue::HueLightUpdate,
                                                core::CancellationToken) override {
    co_return hue::HueWriteResult::Sent;
  }
  // Finishes at once and never calls the callback: the bench feeds the event lines to the parser
  // itself.
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken) override { co_return; }
  void Dispose() override {}
};

// The value is the peak of the whole process, in KiB on Linux, and it never falls. A difference of
// two readings therefore shows only growth beyond the earlier peak, not memory that was freed and
// used again.
long MaxRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_HueUpdateEvents(benchmark::State& state) {
  core::Runtime runtime{1};
  auto client = std::make_shared<NullClient>();
  auto limiter = std::make_shared<hue::HueRateLimiter>(core::SystemClock::Instance());
  std::vector<std::shared_ptr<hue::HueLight>> lights;
  std::map<std::string, std::shared_ptr<hue::HueLight>> by_resource;
  // The ids r0 to r49 match the n % 50 in the event lines below, so the lookup in by_resource
  // finds a light for each event.
  for (int i = 0; i < 50; ++i) {
    hue::HueLightSpec spec{.Id = fmt::format("hue-{}", i),
                           .ResourceId = fmt::format("r{}", i),
                           .Name = "Light",
                           .Dimmable = true,
                           .MirekRange = hue::MirekRange{153, 500},
                           .Gamut = hue::HueGamut::C};
    auto writer = hue::HueLightWriter::Create(client, spec.ResourceId, limiter,
                                              core::SystemClock::Instance(), runtime.GetExecutor());
    auto light = hue::HueLight::Create(spec, writer, nullptr, core::SystemClock::Instance());
    by_resource[spec.ResourceId] = light;
    lights.push_back(light);
  }
  std::vector<std::string> lines;
  // An event takes three lines: its id, its data and the empty line that ends it in a server-sent
  // event stream. For n = 57 the data names r7 with on false, brightness 57 and x 0.37. The lines
  // are built ahead of the loop so that formatting them is not timed.
  for (int n = 0; n < 10'000; ++n) {
    lines.push_back("id: 1:" + std::to_string(n));
    lines.push_back(fmt::format(
        R"(data: [{{"type":"update","data":[{{"id":"r{}","type":"light","on":{{"on":{}}},)"
        R"("dimming":{{"brightness":{}}},"color":{{"xy":{{"x":0.3{},"y":0.3}}}}}}]}}])",
        n % 50, n % 2 == 0 ? "true" : "false", n % 100, n % 10));
    lines.push_back("");
  }
  // Read after the lights and lines exist, so that building them does not count as growth.
  const long rss_before = MaxRssKiB();
  for (auto _ : state) {
    // A new parser for each pass, so nothing left over from the previous pass can affect this one.
    hue::HueEventStreamParser parser;
    for (const std::string& line : lines) {
      // A line that completes no event yields an empty result, and the loop moves on to the next
      // line.
      if (auto events = parser.Feed(line)) {
        for (const hue::HueEvent& event : *events) {
          for (const auto& element : event.Data) {
            const hue::HueLightResource report = hue::HueJsonContext::ReadLight(element);
            const auto& light = by_resource.at(*report.Id);
            light->ApplyReport(light->CaptureReadback(), report);
          }
        }
      }
    }
  }
  // The counter multiplies 10,000 by the number of passes and divides by the measured time: passes
  // of 50 ms would give 200,000 events a second.
  state.counters["events_per_s"] =
      benchmark::Counter(10'000, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["maxrss_growth_KiB"] = static_cast<double>(MaxRssKiB() - rss_before);
  for (auto& l : lights) core::BlockOn(runtime.GetExecutor(), l->Writer()->DisposeAsync());
}
BENCHMARK(BM_HueUpdateEvents)->Unit(benchmark::kMillisecond);

// Identification and one registration against the fake over TLS, each call on clients of its
// own as pairing makes them, beside the same two requests made with libcurl on one handle.
void BM_HueIdentifyAndRegister(benchmark::State& state) {
  core::Runtime runtime{2};
  http::CurlHttpClientFactory factory;
  const auto certificate = testing::TestCertificateAuthority::SelfSigned({kBridge});
  testing::FakeHueBridge bridge("127.0.0.77", certificate);
  bridge.SetConfig({.bridge_id = kBridge});
  // Pressed once ahead of the loop, for the registrations of all 100 passes.
  bridge.PressButton();
  hue::HueBridgeProbe probe(factory, core::SystemClock::Instance());
  for (auto _ : state) {
    // The identity found here is an argument of the registration, so the two calls cannot be
    // swapped or run side by side.
    const auto identity =
        core::BlockOn(runtime.GetExecutor(), probe.IdentifyAsync(bridge.Address(), {}));
    const auto granted = core::BlockOn(
        runtime.GetExecutor(), probe.RegisterAsync(bridge.Address(), identity, "lumora#bench", {}));
    if (!granted) state.SkipWithError("no key granted");
  }
}
BENCHMARK(BM_HueIdentifyAndRegister)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Returning the full size tells libcurl that the data was taken. A smaller count would abort the
// transfer, and with no callback the body would be printed to stdout.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_CurlConfigAndRegister(benchmark::State& state) {
  const auto certificate = testing::TestCertificateAuthority::SelfSigned({kBridge});
  testing::FakeHueBridge bridge("127.0.0.78", certificate);
  bridge.SetConfig({.bridge_id = kBridge});
  bridge.PressButton();
  // The blob's pointer is not const, hence the cast. With CURL_BLOB_COPY libcurl makes its own
  // copy when the option is set.
  curl_blob ca{.data = const_cast<char*>(certificate.certificate_pem.data()),
               .len = certificate.certificate_pem.size(),
               .flags = CURL_BLOB_COPY};
  const std::string base = "https://" + bridge.Address() + "/";
  const std::string body = R"({"devicetype":"lumora#bench","generateclientkey":true})";
  for (auto _ : state) {
    // A new handle per pair of requests, as pairing makes a new client per call.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    // The URL holds an IP address while the certificate names the bridge id, so the name check
    // would fail. The certificate is still verified against the CA blob above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_URL, (base + "api/config").c_str());
    const CURLcode get = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_URL, (base + "api").c_str());
    // Setting the body turns the handle's next request into a POST, so this must come after the
    // GET. libcurl keeps only the pointer, and body outlives the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    const CURLcode post = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (get != CURLE_OK || post != CURLE_OK) state.SkipWithError("a request failed");
  }
}
BENCHMARK(BM_CurlConfigAndRegister)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
