// The proxy link of a Bluetooth mesh maker (amaran, Godox): one cycle scans a window for a node of
// the mesh, connects to it as a proxy, gives the nodes their keys over it and holds it until it
// drops or is released. The cycle's order, its drop signal and its failure capture are here; each
// maker's steps keep its own texts, states and pauses.
#pragma once

#include <fmt/format.h>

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
#include "engine/net/mesh/provisioning/provisioner.h"

namespace lumora::lights::kit {

// The link of one cycle, once connected.
struct MeshLinkUp {
  std::string device_id;
  std::shared_ptr<net::IGattProxyLink> link;
  // Fires when the link drops, and when the run stops.
  core::CancellationToken dropped;
  core::Duration connect_time{};  // from the connect's start to the open link
};

// A maker's steps of one cycle.
struct MeshLinkSteps {
  // One scan window: the node to connect through, or none.
  std::function<core::Task<std::optional<std::string>>(core::CancellationToken stop)> scan;
  // The window found nothing to connect through.
  std::function<core::Task<void>(core::CancellationToken stop)> nothing_found;
  // Connecting through the node gave no link.
  std::function<core::Task<void>(const std::string& device_id, core::CancellationToken stop)>
      connect_failed;
  // Builds the client over the open link and gives the nodes their keys; false: nothing to hold.
  std::function<core::Task<bool>(const MeshLinkUp& up, core::CancellationToken stop)> keys;
  // Holds the link until it drops or is released.
  std::function<core::Task<void>(const MeshLinkUp& up, core::CancellationToken stop)> hold;
  // After the cycle, before its link goes: the maker lets its client go.
  std::function<core::Task<void>()> release;
  // The cycle failed (a stop is never a failure of its own); the link is gone already.
  std::function<core::Task<void>(std::exception_ptr failure, bool stopped,
                                 core::CancellationToken stop)>
      failed;
};

struct MeshProxyLinkParts {
  std::shared_ptr<net::IMeshTransport> transport;
  core::IClock* clock = nullptr;
  core::Executor executor;
};

// One cycle: scan, connect, keys, hold, then release, the link's disposal and the failure step.
core::Task<void> RunMeshLinkCycleAsync(MeshLinkSteps steps, MeshProxyLinkParts parts,
                                       core::CancellationToken stop);

// One scan window: `seen` is called with every advert (on the thread that delivers them, one at
// a time) until the scanner is disposed; the window ends once `seen` answered true, at `window`,
// or when any of `ends` fires. No call reaches `seen` after it returns. A scanner that fails to
// start is a failure of the window.
core::Task<void> ScanMeshWindowAsync(net::IMeshTransport& transport, core::IClock& clock,
                                     core::Duration window,
                                     std::vector<core::CancellationToken> ends,
                                     std::function<bool(const net::MeshAdvertisement&)> seen);

// A pairing scan: every unprovisioned node heard within `window`, one advert per device in the
// order first seen, each a later advert over what it lacks of the earlier (an amaran product code
// once seen stays).
core::Task<std::vector<net::MeshAdvertisement>> ScanUnprovisionedMeshAsync(
    net::IMeshTransport& transport, core::IClock& clock, core::Duration window,
    core::CancellationToken token);

// Provisions the node on a pairing `link`, then disposes the provisioner and the link either way
// (the provider connects to the light afresh as a proxy node). A failure other than a
// cancellation goes to `failed` before it is rethrown.
core::Task<mesh::ProvisioningResult> ProvisionOverLinkAsync(
    std::shared_ptr<net::IGattProxyLink> link, core::IClock& clock,
    mesh::ProvisioningParameters parameters, core::CancellationToken token,
    std::function<void(std::exception_ptr)> failed, mesh::ProvisionerTestSeam seam = {});

// The key of one shared proxy link: lights whose records have equal network and app keys and
// source address share it.
template <class Record>
std::string MeshKeyOf(const Record& r) {
  return fmt::format("{:02X}:{:02X}:{:04X}", fmt::join(r.NetKey, ""), fmt::join(r.AppKey, ""),
                     r.SourceAddress);
}

}  // namespace lumora::lights::kit
