// A light's state read the slow way, through every getter in turn: what a light's own reading of
// its values must agree with.
#pragma once

#include "engine/core/model/light_controller.h"

namespace lumora::testing {

inline core::LightControlState ReadEachGetter(const core::LightController& controller) {
  const core::ILight& light = *controller.Light();
  core::LightControlState s;
  s.IsOn = light.IsOn();
  s.Brightness = light.Brightness();
  s.Colour = light.Colour();
  s.Availability = light.Availability();
  s.Mode = controller.Mode();
  if (const auto* white = dynamic_cast<const core::ITunableWhiteLight*>(&light)) {
    s.TemperatureK = white->Temperature();
  }
  if (const auto* tint = dynamic_cast<const core::ITintableWhiteLight*>(&light)) {
    s.Tint = tint->Tint();
  }
  if (const auto* rgbw = dynamic_cast<const core::IRgbwLight*>(&light)) s.Rgbw = rgbw->Rgbw();
  return s;
}

}  // namespace lumora::testing
