// Tuya discovery over UDP: listens on ports 6666, 6667 and 7000 (address reuse on) for the
// lights' broadcasts for a bounded time and meanwhile sends the discovery request to port 7000
// of each interface's broadcast address every 2 s. Each call owns its sockets and tasks; one
// instance serves any number of calls at once. Interfaces come from a function so that tests
// never send to a real network.
#pragma once

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/lights/tuya/tuya_discovered_device.h"
#include "engine/lights/tuya/tuya_network.h"

namespace lumora::tuya {

class UdpTuyaDiscovery final : public ITuyaDiscovery {
 public:
  using Interfaces = std::function<std::vector<TuyaInterface>()>;

  static constexpr std::array<std::uint16_t, 3> kPorts = {6666, 6667, 7000};
  static constexpr std::uint16_t kRequestPort = 7000;
  static constexpr core::Duration kRequestInterval = std::chrono::seconds(2);

  // The clock times the listening window and the request pauses. No interfaces function means
  // TuyaNetwork::LocalInterfaces.
  explicit UdpTuyaDiscovery(core::IClock& clock, Interfaces interfaces = {});

  core::Task<std::vector<TuyaDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override;

 private:
  struct Found;
  using Socket = boost::asio::ip::udp::socket;

  static std::shared_ptr<Socket> Bind(const core::Executor& strand, std::uint16_t port);
  static core::Task<void> ListenAsync(std::shared_ptr<Socket> socket, std::shared_ptr<Found> found,
                                      core::CancellationToken token);
  static core::Task<void> RequestLoopAsync(core::IClock& clock, Interfaces interfaces,
                                           core::CancellationToken token);

  core::IClock& clock_;
  Interfaces interfaces_;
};

}  // namespace lumora::tuya
