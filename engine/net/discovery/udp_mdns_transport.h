// The mDNS sockets: one UDP socket per usable local IPv4 address, bound to 0.0.0.0:5353 with
// address and port reuse (so it coexists with Avahi) and joined to 224.0.0.251 on that address.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/net/discovery/mdns_transport.h"

namespace lumora::net {

class UdpMdnsTransport final : public IMdnsTransport {
 public:
  static constexpr std::uint16_t kPort = 5353;
  static const boost::asio::ip::address_v4 kGroup;  // 224.0.0.251

  // Receives on the given executor (each socket on a strand of it). The owner disposes the
  // transport (DisposeAsync) before destroying it: the receive loops run until then.
  explicit UdpMdnsTransport(core::Executor executor);
  ~UdpMdnsTransport() override;

  // Sockets are opened in the calling thread's network namespace. Throws once disposal began.
  std::unique_ptr<Handle> Start(PacketCallback on_packet) override;
  void Send(std::span<const std::uint8_t> packet) override;
  // Stops every run and waits until its receive loops have ended.
  core::Task<void> DisposeAsync();

  // The IPv4 addresses of interfaces that are up, not loopback and multicast-capable, without
  // 0.0.0.0 and link-local 169.254.x.x addresses.
  static std::vector<boost::asio::ip::address_v4> LocalIPv4Addresses();

 private:
  struct Impl;
  class RunHandle;
  std::shared_ptr<Impl> impl_;
  core::TaskScope scope_;  // the receive loops of every run
};

}  // namespace lumora::net
