// The swatch colour that fills a light icon's glowing face: from a light's live state, or from a
// saved intent such as a scene entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/core/model/light_intent.h"
#include "engine/util/color.h"

namespace lumora::core {

struct LightSwatch {
  // None when the light is off.
  static std::optional<util::Color> Colour(const LightControlState& state,
                                           const LightCapabilities& capabilities);
  // None when the intent switches the light off.
  static std::optional<util::Color> Captured(const LightIntent& intent,
                                             const LightCapabilities& capabilities);
  // 0xAARRGGBB as a signed integer; none packs as 0.
  static std::int32_t Pack(const std::optional<util::Color>& colour);
  // The tone with that id, else the first tone; none when there are no tones.
  static std::optional<ToneOption> ActiveTone(const LightCapabilities& capabilities,
                                              const std::optional<std::string>& tone_id);

  static util::Color FullyLitColour(std::optional<ToneControl> tone, util::Color colour,
                                    const RgbwLevels& levels, double kelvin);
  static util::Color TemperatureColour(double kelvin);
  static util::Color RgbwColour(const RgbwLevels& levels);
  // Scales the channels between 35 % (brightness 0) and 100 %.
  static util::Color Dim(util::Color colour, double brightness);
  // Blends towards white by up to half with the brightness.
  static util::Color Wash(util::Color colour, double brightness);
};

}  // namespace lumora::core
