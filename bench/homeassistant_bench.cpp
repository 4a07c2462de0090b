// Home Assistant at engine level: a light write until the fake received its call_service, beside a
// bare Beast client sending the same message in the same run; change events applied per second
// for 200 lights; and parsing a 10,000-entity registry reply.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <thread>

#include "engine/base/json/json_reader.h"
#include "engine/base/runtime/runtime.h"
#include "engine/lights/homeassistant/ha_light.h"
#include "engine/lights/homeassistant/ha_server_connection.h"
#include "engine/lights/homeassistant/ha_web_socket_session.h"
#include "testing/homeassistant/fake_home_assistant.h"

namespace lumora::homeassistant {
namespace {

using testing::FakeHomeAssistant;

// Median and 99th percentile of per-write latencies, in microseconds.
void Percentiles(benchmark::State& state, std::vector<double> samples) {
  // No samples, no counters. With 200 samples the indexes are 100 and 198; with a single sample
  // both are 0.
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// Waits until the fake has received `count` call_service messages.
void WaitCalls(FakeHomeAssistant& fake, std::size_t count) {
  // The count is the total since the fake was created. A message that does not arrive in 5 s ends
  // the whole process, not just this benchmark, since later totals would no longer match the
  // writes.
  if (!fake.WaitForReceived("call_service", count, std::chrono::seconds(5))) std::abort();
}

// Follows a write through the light, its writer and the WebSocket session to the fake, without the
// C interface. The sample ends when the fake has the message; the wait for the writer to become
// idle comes after it, though it still counts towards the time the library reports.
void BM_LightWriteToServer(benchmark::State& state) {
  core::Runtime runtime(2);
  FakeHomeAssistant fake("127.0.0.101");
  // The fake does not apply the calls, so no change events come back to be handled during a
  // measurement.
  fake.SetApplyCalls(false);
  HaSessionEnvironment env{.executor = runtime.GetExecutor(),
                           .clock = &core::SystemClock::Instance()};
  std::shared_ptr<IHaSession> session = core::BlockOn(
      runtime.GetExecutor(), HaWebSocketSession::ConnectAsync(fake.Url(), "good-token", {}, env));
  HaLightSpec spec{
      .Id = "ha-desk", .EntityId = "light.desk", .Name = "Desk", .SupportsTransition = true};
  // The writer gets a function that returns the session, and the captured shared pointer keeps the
  // session alive as long as that function exists.
  auto writer = std::make_shared<HaLightWriter>([session] { return session; }, spec, nullptr,
                                                runtime.GetExecutor());
  auto light = HaLight::Create(
      spec, writer,
      std::make_shared<core::ReadbackGate>(core::SystemClock::Instance(), std::nullopt));
  // Switching on is itself a call_service, so the count starts at 1 and this message is waited for
  // before the loop.
  core::BlockOn(runtime.GetExecutor(), light->SetIsOnAsync(true, {}));
  std::size_t calls = 1;
  WaitCalls(fake, calls);
  double level = 10;
  std::vector<double> samples;
  for (auto _ : state) {
    // Alternates 50 and 10, so each write differs from the one before it.
    level = level == 10 ? 50 : 10;
    const auto start = std::chrono::steady_clock::now();
    core::BlockOn(runtime.GetExecutor(), light->SetBrightnessAsync(level, {}));
    WaitCalls(fake, ++calls);
    samples.push_back(Since(start));
    // The writer's next call waits for this one's result.
    core::BlockOn(runtime.GetExecutor(), writer->WaitForIdleAsync().Wait());
  }
  Percentiles(state, std::move(samples));
  // The writer sends through the session, so it is disposed first.
  core::BlockOn(runtime.GetExecutor(), writer->DisposeAsync());
  core::BlockOn(runtime.GetExecutor(), session->DisposeAsync());
}
// The work is done on the runtime's threads; the CPU time of this thread would leave it out, so
// wall-clock time is used.
BENCHMARK(BM_LightWriteToServer)->UseRealTime();

// Has a fake of its own at another loopback address, so nothing from the benchmark above is in its
// count.
void BM_BareBeastClientSameMessage(benchmark::State& state) {
  namespace websocket = boost::beast::websocket;
  FakeHomeAssistant fake("127.0.0.102");
  fake.SetApplyCalls(false);
  boost::asio::io_context io;
  websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.102"), fake.Server().Port()});
  ws.handshake("127.0.0.102", "/api/websocket");
  boost::beast::flat_buffer buffer;
  ws.read(buffer);
  buffer.clear();
  ws.write(boost::asio::buffer(std::string(R"({"type":"auth","access_token":"good-token"})")));
  ws.read(buffer);
  buffer.clear();
  int id = 1;
  // Zero is right here because this fake is new and has received no call yet.
  std::size_t calls = 0;
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Built after the clock has started, so each sample includes the formatting of the message.
    const std::string m =
        R"({"id":)" + std::to_string(++id) +
        R"(,"type":"call_service","domain":"light","service":"turn_on","target":{"entity_id":"light.desk"},"service_data":{"brightness":128,"transition":0.1}})";
    ws.write(boost::asio::buffer(m));
    WaitCalls(fake, ++calls);
    samples.push_back(Since(start));
    // The result is taken off the socket outside the sample but before the next write, so each
    // round starts with no reply waiting.
    ws.read(buffer);  // the result
    buffer.clear();
  }
  Percentiles(state, std::move(samples));
  boost::system::error_code ignored;
  ws.next_layer().close(ignored);
}
BENCHMARK(BM_BareBeastClientSameMessage)->UseRealTime();

class NullSink final : public IHaLightSink {
 public:
  void Add(const std::shared_ptr<HaLight>&) override {}
  void Remove(const std::shared_ptr<HaLight>&) override {}
  bool IsHidden(const std::string&) override { return false; }
  void Unauthorised(const std::string&) override {}
};

// Needs no server: event texts made in advance are parsed and applied straight to the lights. One
// iteration is one event that changes 200 lights.
void BM_ChangeEventsFor200Lights(benchmark::State& state) {
  std::vector<std::shared_ptr<HaLight>> lights;
  std::vector<std::shared_ptr<HaLightWriter>> writers;
  core::Runtime runtime(1);
  for (int i = 0; i < 200; ++i) {
    HaLightSpec spec{.Id = "ha-" + std::to_string(i),
                     .EntityId = "light.l" + std::to_string(i),
                     .Name = "L",
                     .KelvinRange = HaKelvinRange{2000, 6500},
                     .HasColour = true};
    // The session function returns null, so these writers have nothing to send through; the
    // benchmark exercises incoming reports alone.
    writers.push_back(std::make_shared<HaLightWriter>([] { return nullptr; }, spec, nullptr,
                                                      runtime.GetExecutor()));
    lights.push_back(HaLight::Create(spec, writers.back(),
                                     std::make_shared<core::ReadbackGate>(
                                         core::SystemClock::Instance(), std::chrono::seconds(0))));
  }
  // The two texts differ in brightness (100 and 150) and in green (0 and 100). Taking them in turn
  // gives each light new values in every event, not a repeat of the last.
  std::vector<std::string> texts;
  for (int b = 0; b < 2; ++b) {
    boost::json::object c;
    for (int i = 0; i < 200; ++i) {
      // Home Assistant's compressed event form: "c" holds the changed entities, "+" the new
      // values, "s" the state and "a" the attributes.
      c["light.l" + std::to_string(i)] = {{"+",
                                           {{"s", "on"},
                                            {"a",
                                             {{"brightness", 100 + b * 50},
                                              {"color_mode", "hs"},
                                              {"rgb_color", {255, b * 100, 0}}}}}}};
    }
    texts.push_back(boost::json::serialize(boost::json::object{{"c", c}}));
  }
  std::size_t n = 0;
  for (auto _ : state) {
    const HaEntitiesEvent event = HaProtocol::ParseEntitiesEvent(json::Parse(texts[n++ % 2]));
    // Lights and changes are paired by position, not by id. That holds because a Boost.JSON object
    // keeps insertion order, and it needs the parser to return the changes in the order of the
    // text.
    for (std::size_t i = 0; i < event.Changed.size(); ++i) {
      lights[i]->ApplyReport(lights[i]->CaptureReadback(), event.Changed[i]);
    }
  }
  // Counts single light changes, not messages: 50 iterations in a second show as 10,000.
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 200,
                                                  benchmark::Counter::kIsRate);
  // The runtime is declared after the two vectors and so is destroyed before them. The writers
  // must be disposed here, while its executor still runs.
  for (auto& w : writers) core::BlockOn(runtime.GetExecutor(), w->DisposeAsync());
}
BENCHMARK(BM_ChangeEventsFor200Lights);

// Builds the reply text once and times the full way from text to parsed registry, including the
// freeing of the JSON tree in each iteration.
void BM_EntityRegistryOf10000(benchmark::State& state) {
  boost::json::array list;
  for (int i = 0; i < 10000; ++i) {
    list.push_back({{"id", "0123456789abcdef" + std::to_string(i)},
                    {"entity_id", "light.light_" + std::to_string(i)},
                    {"device_id", "dev" + std::to_string(i)},
                    {"disabled_by", nullptr},
                    {"entity_category", nullptr},
                    {"platform", "hue"},
                    {"name", nullptr},
                    {"original_name", "Light " + std::to_string(i)},
                    {"area_id", "living_room"},
                    {"icon", nullptr},
                    {"labels", boost::json::array{}}});
  }
  const std::string text = boost::json::serialize(
      boost::json::object{{"id", 2}, {"type", "result"}, {"success", true}, {"result", list}});
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    const boost::json::value message = json::Parse(text);
    // The tree stays alive through this call, because the parser is given a reference into it.
    benchmark::DoNotOptimize(HaProtocol::ParseEntityRegistry(message.at("result")));
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["reply_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  // Linux gives ru_maxrss in KiB, hence 1024. It is the peak of the whole process so far, so it
  // also contains the list and text built above and any benchmark run earlier.
  state.counters["peak_RSS_MiB"] = static_cast<double>(after.ru_maxrss) / 1024;
}
BENCHMARK(BM_EntityRegistryOf10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumora::homeassistant
