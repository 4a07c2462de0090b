// The WLED discovery fed by the app's own mDNS browsing (lights::kit::AppFedDiscovery). The app
// delivers the shared "_wled._tcp" service through the Razer feed (net::NativeRazerDiscovery),
// which commits the WLED half of each pass here. Until the app engages it, every request goes to
// the fallback (the engine's own mDNS); afterwards it serves the last committed list, or waits up
// to the window for the first one.
#pragma once

#include <memory>
#include <vector>

#include "engine/lights/kit/app_fed_discovery.h"
#include "engine/lights/wled/i_wled_discovery.h"
#include "engine/net/discovery/native_razer_discovery.h"

namespace lumora::wled {

class NativeWledDiscovery final : public lights::kit::AppFedDiscovery<IWledDiscovery, WledDevice>,
                                  public net::NativeRazerDiscovery::IWledSink {
 public:
  // The clock (the wait for the first commit) must outlive the discovery.
  NativeWledDiscovery(std::shared_ptr<IWledDiscovery> fallback, core::IClock& clock);

  // For good: the flag is never cleared.
  void Engage() override { EngageFeed(); }
  // The WLED services of one pass: the port as advertised (80 without one) and the MAC of their
  // TXT strings. Only the first commit wakes waiters.
  void Commit(std::vector<net::NativeRazerDiscovery::Sighting> wled) override;
  void Commit(std::vector<WledDevice> devices) { Publish(std::move(devices)); }
};

}  // namespace lumora::wled
