// What one Home Assistant light entity can do, from the attributes the server reports: which of
// the four light classes it becomes, its kelvin range and whether it fades.
#pragma once

#include <optional>
#include <string>

#include "engine/lights/homeassistant/ha_protocol.h"

namespace lumora::homeassistant {

struct HaKelvinRange {
  int Minimum = 0;
  int Maximum = 0;
  friend bool operator==(const HaKelvinRange&, const HaKelvinRange&) = default;
};

struct HaLightSpec {
  static constexpr HaKelvinRange kDefaultKelvinRange{2000, 6500};
  static constexpr int kTransitionFeature = 32;

  std::string Id;
  std::string EntityId;
  std::string Name;
  std::optional<std::string> Model;
  std::optional<HaKelvinRange> KelvinRange;
  bool HasColour = false;
  bool SupportsTransition = false;
  friend bool operator==(const HaLightSpec&, const HaLightSpec&) = default;

  // None when the entity is not a light this driver can dim.
  static std::optional<HaLightSpec> From(std::string id, std::string entity_id,
                                         const HaLightAttributes& attributes,
                                         std::optional<std::string> model);
  // The reported range when both bounds are there, the minimum is above 0 and below the maximum.
  static std::optional<HaKelvinRange> ReportedKelvinRange(const HaLightAttributes& attributes);
  static bool IsColourMode(std::string_view mode);
};

}  // namespace lumora::homeassistant
