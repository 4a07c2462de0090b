// One access message to the lower-transport PDUs of one mesh, and reassembled PDUs back to access
// messages: the upper transport layer (application or device key, 32-bit TransMIC) over the
// stateless layers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/net/mesh/mesh_crypto.h"
#include "engine/net/mesh/mesh_layers.h"

namespace lumora::mesh {

struct ReassembledPdu {
  Bytes upper_pdu;
  std::uint32_t seq_auth = 0;
  std::uint16_t source = 0;
  std::uint16_t destination = 0;
  bool akf = false;
  std::uint8_t aid = 0;
};

class MeshMessageCodec {
 public:
  // The keys of one mesh, its IV index and the engine's own unicast address in it.
  class Session {
   public:
    Session(ByteView net_key, ByteView app_key, std::uint16_t source_address,
            std::uint32_t iv_index);

    const Bytes& AppKey() const { return app_key_; }
    std::uint32_t IvIndex() const { return iv_index_; }
    std::uint16_t SourceAddress() const { return source_address_; }
    std::uint8_t Nid() const { return keys_.nid; }
    const Bytes& EncryptionKey() const { return keys_.encryption_key; }
    const Bytes& PrivacyKey() const { return keys_.privacy_key; }
    const NetworkKeys& Keys() const { return keys_; }
    std::uint8_t Aid() const { return aid_; }

   private:
    Bytes app_key_;
    std::uint16_t source_address_;
    std::uint32_t iv_index_;
    NetworkKeys keys_;
    std::uint8_t aid_;
  };

  struct LowerTransportMessage {
    std::uint32_t seq_auth = 0;
    std::vector<Bytes> pdus;
    bool IsSegmented() const { return !pdus.empty() && !pdus[0].empty() && (pdus[0][0] & 0x80); }
    bool operator==(const LowerTransportMessage&) const = default;
  };

  struct IncomingAccess {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::uint32_t opcode = 0;
    Bytes parameters;
    bool operator==(const IncomingAccess&) const = default;
  };

  static LowerTransportMessage EncodeAccess(const Session& session, std::uint32_t opcode,
                                            ByteView parameters, std::uint16_t destination,
                                            std::uint32_t seq);
  static LowerTransportMessage EncodeDeviceKeyAccess(const Session& session, ByteView device_key,
                                                     std::uint32_t opcode, ByteView parameters,
                                                     std::uint16_t destination, std::uint32_t seq);
  static LowerTransportMessage Split(ByteView upper_pdu, bool akf, std::uint8_t aid,
                                     std::uint32_t seq);
  // Nothing when the keys do not open it (wrong AID, no device key, a bad TransMIC). An access
  // PDU shorter than its opcode throws.
  static std::optional<IncomingAccess> DecodeReassembled(const Session& session,
                                                         const std::optional<Bytes>& device_key,
                                                         const ReassembledPdu& pdu);

  static Bytes ApplicationNonce(std::uint32_t seq, std::uint16_t src, std::uint16_t dst,
                                std::uint32_t iv_index);
  static Bytes DeviceNonce(std::uint32_t seq, std::uint16_t src, std::uint16_t dst,
                           std::uint32_t iv_index);
};

}  // namespace lumora::mesh
