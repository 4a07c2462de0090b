// The sockets under the mDNS listener, as an interface so that tests can inject packets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace lumora::net {

class IMdnsTransport {
 public:
  // Called with each received datagram, possibly from several threads at once.
  using PacketCallback = std::function<void(std::span<const std::uint8_t> packet)>;

  // One run of the transport. Disposing it (or destroying it) stops receiving and closes the
  // run's sockets; a second Dispose does nothing.
  class Handle {
   public:
    virtual ~Handle() = default;
    virtual void Dispose() = 0;
  };

  virtual ~IMdnsTransport() = default;

  // Opens the sockets and starts receiving. Throws when the transport cannot start at all.
  virtual std::unique_ptr<Handle> Start(PacketCallback on_packet) = 0;
  // Sends the packet to 224.0.0.251:5353 out of every socket of the current run; nothing while
  // stopped. Failures on one socket do not stop the others.
  virtual void Send(std::span<const std::uint8_t> packet) = 0;
};

}  // namespace lumora::net
