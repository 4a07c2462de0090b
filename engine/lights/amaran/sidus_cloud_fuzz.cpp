// libFuzzer target for the vendor cloud's answers to sign-in and to the light-pack download,
// read as the cloud client does.
#include <cstddef>
#include <cstdint>

#include "engine/base/json/json_error.h"
#include "engine/lights/amaran/sidus_records.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lumora::amaran::SidusJsonContext;
  const std::string_view body = lumora::fuzz::AsText(data, size);
  try {
    (void)SidusJsonContext::ReadLoginResponse(body);
  } catch (const lumora::json::JsonError&) {
  }
  try {
    (void)SidusJsonContext::ReadPackResponse(body);
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
