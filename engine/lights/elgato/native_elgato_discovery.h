// The Elgato discovery fed by the app's own mDNS browsing (lights::kit::BrowseFedDiscovery), the
// engine's own mDNS until the app engages it; the first pass wakes waiters, empty or not. The
// Elgato maker builds one per engine and offers it as its browse feed, which the C feed functions
// reach through the facade.
#pragma once

#include <memory>

#include "engine/base/runtime/clock.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/lights/kit/app_fed_discovery.h"

namespace lumora::elgato {

class NativeElgatoDiscovery final
    : public lights::kit::BrowseFedDiscovery<IElgatoDiscovery, ElgatoDevice> {
 public:
  // The clock (the wait for the app's first pass) must outlive the discovery.
  NativeElgatoDiscovery(std::shared_ptr<IElgatoDiscovery> fallback, core::IClock& clock);

 private:
  // A port outside 1..65535 becomes 9123; Elgato lights advertise nothing in TXT that the engine
  // reads.
  ElgatoDevice FromSighting(const net::AppSighting& sighting) const override;
};

}  // namespace lumora::elgato
