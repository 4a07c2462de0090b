// The Home Assistant discovery fed by the app's own mDNS browsing
// (lights::kit::BrowseFedDiscovery), the engine's own mDNS until the app engages it; only a pass
// that lists a server wakes waiters.
#pragma once

#include <memory>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/lights/kit/app_fed_discovery.h"

namespace lumora::homeassistant {

class NativeHaDiscovery final
    : public lights::kit::BrowseFedDiscovery<IHaDiscovery, HaDiscoveredServer> {
 public:
  static constexpr int kDefaultPort = 8123;

  // The clock (the wait for the app's pass) must outlive the discovery.
  NativeHaDiscovery(std::shared_ptr<IHaDiscovery> fallback, core::IClock& clock);

  using BrowseFedDiscovery::AddBrowsed;
  // A server's name comes from its TXT strings, not the browsed name.
  void AddBrowsed(std::string_view host, int port) { AddBrowsed({}, host, port); }

 private:
  // A port outside 1..65535 becomes 8123.
  HaDiscoveredServer FromSighting(const net::AppSighting& sighting) const override;
};

}  // namespace lumora::homeassistant
