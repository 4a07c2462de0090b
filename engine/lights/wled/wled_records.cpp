/*
 * Turns WLED records into sighting payloads and JSON text, and reads state replies back from text.
 */
#include "engine/lights/wled/wled_records.h"

namespace lumora::wled {

std::shared_ptr<const WledInfoPayload> InfoPayload(const WledInfo& info) {
  // Without LED info both the count and the capabilities are passed as none.
  return WledInfoPayload::Create(info.Version, info.Arch, info.Brand, info.Product,
                                 info.Leds ? info.Leds->Count : std::nullopt,
                                 info.Leds ? info.Leds->LightCapabilities : std::nullopt);
}

std::string WledJsonContext::Serialize(const WledStateUpdate& update) {
  return json::ToJson(update);
}

std::optional<WledStateInfo> WledJsonContext::ReadStateInfo(std::string_view text) {
  // Reading into an optional lets a literal null give none instead of an error.
  return json::ReadJson<std::optional<WledStateInfo>>(json::Parse(text), "json/si");
}

}  // namespace lumora::wled
