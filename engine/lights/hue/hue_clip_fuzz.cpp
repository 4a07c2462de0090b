// libFuzzer target for what a Hue bridge answers: the CLIP v2 resource documents (lights,
// devices, Zigbee connectivity), the config, the registration answer and the cloud discovery
// list (selector 0 to 5), and the event stream (6 and 7): the body cut into lines as the HTTP
// client does, fed to the stream parser's SSE framing and its event reading.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/base/json/json_error.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_records.h"
#include "engine/net/http/http_types.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::hue;

void ReadStream(std::string body) {
  HueEventStreamParser parser;
  for (int i = 0; i < 100000; ++i) {
    std::optional<std::string> line = lumora::http::detail::TakeLine(body, true);
    if (!line) return;
    if (line->starts_with("\xEF\xBB\xBF")) line->erase(0, 3);
    try {
      (void)parser.Feed(*line);
    } catch (const lumora::json::JsonError&) {
    } catch (const std::length_error&) {
      // An event over the bound ends the stream; the client opens a new one.
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  std::string text = in.RestText();
  try {
    switch (mode & 7) {
      case 0:
        (void)HueJsonContext::ReadLights(text);
        break;
      case 1:
        (void)HueJsonContext::ReadDevices(text);
        break;
      case 2:
        (void)HueJsonContext::ReadZigbeeConnectivity(text);
        break;
      case 3:
        (void)HueJsonContext::ReadConfig(text);
        break;
      case 4:
        (void)HueJsonContext::ReadRegisterResults(text);
        break;
      case 5:
        (void)HueJsonContext::ReadCloudBridges(text);
        break;
      default:
        ReadStream(std::move(text));
        break;
    }
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
