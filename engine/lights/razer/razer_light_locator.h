// Finds a Key Light Chroma that has just joined the local network after its Wi-Fi set-up: sweeps
// the local IPv4 /24 subnets for a host on port 10003 that completes the opening exchange,
// skipping the lights already known, until one answers or the search time runs out. Holds no
// state between searches.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/razer/razer_light_connection.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace lumora::razer {

class RazerLightLocator {
 public:
  static constexpr core::Duration kSearchLimit = std::chrono::seconds(45);
  static constexpr core::Duration kPause = std::chrono::seconds(3);
  static constexpr int kParallelism = 64;
  using Address4 = boost::asio::ip::address_v4;
  // Opens a link to port 10003 of the address.
  using Connector = std::function<core::Task<std::shared_ptr<IRazerLightConnection>>(
      Address4, core::CancellationToken)>;

  // The local subnets with the scanner's own port probe. The clock must outlive the search.
  static core::Task<std::optional<Address4>> FindNewlyJoinedAsync(
      std::vector<std::string> known, Connector connector, core::IClock& clock,
      core::CancellationToken token, core::Duration limit = kSearchLimit);
  // Fails only with the caller's cancellation.
  static core::Task<std::optional<Address4>> FindNewlyJoinedAsync(
      std::vector<std::string> known, std::vector<std::string> subnets, Connector connector,
      net::SubnetScanner::Probe probe, core::Duration limit, core::Duration pause,
      core::IClock& clock, core::CancellationToken token);

  // "a.b.c.0/24" for every unicast IPv4 address of an interface that is up and not a loopback.
  static std::vector<std::string> LocalSubnets();
};

}  // namespace lumora::razer
