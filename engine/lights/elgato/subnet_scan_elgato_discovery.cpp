/*
 * Finds lights by sweeping the given subnets on one port and asking hosts for their accessory info
 * over HTTP. DiscoverAsync() collects the subnets, sets the time limit and hands SubnetScanner a
 * recognizer built on RecognizeWith(), which turns a host into a device only if it reports a
 * usable name.
 */
#include "engine/lights/elgato/subnet_scan_elgato_discovery.h"

#include <stdexcept>

#include "engine/base/text/ascii_blank.h"
#include "engine/lights/elgato/elgato_key_light_client.h"

namespace lumora::elgato {

SubnetScanElgatoDiscovery::SubnetScanElgatoDiscovery(SubnetsFn subnets, core::IClock& clock,
                                                     Options options)
    : subnets_(std::move(subnets)), options_(std::move(options)), clock_(clock) {
  // Tests the member, because the options parameter has already been moved from.
  if (!options_.http) throw std::invalid_argument("The subnet scan needs an HTTP client.");
}

core::Task<std::optional<ElgatoDevice>> SubnetScanElgatoDiscovery::RecognizeWith(
    std::shared_ptr<http::IHttpClient> http, int port, boost::asio::ip::address_v4 address,
    core::CancellationToken token) {
  const ElgatoDevice probe{.Address = address, .Port = port};
  ElgatoKeyLightClient client(std::move(http), probe.BaseUri());
  const std::optional<AccessoryInfo> info = co_await client.GetAccessoryInfoAsync(token);
  std::optional<std::string> name;
  // The display name wins; if it is blank, the product name stands in. A host with neither is not
  // taken for a light.
  if (info && !text::IsAsciiBlank(info->DisplayName)) {
    name = info->DisplayName;
  } else if (info && !text::IsAsciiBlank(info->ProductName)) {
    name = info->ProductName;
  }
  if (!name) co_return std::nullopt;
  co_return ElgatoDevice{.Name = *name, .Address = address, .Port = port};
}

core::Task<std::vector<ElgatoDevice>> SubnetScanElgatoDiscovery::DiscoverAsync(
    core::Duration timeout, core::CancellationToken token) {
  // An unset function and one that returns no value both count as no subnets, which ends the sweep
  // before a timer is started.
  std::vector<std::string> subnets =
      subnets_ ? subnets_().value_or(std::vector<std::string>{}) : std::vector<std::string>{};
  if (subnets.empty()) co_return std::vector<ElgatoDevice>{};
  std::shared_ptr<http::IHttpClient> http = options_.http;
  // The sweep stops at whichever comes first, the caller's cancellation or the time limit.
  const core::CancellationSource linked = core::CancellationSource::Linked({token});
  linked.CancelAfter(clock_, timeout);
  // Copies, not this: a worker may finish its probe after a cancelled sweep returned.
  const int port = options_.port;
  net::SubnetScanner::Recognizer<ElgatoDevice> recognize =
      [http, port](boost::asio::ip::address_v4 host, core::CancellationToken t) {
        return RecognizeWith(http, port, host, std::move(t));
      };
  std::vector<ElgatoDevice> found = co_await net::SubnetScanner::ScanAsync<ElgatoDevice>(
      std::move(subnets), options_.port, std::move(recognize), options_.port_probe, kParallelism,
      std::nullopt, linked.Token(), clock_, options_.progress);
  linked.Cancel();  // releases the pending time-out
  co_return found;
}

}  // namespace lumora::elgato
