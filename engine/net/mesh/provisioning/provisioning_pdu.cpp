/*
 * Builds outgoing provisioning PDUs and splits received ones, without any state. Start lays out
 * its six bytes itself, PublicKey goes through Prefix, and Parse undoes the framing. Parameter
 * lengths are not checked against the type here.
 */
#include "engine/net/mesh/provisioning/provisioning_pdu.h"

#include "engine/core/model/argument_error.h"

namespace lumora::mesh {

std::string ToString(ProvisioningPduType type) {
  switch (type) {
    case ProvisioningPduType::Invite:
      return "Invite";
    case ProvisioningPduType::Capabilities:
      return "Capabilities";
    case ProvisioningPduType::Start:
      return "Start";
    case ProvisioningPduType::PublicKey:
      return "PublicKey";
    case ProvisioningPduType::InputComplete:
      return "InputComplete";
    case ProvisioningPduType::Confirmation:
      return "Confirmation";
    case ProvisioningPduType::Random:
      return "Random";
    case ProvisioningPduType::Data:
      return "Data";
    case ProvisioningPduType::Complete:
      return "Complete";
    case ProvisioningPduType::Failed:
      return "Failed";
  }
  // Reached for types outside the enum, which Parse can produce because it casts whatever six bits
  // arrive: a first byte of 0x2A gives "42".
  return std::to_string(static_cast<unsigned>(type));
}

Bytes ProvisioningPdu::Start(std::uint8_t algorithm, std::uint8_t public_key,
                             std::uint8_t auth_method, std::uint8_t auth_action,
                             std::uint8_t auth_size) {
  return {static_cast<std::uint8_t>(ProvisioningPduType::Start),
          algorithm,
          public_key,
          auth_method,
          auth_action,
          auth_size};
}

Bytes ProvisioningPdu::PublicKey(ByteView key64) {
  return Prefix(ProvisioningPduType::PublicKey, key64);
}

Bytes ProvisioningPdu::Prefix(ProvisioningPduType type, ByteView parameters) {
  Bytes pdu;
  pdu.reserve(parameters.size() + 1);
  pdu.push_back(static_cast<std::uint8_t>(type));
  pdu.insert(pdu.end(), parameters.begin(), parameters.end());
  return pdu;
}

ParsedProvisioningPdu ProvisioningPdu::Parse(ByteView pdu) {
  // Must come before the first byte is read and before begin() + 1 is formed.
  if (pdu.empty()) throw core::ArgumentError("pdu", "Empty provisioning PDU.");
  // A first byte of 0xC3 gives 0x03, PublicKey. The parameters are copied, so the result outlives
  // the view; a one-byte PDU gives empty parameters.
  return {static_cast<ProvisioningPduType>(pdu[0] & 0x3F), Bytes(pdu.begin() + 1, pdu.end())};
}

}  // namespace lumora::mesh
