// One tone a light offers the user (white, colour, RGBW or a light's own), and the ids of the
// built-in tones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

struct ToneOption {
  std::string Id{};
  std::string Label{};
  ToneControl Control = ToneControl::Temperature;
  bool ColourAccurate = false;  // the tone renders colour faithfully

  std::string ToString() const;
  friend bool operator==(const ToneOption&, const ToneOption&) = default;
};

struct ToneIds {
  static constexpr std::string_view kWhite = "white";
  static constexpr std::string_view kColour = "colour";
  static constexpr std::string_view kRgbw = "rgbw";

  // Colour only for exactly "colour" (case-sensitive); White for anything else, none included.
  static Tone ToTone(const std::optional<std::string>& id);
};

}  // namespace lumora::core
