#include "engine/core/model/showcase_light_kinds.h"

#include <algorithm>
#include <cmath>

namespace lumora::core {

Task<void> ShowcaseColourLight::SetColourAsync(util::Color colour, CancellationToken) {
  StoreColour(colour);
  co_return;
}

Task<void> ShowcaseColourLight::SetTransientBrightnessAsync(double, CancellationToken) {
  co_return;
}

Task<void> ShowcaseColourLight::EndTransientAsync(CancellationToken) { co_return; }

Task<void> ShowcaseMixerLight::SetColourAsync(util::Color colour, CancellationToken) {
  StoreColour(colour);
  co_return;
}

Task<void> ShowcaseMixerLight::SetTintAsync(double tint, CancellationToken) {
  Set(tint_, std::isnan(tint) ? tint : std::clamp(tint, -100.0, 100.0), light_property::kTint);
  co_return;
}

Task<void> ShowcaseMixerLight::SetRgbwAsync(RgbwLevels levels, CancellationToken) {
  Set(rgbw_, levels.Clamped(), light_property::kRgbw);
  co_return;
}

}  // namespace lumora::core
