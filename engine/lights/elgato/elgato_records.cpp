/*
 * Converts the accessory records to and from JSON: the lights message is written by hand, and
 * everything else goes through the generic json functions and the records' field lists.
 */
#include "engine/lights/elgato/elgato_records.h"

#include <charconv>

namespace lumora::elgato {

namespace {
void AppendInteger(std::string& out, int value) {
  // The longest int, "-2147483648", takes 11 characters, so the buffer cannot run out and the
  // error code is not read.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}
}  // namespace

// Every light write sends one: written directly, in the generic form's exact bytes, without
// building the generic writer's frames.
std::string ElgatoJsonContext::Serialize(const LightsMessage& message) {
  std::string out;
  // An estimate that limits regrowth: 80 bytes for one light.
  out.reserve(32 + 48 * message.Lights.size());
  out += R"({"numberOfLights":)";
  AppendInteger(out, message.NumberOfLights);
  out += R"(,"lights":[)";
  for (std::size_t i = 0; i < message.Lights.size(); ++i) {
    const LightState& light = message.Lights[i];
    if (i > 0) out += ',';
    out += '{';
    bool first = true;
    // The comma goes before every present member but the first, so a light without "on" starts
    // with no comma. The calls below must keep the order of LightState's field list.
    const auto member = [&](std::string_view name, const std::optional<int>& value) {
      if (!value) return;
      if (!first) out += ',';
      first = false;
      out += name;
      AppendInteger(out, *value);
    };
    member(R"("on":)", light.On);
    member(R"("brightness":)", light.Brightness);
    member(R"("temperature":)", light.Temperature);
    out += '}';
  }
  out += "]}";
  return out;
}

std::string ElgatoJsonContext::Serialize(const AccessoryInfo& info) { return json::ToJson(info); }

std::string ElgatoJsonContext::Serialize(const ElgatoWifiCredentials& credentials) {
  return json::ToJson(credentials);
}

LightsMessage ElgatoJsonContext::ReadLightsMessage(std::string_view text) {
  return json::FromJson<LightsMessage>(text);
}

std::optional<AccessoryInfo> ElgatoJsonContext::ReadAccessoryInfo(std::string_view text) {
  // Reading into an optional lets the literal null come back as none instead of an error.
  return json::ReadJson<std::optional<AccessoryInfo>>(json::Parse(text), "accessory-info");
}

}  // namespace lumora::elgato
