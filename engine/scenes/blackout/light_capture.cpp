/*
 * Reads a light's present state into an intent without changing the light.
 */
#include "engine/scenes/blackout/light_capture.h"

#include "engine/core/model/i_screen_light.h"
#include "engine/core/model/light_interfaces.h"

namespace lumora::scenes {

// Power, brightness and colour come from every light. The other fields are filled only if the
// light implements the matching interface; otherwise the cast gives null and the field keeps its
// default.
core::LightIntent CaptureLight(const core::ILight& light) {
  core::LightIntent intent;
  intent.Power = light.IsOn();
  intent.Brightness = light.Brightness();
  if (const auto* tone = dynamic_cast<const core::IToneLight*>(&light)) intent.Mode = tone->Mode();
  if (const auto* white = dynamic_cast<const core::ITunableWhiteLight*>(&light)) {
    intent.TemperatureK = white->Temperature();
  }
  intent.Colour = light.Colour();
  if (const auto* tint = dynamic_cast<const core::ITintableWhiteLight*>(&light)) {
    intent.Tint = tint->Tint();
  }
  if (const auto* rgbw = dynamic_cast<const core::IRgbwLight*>(&light)) intent.Rgbw = rgbw->Rgbw();
  // The on-screen light keeps its size apart from the light interfaces.
  if (const auto* screen = dynamic_cast<const core::IScreenLight*>(&light)) {
    // Turns the fraction into a percentage: 0.25 becomes 25.
    intent.Size = screen->SizeFraction() * 100;
  }
  return intent;
}

}  // namespace lumora::scenes
