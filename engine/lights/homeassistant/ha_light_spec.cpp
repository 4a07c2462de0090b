/*
 * Turns a light's reported attributes into a spec and decides whether a later change outdates that
 * spec. From yields none for a light that reports no modes or can only be switched.
 */
#include "engine/lights/homeassistant/ha_light_spec.h"

#include <algorithm>

namespace lumora::homeassistant {

bool HaLightSpec::IsColourMode(std::string_view mode) {
  return mode == "hs" || mode == "xy" || mode == "rgb" || mode == "rgbw" || mode == "rgbww";
}

// A missing, non-positive or unordered bound voids the pair: 2000 to 6500 is kept, 3000 to 3000 is
// not, and From then uses the default range.
std::optional<HaKelvinRange> HaLightSpec::ReportedKelvinRange(const HaLightAttributes& a) {
  if (!a.MinKelvin || !a.MaxKelvin || *a.MinKelvin <= 0 || *a.MinKelvin >= *a.MaxKelvin) {
    return std::nullopt;
  }
  return HaKelvinRange{*a.MinKelvin, *a.MaxKelvin};
}

std::optional<HaLightSpec> HaLightSpec::From(std::string id, std::string entity_id,
                                             const HaLightAttributes& a,
                                             std::optional<std::string> model) {
  const std::vector<std::string> modes = a.SupportedColorModes.value_or(std::vector<std::string>{});
  if (modes.empty()) return std::nullopt;
  if (std::all_of(modes.begin(), modes.end(), [](const std::string& m) { return m == "onoff"; })) {
    return std::nullopt;
  }
  HaLightSpec spec;
  if (std::find(modes.begin(), modes.end(), "color_temp") != modes.end()) {
    spec.KelvinRange = ReportedKelvinRange(a).value_or(kDefaultKelvinRange);
  }
  // Reads entity_id as the fallback name, so it must come before the move below.
  spec.Name = a.FriendlyName && !a.FriendlyName->empty() ? *a.FriendlyName : entity_id;
  spec.HasColour =
      std::any_of(modes.begin(), modes.end(), [](const std::string& m) { return IsColourMode(m); });
  spec.SupportsTransition = (a.SupportedFeatures.value_or(0) & kTransitionFeature) != 0;
  spec.Id = std::move(id);
  spec.EntityId = std::move(entity_id);
  spec.Model = std::move(model);
  return spec;
}

// The name is compared, but the other fields count by mere presence, so an equal value sent again
// also reports a change; brightness alone does not.
bool HaLightAttributes::ChangesSpec(const HaLightSpec& spec) const {
  if (FriendlyName && *FriendlyName != spec.Name) return true;
  return SupportedColorModes.has_value() || MinKelvin.has_value() || MaxKelvin.has_value() ||
         SupportedFeatures.has_value();
}

}  // namespace lumora::homeassistant
