// A mesh link connect that disposal does not wait for: the bridge's connect takes no cancellation
// and may wait for its own time-out, so it runs apart and a link that arrives too late is let go.
#pragma once

#include <memory>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::net {

enum class MeshLinkRole { kProxy, kProvisioning };

// OperationCanceled when `token` fires first; the late link is then disposed on arrival.
core::Task<std::shared_ptr<IGattProxyLink>> ConnectMeshLinkAsync(
    std::shared_ptr<IMeshTransport> transport, std::string device_id, MeshLinkRole role,
    core::Executor executor, core::CancellationToken token);

}  // namespace lumora::net
