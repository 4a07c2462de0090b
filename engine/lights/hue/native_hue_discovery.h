// The Hue discovery fed by the app's own mDNS browsing. Until the app engages it, every request
// goes to the fallback (the engine's own mDNS); afterwards it serves the last pass the app
// published while that pass lists a bridge, or waits up to the window for the next such pass.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/hue/hue_discovery.h"
#include "engine/net/discovery/app_fed_discovery.h"

namespace lumora::hue {

class NativeHueDiscovery final : public IHueDiscovery, public net::IAppBrowseFeed {
 public:
  // The clock (the wait for the app's pass) must outlive the discovery.
  NativeHueDiscovery(std::shared_ptr<IHueDiscovery> fallback, core::IClock& clock);

  void Engage() override;
  bool IsEngaged() const;
  void BeginBrowse() override;
  // Adds a bridge when the host is an IP address text not yet in this pass; a port outside
  // 1..65535 becomes 443; an empty name becomes "Hue Bridge". The first add of an address wins.
  void AddBrowsed(std::string_view name, std::string_view host, int port) override;
  void AddBrowsedTxt(std::string_view host, std::string_view txt) override;
  void EndBrowse() override;

  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(
      core::Duration window, core::CancellationToken cancel) override;

 private:
  const std::shared_ptr<IHueDiscovery> fallback_;
  net::AppBrowsePass pass_;
  net::AppFedResults<HueDiscoveredBridge> results_;
};

}  // namespace lumora::hue
