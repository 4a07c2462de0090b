// The stateless mesh layers: access opcodes, lower-transport framing and Segment Acknowledgment
// parsing, and network PDU sealing with header obfuscation. Every multi-byte field is big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

// With its one header byte, a full unsegmented PDU is 16 bytes.
inline constexpr std::size_t kMaxUnsegmentedUpperPdu = 15;
// With the four header bytes of a segment this also makes 16.
inline constexpr std::size_t kSegmentSize = 12;
// The segment index and the last index have five bits each, so 0 to 31 is all they can express.
inline constexpr std::size_t kMaxSegments = 32;

struct AccessMessage {
  std::uint32_t opcode = 0;
  Bytes parameters;
};

class AccessLayer {
 public:
  static Bytes EncodeOpcode(std::uint32_t opcode);
  static Bytes Encode(std::uint32_t opcode, ByteView parameters);
  // Throws std::invalid_argument when the PDU is empty or ends inside its opcode.
  static AccessMessage Decode(ByteView access_pdu);
};

// The low 13 bits of the sequence value passed to SegmentAccess, and a 32-bit field with room for
// one bit per segment.
struct SegmentAck {
  std::uint16_t seq_zero = 0;
  std::uint32_t block_ack = 0;
};

class TransportLayer {
 public:
  static Bytes FrameUnsegmentedAccess(ByteView upper_pdu, bool akf, std::uint8_t aid);
  // Refuses an upper PDU that needs more than 32 segments.
  static std::vector<Bytes> SegmentAccess(ByteView upper_pdu, bool akf, std::uint8_t aid,
                                          std::uint32_t seq_auth, bool szmic);
  static std::optional<SegmentAck> TryParseSegmentAck(ByteView control_pdu);
};

// Open returns this after the MIC has verified, so a caller does not see fields from a rejected
// PDU.
struct OpenedNetworkPdu {
  Bytes transport_pdu;
  std::uint32_t seq = 0;
  std::uint16_t src = 0;
  std::uint16_t dst = 0;
  bool ctl = false;
  std::uint8_t ttl = 0;
};

class NetworkLayer {
 public:
  static Bytes SealCore(ByteView nonce, bool ctl, std::uint8_t ttl, std::uint32_t seq,
                        std::uint16_t src, std::uint16_t dst, ByteView transport_pdu,
                        const NetworkKeys& keys, std::uint32_t iv_index, std::size_t net_mic_size);
  static std::optional<OpenedNetworkPdu> Open(ByteView network_pdu, const NetworkKeys& keys,
                                              std::uint32_t iv_index);
  // The result is 16 bytes, of which sealing and opening use the first six as the header mask.
  static Bytes ComputePecb(ByteView privacy_key, std::uint32_t iv_index, ByteView encrypted);
};

}  // namespace lumora::mesh
