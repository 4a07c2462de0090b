// Provisioning PDUs: the type in the low six bits of the first byte, the parameters after it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

enum class ProvisioningPduType : std::uint8_t {
  Invite = 0x00,
  Capabilities = 0x01,
  Start = 0x02,
  PublicKey = 0x03,
  InputComplete = 0x04,
  Confirmation = 0x05,
  Random = 0x06,
  Data = 0x07,
  Complete = 0x08,
  Failed = 0x09,
};

// The type's name ("PublicKey"), or its number for a value without one.
std::string ToString(ProvisioningPduType type);

struct ParsedProvisioningPdu {
  ProvisioningPduType Type = ProvisioningPduType::Invite;
  Bytes Parameters;
};

class ProvisioningPdu {
 public:
  static Bytes Start(std::uint8_t algorithm, std::uint8_t public_key, std::uint8_t auth_method,
                     std::uint8_t auth_action, std::uint8_t auth_size);
  static Bytes PublicKey(ByteView key64);
  static Bytes Prefix(ProvisioningPduType type, ByteView parameters);
  // Bits 6-7 of the type byte are ignored. core::ArgumentError "Empty provisioning PDU." for an
  // empty PDU.
  static ParsedProvisioningPdu Parse(ByteView pdu);
};

}  // namespace lumora::mesh
