// Elgato USB lights: framing and rebuilding of the largest message and of a typical PUT, and one
// state read through the USB client over the fake HID light beside the same read over HTTP to the
// fake network light.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/usb/elgato_usb_client.h"
#include "engine/lights/elgato/usb/elgato_usb_link.h"
#include "engine/lights/elgato/usb/elgato_usb_protocol.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/hid/fake_elgato_usb_light.h"

namespace {

using lumora::elgato::ElgatoUsbProtocol;
using lumora::elgato::ElgatoUsbReassembler;

void EncodeAndReassemble(benchmark::State& state, const std::vector<std::uint8_t>& payload) {
  for (auto _ : state) {
    const auto reports = ElgatoUsbProtocol::Encode(3, payload);
    ElgatoUsbReassembler reassembler;
    std::optional<lumora::elgato::ElgatoUsbResponse> done;
    for (const auto& r : reports) done = reassembler.AddReport(r);
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_LargestMessage(benchmark::State& state) {
  EncodeAndReassemble(state, std::vector<std::uint8_t>(ElgatoUsbProtocol::kMaxMessageBytes, 'x'));
}
BENCHMARK(BM_LargestMessage)->Unit(benchmark::kMicrosecond);

void BM_TypicalPut(benchmark::State& state) {
  // "PUT /elgato/lights " and a one-light body, padded with blanks to 80 bytes.
  std::string body = R"({"numberOfLights":1,"lights":[{"on":1,"brightness":42}]})";
  body.resize(80 - 19, ' ');
  EncodeAndReassemble(state, ElgatoUsbProtocol::CreateTextPayload("PUT", "lights", body));
}
BENCHMARK(BM_TypicalPut)->Unit(benchmark::kNanosecond);

void BM_StateReadOverUsb(benchmark::State& state) {
  lumora::core::Runtime runtime(2);
  auto devices = std::make_shared<lumora::testing::FakeElgatoUsbDevices>();
  devices->Plug("/dev/hidraw0", "BW00BENCH");
  auto link = lumora::elgato::HidElgatoUsbLink::Create(
      devices, "/dev/hidraw0", runtime.BlockingExecutor(), lumora::core::SystemClock::Instance());
  lumora::elgato::ElgatoUsbClient client(link);
  lumora::core::BlockOn(runtime.GetExecutor(), client.GetStateAsync({}));  // opens the device
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lumora::core::BlockOn(runtime.GetExecutor(), client.GetStateAsync({})));
  }
  link->Dispose();
}
BENCHMARK(BM_StateReadOverUsb)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StateReadOverHttp(benchmark::State& state) {
  lumora::core::Runtime runtime(2);
  lumora::http::CurlHttpClientFactory http;
  lumora::testing::FakeElgatoLight fake("127.0.0.60");
  lumora::elgato::ElgatoKeyLightClient client(http.Make({}), fake.BaseUri());
  lumora::core::BlockOn(runtime.GetExecutor(), client.GetStateAsync({}));  // opens the connection
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lumora::core::BlockOn(runtime.GetExecutor(), client.GetStateAsync({})));
  }
}
BENCHMARK(BM_StateReadOverHttp)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
