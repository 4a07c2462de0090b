#include "engine/lights/homeassistant/ha_entity_payload.h"

#include <algorithm>
#include <cctype>

#include "engine/base/json/json_writer.h"

namespace lumora::homeassistant {

namespace {

// Only Home Assistant's own colour-mode words travel, never free text.
bool KnownMode(const std::string& m) {
  static const char* kModes[] = {"onoff", "brightness", "color_temp", "hs",    "xy",
                                 "rgb",   "rgbw",       "rgbww",      "white", "unknown"};
  return std::any_of(std::begin(kModes), std::end(kModes), [&](const char* k) { return m == k; });
}

std::optional<std::string> NormaliseVersion(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string out;
  for (char c : *v) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
      out.push_back(c);
    if (out.size() == 32) break;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::shared_ptr<const HaEntityPayload> HaEntityPayload::Create(
    const std::optional<std::vector<std::string>>& modes, std::optional<int> min_kelvin,
    std::optional<int> max_kelvin, const std::optional<std::string>& sw_version,
    const std::optional<HaVersion>& server_version) {
  auto p = std::make_shared<HaEntityPayload>();
  if (modes) {
    for (const auto& m : *modes) {
      if (KnownMode(m) && std::find(p->Modes.begin(), p->Modes.end(), m) == p->Modes.end()) {
        p->Modes.push_back(m);
      }
    }
  }
  p->MinKelvin = min_kelvin;
  p->MaxKelvin = max_kelvin;
  p->SwVersion = NormaliseVersion(sw_version);
  if (server_version) p->HaVersionText = server_version->ToString();
  if (p->Modes.empty() && !p->MinKelvin && !p->MaxKelvin && !p->SwVersion && !p->HaVersionText) {
    return nullptr;
  }
  return p;
}

void HaEntityPayload::Write(json::JsonWriter& w) const {
  w.BeginObject();
  if (!Modes.empty()) {
    w.Key("supported_color_modes").BeginArray();
    for (const auto& m : Modes) w.String(m);
    w.EndArray();
  }
  if (MinKelvin) w.Key("min_color_temp_kelvin").Integer(*MinKelvin);
  if (MaxKelvin) w.Key("max_color_temp_kelvin").Integer(*MaxKelvin);
  if (SwVersion) w.Key("sw_version").String(*SwVersion);
  if (HaVersionText) w.Key("ha_version").String(*HaVersionText);
  w.EndObject();
}

}  // namespace lumora::homeassistant
