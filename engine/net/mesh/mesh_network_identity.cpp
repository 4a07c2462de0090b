/*
 * Derives a network's id and identity key once from its key, then compares proxy advertisements
 * with them. A network advertisement is matched directly, a node advertisement by recomputing its
 * hash for the expected address.
 */
#include "engine/net/mesh/mesh_network_identity.h"

#include <algorithm>
#include <stdexcept>

namespace lumora::mesh {

MeshNetworkIdentity::MeshNetworkIdentity(ByteView net_key) {
  if (net_key.size() != kKeySize) throw std::invalid_argument("netKey must be 16 bytes.");
  network_id_ = MeshCrypto::K3(net_key);
  identity_key_ = MeshCrypto::NetworkIdentityKey(net_key);
}

MeshIdentityVerdict MeshNetworkIdentity::Classify(ByteView data,
                                                  std::optional<std::uint16_t> unicast) const {
  // The service UUID 0x1828 arrives low byte first, followed by the identity type.
  if (data.size() < 3 || data[0] != 0x28 || data[1] != 0x18) return MeshIdentityVerdict::None;
  switch (data[2]) {
    case 0x00:
      // UUID, type and an 8-byte network id make 11 bytes.
      if (data.size() != 11) return MeshIdentityVerdict::None;
      return std::equal(data.begin() + 3, data.end(), network_id_.begin())
                 ? MeshIdentityVerdict::Ours
                 : MeshIdentityVerdict::Foreign;
    case 0x01: {
      // Here 8 hash bytes and 8 random bytes follow, 19 in all. Without an expected address there
      // is nothing to hash, hence None and not Foreign.
      if (data.size() != 19 || !unicast) return MeshIdentityVerdict::None;
      const Bytes hash = NodeIdentityHash(data.subspan(11, 8), *unicast);
      return std::equal(hash.begin(), hash.end(), data.begin() + 3) ? MeshIdentityVerdict::Ours
                                                                    : MeshIdentityVerdict::Foreign;
    }
    default:
      return MeshIdentityVerdict::None;
  }
}

Bytes MeshNetworkIdentity::NodeIdentityHash(ByteView random, std::uint16_t unicast) const {
  if (random.size() != 8) throw std::invalid_argument("random must be 8 bytes.");
  // The block is six zero bytes, the random value, then the address high byte first; the hash is
  // the last 8 bytes of its encryption.
  Bytes block(16, 0);
  std::copy(random.begin(), random.end(), block.begin() + 6);
  block[14] = static_cast<std::uint8_t>(unicast >> 8);
  block[15] = static_cast<std::uint8_t>(unicast);
  const Bytes out = MeshCrypto::AesEncryptBlock(identity_key_, block);
  return Bytes(out.begin() + 8, out.end());
}

}  // namespace lumora::mesh
