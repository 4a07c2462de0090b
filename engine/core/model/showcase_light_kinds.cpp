/*
 * Stores a colour write at once and drops transient output; each coroutine ends without awaiting
 * anything.
 */
#include "engine/core/model/showcase_light_kinds.h"

namespace lumora::core {

Task<void> ShowcaseColourLight::SetColourAsync(util::Color colour, CancellationToken) {
  StoreColour(colour);
  co_return;
}

Task<void> ShowcaseColourLight::SetTransientBrightnessAsync(double, CancellationToken) {
  co_return;
}

Task<void> ShowcaseColourLight::EndTransientAsync(CancellationToken) { co_return; }

}  // namespace lumora::core
