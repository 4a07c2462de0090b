// The Elgato discovery fed by the app's own mDNS browsing. Until the app engages it, every
// request goes to the fallback (the engine's own mDNS); afterwards it serves the last pass the app
// published, or waits up to the window for the first one. The Elgato maker builds one per engine
// and offers it as its browse feed, which the C feed functions reach through the facade.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/net/discovery/app_fed_discovery.h"

namespace lumora::elgato {

class NativeElgatoDiscovery final : public IElgatoDiscovery, public net::IAppBrowseFeed {
 public:
  // The clock (the wait for the app's first pass) must outlive the discovery.
  NativeElgatoDiscovery(std::shared_ptr<IElgatoDiscovery> fallback, core::IClock& clock);

  // For good: the flag is never cleared.
  void Engage() override;
  // Empties the pass under construction; the last pass stays.
  void BeginBrowse() override;
  // Adds a device when the host is an IP address text not yet in this pass; a port outside
  // 1..65535 becomes 9123. The first add of an address wins.
  void AddBrowsed(std::string_view name, std::string_view host, int port) override;
  // Elgato lights advertise nothing in TXT that the engine reads.
  void AddBrowsedTxt(std::string_view, std::string_view) override {}
  // Publishes the pass and wakes waiters (only the first end wakes anyone).
  void EndBrowse() override;
  bool IsEngaged() const;

  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration window,
                                                      core::CancellationToken token) override;

 private:
  std::shared_ptr<IElgatoDiscovery> fallback_;
  net::AppBrowsePass pass_;
  net::AppFedResults<ElgatoDevice> results_;
};

}  // namespace lumora::elgato
