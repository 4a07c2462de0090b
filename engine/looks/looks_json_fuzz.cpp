// libFuzzer target for the two stored-document readers: whatever the text, they give a value or
// none and never raise. Run: lumora_looks_json_fuzz -max_len=65536 CORPUS_DIR
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto profile = lumora::looks::LightingProfile::FromJson(text)) {
    // A profile that was accepted must write again.
    (void)profile->ToJson();
  }
  if (const auto target = lumora::looks::LightingTarget::FromJson(text)) (void)target->ToJson();
  return 0;
}
