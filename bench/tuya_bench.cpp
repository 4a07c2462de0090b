// Tuya local lights: the codec's cost for one set frame, a set round trip through an open
// session to the fake light (median and p99), and a cold connect with its key exchange and
// first query; per protocol version. Reading a tinytuya devices file of 200 devices, and the
// 1 MiB texts on which a reader that tries again at every bracket would scan to the end from
// each one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/runtime.h"
#include "engine/lights/tuya/tiny_tuya.h"
#include "engine/lights/tuya/tuya_cloud.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_commands.h"
#include "engine/lights/tuya/tuya_tcp_session.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/tuya/fake_tuya_cloud.h"
#include "testing/tuya/fake_tuya_device.h"
#include "testing/virtual_clock.h"

namespace {

using namespace std::chrono_literals;
using lumora::core::BlockOn;
using lumora::tuya::TuyaCodec;
using lumora::tuya::TuyaCommands;
using lumora::tuya::TuyaDpMap;
using lumora::tuya::TuyaDpValue;
using lumora::tuya::TuyaEndpoint;
using lumora::tuya::TuyaFrameCodec;
using lumora::tuya::TuyaTcpSession;
using lumora::tuya::TuyaVersion;

constexpr char kKey[] = "0123456789abcdef";

TuyaVersion VersionOf(const benchmark::State& state) {
  return static_cast<TuyaVersion>(state.range(0));
}

const TuyaDpMap& SetPoints() {
  static const TuyaDpMap dps{{"20", TuyaDpValue::Of(true)},
                             {"21", TuyaDpValue::Of("colour")},
                             {"24", TuyaDpValue::Of("00f003e801f4")}};
  return dps;
}

void BM_EncodeDecodeSetFrame(benchmark::State& state) {
  TuyaCodec codec(kKey, VersionOf(state));
  const auto request =
      TuyaCommands::Set(codec.Version(), "bf0123456789abcdefgh", 1700000000, SetPoints());
  for (auto _ : state) {
    const auto frame = codec.Encode(request.Command, request.Body);
    const auto decoded = TuyaFrameCodec::Unpack(frame, codec.FrameKey(), false);
    benchmark::DoNotOptimize(codec.DecodeJson(decoded));
  }
}
BENCHMARK(BM_EncodeDecodeSetFrame)->Arg(33)->Arg(34)->Arg(35);

struct Rig {
  explicit Rig(int version, const std::string& address)
      : fake({.address = address, .local_key = kKey, .version = version, .dps = {{"20", true}}}),
        endpoint{boost::asio::ip::make_address(address), fake.Config().dev_id, kKey,
                 static_cast<TuyaVersion>(version), false} {}
  lumora::core::Runtime runtime{2};
  lumora::testing::FakeTuyaDevice fake;
  TuyaEndpoint endpoint;
  lumora::core::SystemClock clock;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void Report(benchmark::State& state, const std::vector<double>& us) {
  if (us.empty()) return;
  state.counters["median_us"] = Percentile(us, 0.5);
  state.counters["p99_us"] = Percentile(us, 0.99);
}

void BM_SetRoundTripOpenSession(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), "127.0.0.131");
  auto session = BlockOn(rig.runtime.GetExecutor(),
                         TuyaTcpSession::ConnectAsync(rig.endpoint, std::nullopt, rig.clock, {}));
  std::vector<double> us;
  int level = 10;
  for (auto _ : state) {
    const TuyaDpMap dps{{"22", TuyaDpValue::Of(level = level % 1000 + 10)}};
    const auto start = std::chrono::steady_clock::now();
    BlockOn(rig.runtime.GetExecutor(), session->SetAsync(dps, {}));
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  BlockOn(rig.runtime.GetExecutor(), session->DisposeAsync());
  Report(state, us);
}
BENCHMARK(BM_SetRoundTripOpenSession)->Arg(33)->Arg(34)->Arg(35)->Iterations(2000)->UseRealTime();

void BM_ColdConnectExchangeQuery(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), "127.0.0.132");
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto session = BlockOn(rig.runtime.GetExecutor(),
                           TuyaTcpSession::ConnectAsync(rig.endpoint, std::nullopt, rig.clock, {}));
    benchmark::DoNotOptimize(BlockOn(rig.runtime.GetExecutor(), session->QueryAsync({})));
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
    BlockOn(rig.runtime.GetExecutor(), session->DisposeAsync());
  }
  Report(state, us);
}
BENCHMARK(BM_ColdConnectExchangeQuery)->Arg(33)->Arg(34)->Arg(35)->Iterations(300)->UseRealTime();

std::string TinyTuyaFile(int devices) {
  std::string text = "{\n  \"devices\": [\n";
  for (int i = 0; i < devices; ++i) {
    text += "    {\n      \"name\": \"Light " + std::to_string(i) + "\",\n" + "      \"id\": \"bf" +
            std::to_string(100000000000000000LL + i) + "\",\n" + "      \"key\": \"" + kKey +
            "\",\n      \"mac\": \"aa:bb:cc:dd:ee:ff\",\n" +
            "      \"uuid\": \"abcdef0123456789\",\n      \"category\": \"dj\",\n" +
            "      \"product_name\": \"Smart Bulb\",\n      \"product_id\": \"keyabc123\",\n" +
            "      \"biz_type\": 18,\n      \"model\": \"\",\n      \"sub\": false,\n" +
            "      \"icon\": \"https://images.tuyaus.com/smart/icon/lamp.png\",\n" +
            "      \"mapping\": {\"20\": {\"code\": \"switch_led\", \"type\": \"Boolean\", " +
            "\"values\": {}}, \"22\": {\"code\": \"bright_value_v2\", \"type\": " +
            "\"Integer\", \"values\": {\"min\": 10, \"max\": 1000}}},\n" +
            "      \"ip\": \"192.168.1." + std::to_string(i % 250 + 2) + "\",\n" +
            "      \"version\": \"3.3\"\n    }" + (i + 1 < devices ? "," : "") + "\n";
  }
  return text + "  ]\n}\n";
}

void BM_TinyTuyaDevicesFile(benchmark::State& state) {
  const std::string text = TinyTuyaFile(200);
  std::size_t found = 0;
  for (auto _ : state) found = lumora::tuya::TinyTuya::ReadEntries(text).size();
  if (found != 200) state.SkipWithError("not every device was read");
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_TinyTuyaDevicesFile)->Unit(benchmark::kMicrosecond);

// Texts of 1 MiB where every bracket starts a value that stays open to the end.
std::string WorstText(int kind) {
  const std::size_t size = lumora::tuya::TinyTuya::kMaxCharacters;
  const std::vector<std::string> units = {
      "[",         // brackets only
      "[1,",       // arrays of numbers, never closed
      "{\"a\":",   // objects, never closed
      "[\"[/*",    // a bracket inside a string that opens a comment
      "[\"{\\\"",  // a bracket inside a string before an escaped quote
  };
  const std::string& unit = units.at(static_cast<std::size_t>(kind));
  std::string text;
  text.reserve(size);
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

void BM_TinyTuyaWorstText(benchmark::State& state) {
  const std::string text = WorstText(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lumora::tuya::TinyTuya::ReadEntries(text));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_TinyTuyaWorstText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

// Seven regions of three device pages each, every region answering a little slower than the
// last: the whole fetch against the slowest region alone, in the same run (ideal ratio 1).
void BM_CloudSevenRegions(benchmark::State& state) {
  using namespace std::chrono_literals;
  lumora::core::Runtime runtime{2};
  lumora::testing::VirtualClock clock;
  lumora::testing::FakeTuyaCloud fake("benchaccessid", "benchsecret");
  const std::int64_t local_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.WallNow().time_since_epoch())
          .count();
  for (std::size_t r = 0; r < 7; ++r) {
    lumora::testing::FakeCloudRegion region{.page_size = 2, .local_ms = local_ms};
    region.delay = std::chrono::milliseconds(2 * (r + 1));
    for (int d = 0; d < 6; ++d) {
      region.linked.push_back({.id = "r" + std::to_string(r) + "d" + std::to_string(d),
                               .category = "dj",
                               .local_key = "0123456789abcdef"});
    }
    fake.SetRegion(r, region);
  }
  const std::vector<std::uint8_t> der = fake.Certificate().certificate_der;
  auto client = std::make_shared<lumora::http::CurlHttpClient>(lumora::http::HttpClientOptions{
      .timeout = 10s, .certificate_check = [der](const lumora::http::PeerCertificates& peer) {
        return !peer.chain.empty() && peer.chain.front() == der;
      }});
  const lumora::tuya::TuyaCloud all(client, clock, fake.Hosts(), nullptr);
  const lumora::tuya::TuyaCloud slowest(client, clock, {fake.Hosts().back()}, nullptr);
  auto run = [&](const lumora::tuya::TuyaCloud& cloud) {
    const auto start = std::chrono::steady_clock::now();
    auto result = lumora::core::BlockOn(runtime.GetExecutor(),
                                        cloud.FetchLightsAsync("benchaccessid", "benchsecret", {}));
    benchmark::DoNotOptimize(result);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  double all_ms = 0;
  double alone_ms = 0;
  for (auto _ : state) {
    all_ms += run(all);
    alone_ms += run(slowest);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["all_ms"] = all_ms / n;
  state.counters["slowest_alone_ms"] = alone_ms / n;
  state.counters["ratio"] = all_ms / alone_ms;
}
BENCHMARK(BM_CloudSevenRegions)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
