// A proxy connect that disposal does not wait for: the bridge's connect takes no cancellation
// and may wait for its own time-out, so it runs apart and a link that arrives too late is let go.
#pragma once

#include <memory>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::godox {

enum class GodoxConnectRole { kProxy, kProvisioning };

// OperationCanceled when `token` fires first; the late link is then disposed on arrival.
core::Task<std::shared_ptr<net::IGattProxyLink>> ConnectAsync(
    std::shared_ptr<net::IMeshTransport> transport, std::string device_id, GodoxConnectRole role,
    core::Executor executor, core::CancellationToken token);

}  // namespace lumora::godox
