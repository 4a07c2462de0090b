// What the bridge says of one light: its engine id, resource id, names and the features that
// choose its light class. Two specs compare equal member by member; a changed spec rebuilds the
// light.
#pragma once

#include <optional>
#include <string>

#include "engine/lights/hue/hue_colour.h"

namespace lumora::hue {

struct HueLightSpec {
  std::string Id;
  std::string ResourceId;
  std::string Name;
  std::optional<std::string> Model;
  std::optional<std::string> Serial;
  bool Dimmable = false;
  std::optional<lumora::hue::MirekRange> MirekRange;
  std::optional<HueGamut> Gamut;

  friend bool operator==(const HueLightSpec&, const HueLightSpec&) = default;
};

}  // namespace lumora::hue
