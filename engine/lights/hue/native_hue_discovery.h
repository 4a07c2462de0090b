// The Hue discovery fed by the app's own mDNS browsing (lights::kit::BrowseFedDiscovery), the
// engine's own mDNS until the app engages it; only a pass that lists a bridge wakes waiters.
#pragma once

#include <memory>

#include "engine/base/runtime/clock.h"
#include "engine/lights/hue/hue_discovery.h"
#include "engine/lights/kit/app_fed_discovery.h"

namespace lumora::hue {

class NativeHueDiscovery final
    : public lights::kit::BrowseFedDiscovery<IHueDiscovery, HueDiscoveredBridge> {
 public:
  // The clock (the wait for the app's pass) must outlive the discovery.
  NativeHueDiscovery(std::shared_ptr<IHueDiscovery> fallback, core::IClock& clock);

 private:
  // A port outside 1..65535 becomes 443; an empty name becomes "Hue Bridge".
  HueDiscoveredBridge FromSighting(const net::AppSighting& sighting) const override;
};

}  // namespace lumora::hue
