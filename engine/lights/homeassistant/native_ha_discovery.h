// The Home Assistant discovery fed by the app's own mDNS browsing. Until the app engages it, every
// request goes to the fallback (the engine's own mDNS); afterwards it serves the last pass the app
// published while that pass lists a server, or waits up to the window for the next such pass.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/net/discovery/app_fed_discovery.h"

namespace lumora::homeassistant {

class NativeHaDiscovery final : public IHaDiscovery, public net::IAppBrowseFeed {
 public:
  static constexpr int kDefaultPort = 8123;

  // The clock (the wait for the app's pass) must outlive the discovery.
  NativeHaDiscovery(std::shared_ptr<IHaDiscovery> fallback, core::IClock& clock);

  // For good: the flag is never cleared.
  void Engage() override;
  bool IsEngaged() const;
  // Empties the pass under construction; the last pass stays.
  void BeginBrowse() override;
  // Adds a server when the host is an IP address text not yet in this pass; a port outside
  // 1..65535 becomes 8123. The first add of an address wins.
  void AddBrowsed(std::string_view host, int port);
  // The same; a server's name comes from its TXT strings, not the browsed name.
  void AddBrowsed(std::string_view, std::string_view host, int port) override {
    AddBrowsed(host, port);
  }
  // Appends one TXT string to the server of that address in this pass; dropped without one.
  void AddBrowsedTxt(std::string_view host, std::string_view txt) override;
  // Publishes the pass; a pass that lists a server wakes the waiters.
  void EndBrowse() override;

  core::Task<std::vector<HaDiscoveredServer>> DiscoverAsync(core::Duration window,
                                                            core::CancellationToken token) override;

 private:
  const std::shared_ptr<IHaDiscovery> fallback_;
  net::AppBrowsePass pass_;  // in the order addresses were first added
  net::AppFedResults<HaDiscoveredServer> results_;
};

}  // namespace lumora::homeassistant
