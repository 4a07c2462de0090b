/*
 * Reads the server's JSON into plain records. Registry parsers and attribute readers are lenient:
 * a missing or mistyped member becomes an absent value, and an unusable registry entry is skipped.
 * The event parser is stricter and throws when a light's entry is not an object. Added and changed
 * lights both go through StateOf, so they come out in the same form, with absent fields meaning
 * the message did not give a usable value.
 */
#include "engine/lights/homeassistant/ha_protocol.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/base/json/json_error.h"

namespace lumora::homeassistant {

namespace {

// Accepts only a whole run of digits that fits an int: "09" gives 9, while "9b1", "+9", "-0" and
// an overflowing number give none. The sign needs its own test because from_chars accepts a minus.
std::optional<int> Decimal(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size() || part.front() == '-') {
    return std::nullopt;
  }
  return value;
}

// Null values are allowed, for a change that only removes attributes; state and attributes then
// stay absent.
HaLightState StateOf(std::string entity_id, const boost::json::object* values,
                     std::vector<std::string> removed) {
  HaLightState state;
  state.EntityId = std::move(entity_id);
  if (values != nullptr) {
    state.State = HaProtocol::StringMember(*values, "s");
    state.Attributes = HaLightAttributes::Parse(values->if_contains("a"));
  }
  state.Removed = std::move(removed);
  return state;
}

}  // namespace

std::string HaVersion::ToString() const {
  return std::to_string(Major) + "." + std::to_string(Minor);
}

std::optional<std::int32_t> HaLightAttributes::Int(const boost::json::object& object,
                                                   std::string_view name) {
  const auto* v = object.if_contains(name);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  // Under the default rounding mode ties go to the even number, so 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(v->to_number<double>());
  // Checked while still a double, because casting a value outside the target's range is undefined
  // behaviour.
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

std::optional<HaRgb> HaLightAttributes::ParseRgb(const boost::json::object& object) {
  const auto* v = object.if_contains("rgb_color");
  if (v == nullptr || !v->is_array() || v->get_array().size() != 3) return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& e = v->get_array()[i];
    // Skipping leaves the channel at 0 rather than dropping the colour: ["x", 300, 12.5] gives 0,
    // 255, 12.
    if (!e.is_number()) continue;
    const double rounded = std::nearbyint(e.to_number<double>());
    channels[i] = static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
  }
  return HaRgb{channels[0], channels[1], channels[2]};
}

HaLightAttributes HaLightAttributes::Parse(const boost::json::value* value) {
  HaLightAttributes a;
  if (value == nullptr || !value->is_object()) return a;
  const auto& o = value->get_object();
  a.FriendlyName = HaProtocol::StringMember(o, "friendly_name");
  if (const auto* modes = o.if_contains("supported_color_modes");
      modes != nullptr && modes->is_array()) {
    std::vector<std::string> list;
    for (const auto& m : modes->get_array()) {
      if (m.is_string()) list.emplace_back(m.get_string());
    }
    // Set for any array, even one without strings, so an empty list stays distinct from an absent
    // one.
    a.SupportedColorModes = std::move(list);
  }
  a.MinKelvin = Int(o, "min_color_temp_kelvin");
  a.MaxKelvin = Int(o, "max_color_temp_kelvin");
  a.SupportedFeatures = Int(o, "supported_features");
  a.Brightness = Int(o, "brightness");
  a.ColorMode = HaProtocol::StringMember(o, "color_mode");
  a.ColorTempKelvin = Int(o, "color_temp_kelvin");
  a.Rgb = ParseRgb(o);
  return a;
}

std::vector<HaEntityEntry> HaProtocol::ParseEntityRegistry(const boost::json::value& value) {
  std::vector<HaEntityEntry> out;
  if (!value.is_array()) return out;
  out.reserve(value.get_array().size());
  for (const auto& e : value.get_array()) {
    if (!e.is_object()) continue;
    const auto& o = e.get_object();
    auto id = StringMember(o, "id");
    auto entity_id = StringMember(o, "entity_id");
    // Both IDs are required; the remaining members may be missing.
    if (!id || !entity_id) continue;
    // The two flags record only whether the member holds a string, whatever its text. A JSON null
    // or a missing member leaves them false.
    out.push_back({std::move(*id), std::move(*entity_id), StringMember(o, "device_id"),
                   StringMember(o, "disabled_by").has_value(),
                   StringMember(o, "entity_category").has_value()});
  }
  return out;
}

std::vector<HaDevice> HaProtocol::ParseDeviceRegistry(const boost::json::value& value) {
  std::vector<HaDevice> out;
  if (!value.is_array()) return out;
  out.reserve(value.get_array().size());
  for (const auto& e : value.get_array()) {
    if (!e.is_object()) continue;
    const auto& o = e.get_object();
    auto id = StringMember(o, "id");
    if (!id) continue;
    // Only the ID is required here, so a device without a model or version is still listed.
    out.push_back({std::move(*id), StringMember(o, "model"), StringMember(o, "sw_version")});
  }
  return out;
}

HaEntitiesEvent HaProtocol::ParseEntitiesEvent(const boost::json::value& value) {
  HaEntitiesEvent event;
  if (!value.is_object()) return event;
  const auto& o = value.get_object();
  if (const auto* added = o.if_contains("a"); added != nullptr && added->is_object()) {
    for (const auto& [name, entity] : added->get_object()) {
      // Tested before the type check, so a malformed entity of another domain is skipped instead
      // of failing the event.
      if (!IsLight(name)) continue;
      // Throwing abandons the whole event, including the lights already read from it.
      if (!entity.is_object()) throw json::JsonError("An added entity is not an object.");
      event.Added.push_back(StateOf(std::string(name), &entity.get_object(), {}));
    }
  }
  if (const auto* changed = o.if_contains("c"); changed != nullptr && changed->is_object()) {
    for (const auto& [name, diff] : changed->get_object()) {
      if (!IsLight(name)) continue;
      if (!diff.is_object()) throw json::JsonError("A changed entity is not an object.");
      const auto& d = diff.get_object();
      const auto* plus = d.if_contains("+");
      // A missing or mistyped "+" gives null, while an empty object still counts as additions and
      // keeps the entry.
      const boost::json::object* additions =
          plus != nullptr && plus->is_object() ? &plus->get_object() : nullptr;
      std::vector<std::string> removed;
      // Removed attribute names sit one level down, as in {"-": {"a": ["brightness"]}}. They are
      // kept as names because an absent attribute alone could also mean unchanged.
      if (const auto* minus = d.if_contains("-"); minus != nullptr && minus->is_object()) {
        if (const auto* names = minus->get_object().if_contains("a");
            names != nullptr && names->is_array()) {
          for (const auto& n : names->get_array()) {
            if (n.is_string()) removed.emplace_back(n.get_string());
          }
        }
      }
      // A diff with neither additions nor removed names says nothing about the light and makes no
      // entry.
      if (additions == nullptr && removed.empty()) continue;
      event.Changed.push_back(StateOf(std::string(name), additions, std::move(removed)));
    }
  }
  if (const auto* gone = o.if_contains("r"); gone != nullptr && gone->is_array()) {
    for (const auto& e : gone->get_array()) {
      // Removals carry only IDs, so entries that are not strings or not lights are passed over
      // without an error.
      if (e.is_string() && IsLight(e.get_string())) event.Removed.emplace_back(e.get_string());
    }
  }
  return event;
}

// Reads the first two dotted parts and ignores the rest: "2024.9.1" and "2024.9" both give 2024
// and 9. Text without a dot, or with a part that is not purely digits, such as "2024.9b1", gives
// none.
std::optional<HaVersion> HaProtocol::ParseVersion(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view s(*text);
  const std::size_t first = s.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = s.find('.', first + 1);
  const auto major = Decimal(s.substr(0, first));
  const auto minor = Decimal(s.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (!major || !minor) return std::nullopt;
  return HaVersion{*major, *minor};
}

// An unknown version is not treated as too old. Comparison goes by major and then minor as
// numbers, so 2024.8 is too old but 2024.10 is not, though as text it would sort before 2024.9.
bool HaProtocol::IsTooOld(const std::optional<HaVersion>& version) {
  return version && *version < kMinimumVersion;
}

// The dot is part of the prefix, so a domain that merely starts with the same letters does not
// match.
bool HaProtocol::IsLight(std::string_view entity_id) { return entity_id.starts_with("light."); }

bool HaProtocol::IsSpecAttribute(std::string_view name) {
  return std::find(kSpecAttributes.begin(), kSpecAttributes.end(), name) != kSpecAttributes.end();
}

std::optional<std::string> HaProtocol::StringMember(const boost::json::object& object,
                                                    std::string_view name) {
  const auto* v = object.if_contains(name);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

}  // namespace lumora::homeassistant
