/*
 * Formats a light spec as one line of text, leaving a part empty where its optional is unset.
 */
#include "engine/lights/hue/hue_light_spec.h"

#include <fmt/format.h>

namespace lumora::hue {

std::string HueLightSpec::ToString() const {
  const std::string range =
      MirekRange ? fmt::format("({}, {})", MirekRange->Minimum, MirekRange->Maximum) : "";
  // Doubled braces print as single ones; a range of 153 to 500 shows as (153, 500).
  return fmt::format(
      "HueLightSpec {{ Id = {}, ResourceId = {}, Name = {}, Model = {}, Serial = {}, "
      "Dimmable = {}, MirekRange = {}, Gamut = {} }}",
      Id, ResourceId, Name, Model.value_or(""), Serial.value_or(""), Dimmable ? "True" : "False",
      range, Gamut ? Gamut->ToString() : "");
}

}  // namespace lumora::hue
