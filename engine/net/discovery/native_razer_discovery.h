// The app's browse feed of the shared WLED web service ("_wled._tcp"), which Razer Key Light
// Chroma lights and WLED devices both advertise. Each pass is sorted by WledService::IsRazer: the
// Razer results stay here as the pass's sightings, the rest go to the WLED feed connected to it.
// Until the app engages it, DiscoverAsync has no engine browser of its own to ask and finds
// nothing. The engine's services own one, which both makers receive.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/discovery/app_fed_discovery.h"

namespace lumora::net {

class NativeRazerDiscovery final : public IAppBrowseFeed {
 public:
  static constexpr int kDefaultPort = 10003;

  // One browsed service as the app delivered it.
  struct Sighting {
    std::string Name;
    boost::asio::ip::address Address;
    int Port = kDefaultPort;
    int AdvertisedPort = 0;  // the app's port when it was valid, else 0
    std::vector<std::string> Txt;
    friend bool operator==(const Sighting&, const Sighting&) = default;
  };

  // Where the WLED half of each pass goes.
  class IWledSink {
   public:
    virtual ~IWledSink() = default;
    virtual void Engage() = 0;
    virtual void Commit(std::vector<Sighting> wled) = 0;
  };

  // The clock (the wait for the app's first pass) must outlive the discovery.
  explicit NativeRazerDiscovery(core::IClock& clock);

  // Connects the WLED feed; it is engaged at once when this feed already is, and handed the last
  // WLED half when a pass has ended. Kept weakly: the sink owns its own lifetime.
  void ConnectWled(std::shared_ptr<IWledSink> sink);

  // For good; engages the WLED feed too.
  void Engage() override;
  bool IsEngaged() const;
  // Empties the pass under construction; the last pass stays.
  void BeginBrowse() override;
  // Adds a service when the host is an IP address text not yet in this pass; a port outside
  // 1..65535 becomes 10003 with no advertised port. The first add of an address wins.
  void AddBrowsed(std::string_view name, std::string_view host, int port) override;
  // Appends a TXT string to the service of that address in this pass; dropped without one.
  void AddBrowsedTxt(std::string_view host, std::string_view txt) override;
  // Sorts the pass: the Razer sightings become the last pass (waking waiters; only the first
  // end wakes anyone), the WLED ones are committed to the WLED feed.
  void EndBrowse() override;

  // Engaged: the last pass's Razer sightings at once, or those of the first pass to end within
  // the window (none when none ends). Not engaged: none.
  core::Task<std::vector<Sighting>> DiscoverAsync(core::Duration window,
                                                  core::CancellationToken token);

 private:
  AppBrowsePass pass_;
  AppFedResults<Sighting> results_;
  mutable std::mutex mu_;  // the WLED feed and its last half
  std::optional<std::vector<Sighting>> last_wled_;
  std::weak_ptr<IWledSink> wled_;
};

}  // namespace lumora::net
