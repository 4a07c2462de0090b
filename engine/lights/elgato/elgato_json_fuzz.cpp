// libFuzzer target for the JSON bodies an Elgato light answers over HTTP (and over USB): the
// lights message and the accessory info. What reads must write and read back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/json/json_error.h"
#include "engine/lights/elgato/elgato_records.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::elgato;
  using lumora::fuzz::Check;
  const std::string_view text = lumora::fuzz::AsText(data, size);
  try {
    const LightsMessage message = ElgatoJsonContext::ReadLightsMessage(text);
    Check(ElgatoJsonContext::ReadLightsMessage(ElgatoJsonContext::Serialize(message)) == message);
  } catch (const lumora::json::JsonError&) {
  }
  try {
    if (const auto info = ElgatoJsonContext::ReadAccessoryInfo(text)) {
      Check(ElgatoJsonContext::ReadAccessoryInfo(ElgatoJsonContext::Serialize(*info)) == info);
    }
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
