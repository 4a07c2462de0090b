#include "engine/lights/elgato/elgato_records.h"

namespace lumora::elgato {

std::string ElgatoJsonContext::Serialize(const LightsMessage& message) {
  return json::ToJson(message);
}

std::string ElgatoJsonContext::Serialize(const AccessoryInfo& info) { return json::ToJson(info); }

std::string ElgatoJsonContext::Serialize(const ElgatoWifiCredentials& credentials) {
  return json::ToJson(credentials);
}

LightsMessage ElgatoJsonContext::ReadLightsMessage(std::string_view text) {
  return json::FromJson<LightsMessage>(text);
}

std::optional<AccessoryInfo> ElgatoJsonContext::ReadAccessoryInfo(std::string_view text) {
  return json::ReadJson<std::optional<AccessoryInfo>>(json::Parse(text), "accessory-info");
}

}  // namespace lumora::elgato
