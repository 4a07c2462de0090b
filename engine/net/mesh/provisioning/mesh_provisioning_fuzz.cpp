// libFuzzer target for the provisioning PDUs an unprovisioned node sends over PB-GATT, read as
// the provisioner does: proxy PDUs of type Provisioning collected, each PDU parsed, a public key
// imported for ECDH (it must be a point of P-256) against a fixed key pair, and a node's random
// checked against its confirmation. mesh_provisioner_fuzz drives the whole exchange.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>

#include "engine/net/mesh/provisioning/provisioning_crypto.h"
#include "engine/net/mesh/provisioning/provisioning_pdu.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::mesh;

const EphemeralKeyPair& Pair() {
  static const EphemeralKeyPair pair = ProvisioningCrypto::GenerateKeyPair();
  return pair;
}

void Read(const ParsedProvisioningPdu& pdu) {
  (void)ToString(pdu.Type);
  if (pdu.Type == ProvisioningPduType::PublicKey &&
      pdu.Parameters.size() == ProvisioningCrypto::kPublicKeySize) {
    try {
      const Bytes secret = ProvisioningCrypto::SharedSecret(Pair(), pdu.Parameters);
      lumora::fuzz::Check(secret.size() == ProvisioningCrypto::kSecretSize);
    } catch (const std::invalid_argument&) {
      // Not a point of the curve: the provisioner gives up with that text.
    }
  }
  if (pdu.Type == ProvisioningPduType::Random) {
    const Bytes key(16, 0x42);
    const Bytes auth(16, 0);
    (void)ProvisioningCrypto::Confirmation(key, pdu.Parameters, auth);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  ProxyPduCollector collector;
  for (int i = 0; i < 64 && !in.Empty(); ++i) {
    const std::optional<ProxyMessage> message = collector.Offer(in.Piece());
    if (!message || message->type != kProxyTypeProvisioning) continue;
    try {
      Read(ProvisioningPdu::Parse(message->message));
    } catch (const std::exception&) {
      // A PDU that does not parse fails the exchange; that is the provisioner's answer.
    }
  }
  return 0;
}
