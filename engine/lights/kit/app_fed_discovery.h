// A maker's discovery fed by the app's own mDNS browsing. Until the app engages it, every request
// goes to the fallback (the engine's own mDNS); afterwards it serves the app's last pass, or waits
// up to the window for one (net::AppFedResults). `Discovery` is the maker's discovery interface,
// whose DiscoverAsync answers a list of `Device`.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/discovery/app_fed_discovery.h"

namespace lumora::lights::kit {

template <class Discovery, class Device>
class AppFedDiscovery : public Discovery {
 public:
  using EmptyPass = typename net::AppFedResults<Device>::EmptyPass;

  bool IsEngaged() const { return results_.IsEngaged(); }

  core::Task<std::vector<Device>> DiscoverAsync(core::Duration window,
                                                core::CancellationToken token) override {
    if (auto fed = co_await results_.DiscoverAsync(window, token)) co_return std::move(*fed);
    co_return co_await fallback_->DiscoverAsync(window, token);
  }

 protected:
  // The clock (the wait for the app's pass) must outlive the discovery.
  AppFedDiscovery(std::shared_ptr<Discovery> fallback, core::IClock& clock, EmptyPass empty)
      : fallback_(std::move(fallback)), results_(clock, empty) {}

  // For good: the flag is never cleared.
  void EngageFeed() { results_.Engage(); }
  void Publish(std::vector<Device> pass) { results_.Publish(std::move(pass)); }

 private:
  const std::shared_ptr<Discovery> fallback_;
  net::AppFedResults<Device> results_;
};

// The same, fed pass by pass through the C feed functions; the maker makes its device of each
// service the app browsed.
template <class Discovery, class Device>
class BrowseFedDiscovery : public AppFedDiscovery<Discovery, Device>, public net::IAppBrowseFeed {
 public:
  void Engage() override { this->EngageFeed(); }
  // Empties the pass under construction; the last pass stays.
  void BeginBrowse() override { pass_.Begin(); }
  // Adds a service when the host is an IP address text not yet in this pass; the first add of an
  // address wins.
  void AddBrowsed(std::string_view name, std::string_view host, int port) override {
    pass_.Add(name, host, port);
  }
  // Appends one TXT string to the service of that address in this pass; dropped without one.
  void AddBrowsedTxt(std::string_view host, std::string_view txt) override {
    pass_.AddTxt(host, txt);
  }
  // Publishes the pass (which wakes waiters unless it is an empty pass the maker passes over).
  void EndBrowse() override {
    std::vector<Device> pass;
    for (const net::AppSighting& s : pass_.End()) pass.push_back(FromSighting(s));
    this->Publish(std::move(pass));
  }

 protected:
  using AppFedDiscovery<Discovery, Device>::AppFedDiscovery;

  virtual Device FromSighting(const net::AppSighting& sighting) const = 0;

 private:
  net::AppBrowsePass pass_;
};

}  // namespace lumora::lights::kit
