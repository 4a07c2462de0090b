/*
 * Picks the transport's connect call by role and hands it to ConnectApartAsync, which runs it
 * detached and waits for it under the token.
 */
#include "engine/net/ble/mesh_link_connect.h"

namespace lumora::net {

core::Task<std::shared_ptr<IGattProxyLink>> ConnectMeshLinkAsync(
    std::shared_ptr<IMeshTransport> transport, std::string device_id, MeshLinkRole role,
    core::Executor executor, core::CancellationToken token) {
  // The lambda owns the transport and the id because the detached connect can outlive a cancelled
  // caller.
  return ConnectApartAsync<IGattProxyLink>(
      [transport = std::move(transport), device_id = std::move(device_id), role] {
        return role == MeshLinkRole::kProxy ? transport->ConnectProxyAsync(device_id)
                                            : transport->ConnectForProvisioningAsync(device_id);
      },
      std::move(executor), std::move(token), "mesh link connect");
}

}  // namespace lumora::net
