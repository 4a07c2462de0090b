// Finds Elgato lights by sweeping IPv4 subnets for hosts that answer on the light's port and
// return an accessory-info record with a name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/net/discovery/subnet_scanner.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::elgato {

class SubnetScanElgatoDiscovery final : public IElgatoDiscovery {
 public:
  using SubnetsFn = std::function<std::optional<std::vector<std::string>>()>;
  static constexpr int kParallelism = 64;

  struct Options {
    // The accessory-info probe's client (required), one for the whole sweep so probes share its
    // connections; the maker makes it with a 5-second time-out.
    std::shared_ptr<http::IHttpClient> http;
    net::SubnetScanner::Probe port_probe;  // none: the scanner's TCP connect
    int port = ElgatoDevice::kDefaultPort;
    // When given, counts the hosts of every sweep and those probed before it ended.
    std::shared_ptr<net::SubnetScanner::Progress> progress;
  };

  // The clock (time-out, probes) must outlive the discovery. Throws std::invalid_argument
  // without a client.
  SubnetScanElgatoDiscovery(SubnetsFn subnets, core::IClock& clock, Options options);

  // Sweeps the subnets asked for now, at most 64 hosts at a time; when the time-out or the token
  // fires, returns what was recognised until then.
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration timeout,
                                                      core::CancellationToken token) override;

 private:
  // A device named by the host's display or product name; none when both are blank. A failed
  // read fails the task. Static: a sweep's worker may still finish a probe after a cancelled
  // sweep returned.
  static core::Task<std::optional<ElgatoDevice>> RecognizeWith(
      std::shared_ptr<http::IHttpClient> http, int port, boost::asio::ip::address_v4 address,
      core::CancellationToken token);

  SubnetsFn subnets_;
  Options options_;
  core::IClock& clock_;
};

}  // namespace lumora::elgato
