// The discovery datagrams of Tuya lights: the four forms they arrive in (55AA plain or under the
// broadcast key, 6699 under it, or a bare payload), the device record they describe and the
// discovery request the system sends to port 7000. The broadcast key is public (the MD5 of a
// constant of the protocol), so nothing read here is authenticated.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_bytes.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_discovered_device.h"

namespace lumora::tuya {

struct TuyaBroadcast {
  // MD5 of "yGAdlopoPVldABfn", computed once.
  static const Key16& Key();
  // The JSON text of a datagram, or none when it cannot be read.
  static std::optional<std::string> Decrypt(ByteView datagram);
  // None for text that is not a JSON object with a non-empty "gwId".
  static std::optional<TuyaDiscoveredDevice> Parse(std::string_view text,
                                                   const boost::asio::ip::address& sender);
  // {"from": "app", "ip": "<local>"} in a 6699 frame of command 37 under the broadcast key.
  static Bytes Request(const boost::asio::ip::address_v4& local, ByteView nonce);
};

}  // namespace lumora::tuya
