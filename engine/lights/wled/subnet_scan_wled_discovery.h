// Finds WLED devices by sweeping IPv4 subnets for hosts that answer on port 80 with WLED's JSON
// state and info carrying a MAC.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/wled/i_wled_discovery.h"
#include "engine/net/discovery/subnet_scanner.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::wled {

struct SubnetScanWledDiscoveryOptions {
  net::SubnetScanner::Probe port_probe;              // none: the scanner's TCP connect
  std::shared_ptr<core::ILightSightings> sightings;  // none: not reported
  int port = WledDevice::kDefaultPort;
};

class SubnetScanWledDiscovery final : public IWledDiscovery {
 public:
  using SubnetsFn = std::function<std::vector<std::string>()>;
  using Options = SubnetScanWledDiscoveryOptions;
  static constexpr int kParallelism = 64;

  // What one sweep found, and how far it got.
  struct Sweep {
    std::vector<WledDevice> devices;
    std::uint64_t hosts = 0;   // of the subnets asked for
    std::uint64_t probed = 0;  // whose port probe ended before the sweep did
  };

  // The probes' HTTP client is required; the clock (window, probes) must outlive the discovery.
  SubnetScanWledDiscovery(SubnetsFn subnets, std::shared_ptr<http::IHttpClient> http,
                          core::IClock& clock, Options options = {});

  core::Task<std::vector<WledDevice>> DiscoverAsync(core::Duration window,
                                                    core::CancellationToken token) override;
  // Sweeps the subnets asked for now, at most 64 hosts at a time; when the window or the token
  // ends it, keeps what was recognised until then.
  core::Task<Sweep> SweepAsync(core::Duration window, core::CancellationToken token);
  // A device when the host answers with info and a usable MAC; a failed read fails the task.
  core::Task<std::optional<WledDevice>> RecognizeAsync(boost::asio::ip::address_v4 address,
                                                       core::CancellationToken token);

 private:
  // Static: a sweep's worker may still finish a probe after a cancelled sweep returned.
  static core::Task<std::optional<WledDevice>> RecognizeWith(
      std::shared_ptr<http::IHttpClient> http, int port,
      std::shared_ptr<core::ILightSightings> sightings, boost::asio::ip::address_v4 address,
      core::CancellationToken token);

  SubnetsFn subnets_;
  std::shared_ptr<http::IHttpClient> http_;
  core::IClock& clock_;
  Options options_;
};

}  // namespace lumora::wled
