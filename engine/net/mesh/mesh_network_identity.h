// The identity of one mesh network in proxy advertisements: its network id and identity key, and
// whether a proxy advertisement's service data names this network (or one node of it).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

enum class MeshIdentityVerdict : std::int32_t {
  None = 0,     // nothing comparable in the service data
  Ours = 1,     // this network, or the expected node of it
  Foreign = 2,  // a proxy identity of another network or node
};

class MeshNetworkIdentity {
 public:
  explicit MeshNetworkIdentity(ByteView net_key);

  const Bytes& NetworkId() const { return network_id_; }
  const Bytes& IdentityKey() const { return identity_key_; }

  // `service_data` starts with the Mesh Proxy service UUID, least significant byte first.
  MeshIdentityVerdict Classify(ByteView service_data,
                               std::optional<std::uint16_t> unicast = std::nullopt) const;
  Bytes NodeIdentityHash(ByteView random, std::uint16_t unicast) const;

 private:
  Bytes network_id_;
  Bytes identity_key_;
};

}  // namespace lumora::mesh
