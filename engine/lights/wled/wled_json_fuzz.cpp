// libFuzzer target for the JSON a WLED device answers on /json/si (state and info), read as the
// client does, with the sighting payload taken from the info.
#include <cstddef>
#include <cstdint>

#include "engine/base/json/json_error.h"
#include "engine/lights/wled/wled_records.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::wled;
  try {
    const auto read = WledJsonContext::ReadStateInfo(lumora::fuzz::AsText(data, size));
    if (read && read->Info) (void)InfoPayload(*read->Info);
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
