// The proxy link of a Bluetooth mesh maker (amaran, Godox): one cycle scans a window for a node of
// the mesh, connects to it as a proxy, gives the nodes their keys over it and holds it until it
// drops or is released. The cycle's order, its drop signal and its failure capture are here; each
// maker's steps keep its own texts, states and pauses.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::lights::kit {

// The link of one cycle, once connected.
struct MeshLinkUp {
  std::string device_id;
  std::shared_ptr<net::IGattProxyLink> link;
  // Fires when the link drops, and when the run stops.
  core::CancellationToken dropped;
  core::Duration connect_time{};  // from the connect's start to the open link
};

class MeshProxyLinkSteps {
 public:
  virtual ~MeshProxyLinkSteps() = default;
  // One scan window: the node to connect through, or none.
  virtual core::Task<std::optional<std::string>> ScanAsync(core::CancellationToken stop) = 0;
  // The window found nothing to connect through.
  virtual core::Task<void> NothingFoundAsync(core::CancellationToken stop) = 0;
  // Connecting through the node gave no link.
  virtual core::Task<void> ConnectFailedAsync(const std::string& device_id,
                                              core::CancellationToken stop) = 0;
  // Builds the client over the open link and gives the nodes their keys; false: nothing to hold.
  virtual core::Task<bool> KeysAsync(const MeshLinkUp& up, core::CancellationToken stop) = 0;
  // Holds the link until it drops or is released.
  virtual core::Task<void> HoldAsync(const MeshLinkUp& up, core::CancellationToken stop) = 0;
  // After the cycle, before its link goes: the maker lets its client go.
  virtual core::Task<void> ReleaseAsync() = 0;
  // The cycle failed (a stop is never a failure of its own); the link is gone already.
  virtual core::Task<void> FailedAsync(std::exception_ptr failure, bool stopped,
                                       core::CancellationToken stop) = 0;
};

struct MeshProxyLinkParts {
  std::shared_ptr<net::IMeshTransport> transport;
  core::IClock* clock = nullptr;
  core::Executor executor;
};

// One cycle: scan, connect, keys, hold, then release, the link's disposal and the failure step.
core::Task<void> RunMeshLinkCycleAsync(MeshProxyLinkSteps& steps, MeshProxyLinkParts parts,
                                       core::CancellationToken stop);

// One scan window: `seen` is called with every advert (on the thread that delivers them, one at
// a time) until the scanner is disposed; the window ends once `seen` answered true, at `window`,
// or when any of `ends` fires. No call reaches `seen` after it returns. A scanner that fails to
// start is a failure of the window.
core::Task<void> ScanMeshWindowAsync(net::IMeshTransport& transport, core::IClock& clock,
                                     core::Duration window,
                                     std::vector<core::CancellationToken> ends,
                                     std::function<bool(const net::MeshAdvertisement&)> seen);

}  // namespace lumora::lights::kit
