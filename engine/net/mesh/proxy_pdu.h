// Proxy PDU framing over one GATT characteristic pair: segmentation (SAR) against the largest
// write the link accepts, reassembly of received PDUs, the collector that keeps a receiver's list
// able to complete, and the Set Filter Type proxy configuration message.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

enum class ProxySar : std::uint8_t {
  Complete = 0x00,
  First = 0x40,
  Continuation = 0x80,
  Last = 0xC0,
};

inline constexpr std::uint8_t kProxyTypeNetwork = 0;
inline constexpr std::uint8_t kProxyTypeBeacon = 1;
inline constexpr std::uint8_t kProxyTypeConfiguration = 2;
inline constexpr std::uint8_t kProxyTypeProvisioning = 3;

struct ProxyMessage {
  bool complete = false;
  Bytes message;
  std::uint8_t type = 0;
};

class ProxyPdu {
 public:
  static std::vector<Bytes> Segment(ByteView message, std::uint8_t type, std::int32_t mtu);
  static Bytes Frame(ProxySar sar, std::uint8_t type, ByteView data);
  // Never throws: input it cannot complete is reported as not complete.
  static ProxyMessage Reassemble(const std::vector<Bytes>& pdus);
};

// A receiver's list of proxy PDUs not yet reassembled. A list that can no longer complete (it
// starts with a continuation or last segment, holds a complete PDU or an empty one after an
// unfinished first segment) is trimmed to its last first segment, or cleared, so one bad
// notification never silences the link; the list never holds more than 4 KiB.
class ProxyPduCollector {
 public:
  static constexpr std::size_t kMaxBytes = 4096;

  // The complete message once `pdu` finished one.
  std::optional<ProxyMessage> Offer(Bytes pdu);
  std::size_t Held() const { return pdus_.size(); }

 private:
  void TrimToViable();
  std::vector<Bytes> pdus_;
  std::size_t bytes_ = 0;
};

class ProxyConfig {
 public:
  static constexpr std::uint8_t kAcceptList = 0x00;
  static constexpr std::uint8_t kRejectList = 0x01;

  // The proxy PDUs (type 2) of one Set Filter Type message, sealed under the proxy nonce.
  static std::vector<Bytes> SetFilterType(const NetworkKeys& keys, std::uint16_t source,
                                          std::uint32_t seq, std::uint32_t iv_index,
                                          std::uint8_t filter_type, std::int32_t mtu);
};

}  // namespace lumora::mesh
