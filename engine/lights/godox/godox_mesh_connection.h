// One proxy link into the engine's Godox mesh, shared by every Godox light of that mesh: it scans
// for an advert of a known node, connects to it, gives each node it can reach the application key
// and binds the key to the Godox vendor model, then holds the link and configures nodes that join
// later until the link drops, and scans again. Each light has a view onto it that owns the light's
// writer, whose sends go through the link's client for that light's node.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/lights/godox/godox_light_record.h"
#include "engine/lights/godox/godox_light_writer.h"
#include "engine/lights/godox/godox_proxy_client.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::godox {

struct GodoxMeshNode {
  std::uint16_t Unicast = 0;
  mesh::Bytes DeviceKey;
  std::string DeviceId;

  friend bool operator==(const GodoxMeshNode&, const GodoxMeshNode&) = default;
};

class GodoxMeshConnection {
 public:
  static constexpr core::Duration kDefaultScanWindow = std::chrono::seconds(20);
  static constexpr core::Duration kRetryPause = std::chrono::seconds(2);
  static constexpr core::Duration kHoldTick = std::chrono::seconds(15);
  static constexpr core::Duration kConfigTimeout = std::chrono::seconds(5);
  static constexpr core::Duration kResetTimeout = std::chrono::seconds(3);
  static constexpr std::uint8_t kTtl = 10;
  static constexpr std::uint16_t kCompanyId = 0x0211;
  static constexpr std::uint16_t kVendorModelId = 0x0000;

  struct Options {
    core::Duration scan_window = kDefaultScanWindow;
    std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
  };

  // Argument errors, checked in this order: "netKey", "appKey" (16 bytes each), "sequenceKey"
  // (not empty), "sequenceStore", "transport". The clock must outlive the connection.
  GodoxMeshConnection(mesh::Bytes net_key, mesh::Bytes app_key, std::uint16_t source,
                      std::string sequence_key, std::shared_ptr<mesh::ISequenceStore> sequences,
                      std::shared_ptr<net::IMeshTransport> transport, core::IClock& clock,
                      core::Executor executor, Options options);
  ~GodoxMeshConnection();
  GodoxMeshConnection(const GodoxMeshConnection&) = delete;
  GodoxMeshConnection& operator=(const GodoxMeshConnection&) = delete;

  // Starts the run loop once; later calls, and calls once disposal began, do nothing.
  void Start();
  // Replaces a node of the same unicast (which then counts as unconfigured and unfailed) and
  // wakes a scan, a pause or a held link.
  void AddNode(GodoxMeshNode node);
  void RemoveNode(std::uint16_t unicast);
  // The current link's client once the node is configured over it, else none.
  std::shared_ptr<GodoxProxyClient> ClientFor(std::uint16_t unicast) const;
  core::LightAvailability StateFor(std::uint16_t unicast) const;
  std::optional<mesh::Bytes> DeviceKeyFor(std::uint16_t unicast) const;
  core::LightAvailability LinkState() const { return state_.load(); }
  // A Node Reset when the node is configured over the current link; failures are only logged.
  core::Task<void> TryResetNodeAsync(std::uint16_t unicast);
  // Ends the run loop, which closes the link.
  core::Task<void> DisposeAsync();

  core::Event<>& StateChanged() { return state_changed_; }
  core::Event<std::uint16_t>& NodeReady() { return node_ready_; }
  // A known node advertised a radio id: unicast, radio id, its manufacturer data. Raised on the
  // thread that delivers the adverts.
  core::Event<std::uint16_t, std::uint16_t, std::optional<mesh::Bytes>>& FixtureAdvertised() {
    return fixture_advertised_;
  }

  // 0 s for one empty scan, then 2, 4, 8, 16 s, and 30 s from the sixth on.
  static core::Duration RescanPause(std::uint32_t empty_scans);

 private:
  struct Found {
    std::string device_id;
    std::uint16_t unicast = 0;
  };
  struct ScanResult {
    std::optional<Found> found;
    bool nodes_changed = false;
  };
  enum class OnConfigured { kPublish, kNodeReadyOnly };

  void Log(const std::string& text) const;
  void SetState(core::LightAvailability state);
  void Report(core::SightingStage stage, std::exception_ptr failure);
  core::CancellationSource CurrentSignal() const;
  void SignalNodesChanged();
  std::vector<GodoxMeshNode> PendingNodes(std::optional<std::uint16_t> preferred) const;
  void MarkConfigured(std::uint16_t unicast);
  void MarkConfigureFailed(std::uint16_t unicast);
  void Publish(const std::shared_ptr<GodoxProxyClient>& client, const std::string& device_id,
               std::uint16_t unicast);
  // Waits for the delay; any of the tokens ends it early and normally.
  core::Task<void> SafeDelayAsync(core::Duration delay, std::vector<core::CancellationToken> ends);

  core::Task<void> RunAsync();
  core::Task<void> CycleAsync(core::CancellationToken stop);
  // The link's steps, over this link's state.
  lights::kit::MeshLinkSteps LinkSteps();
  core::Task<ScanResult> WaitForKnownNodeAsync(core::CancellationSource nodes_changed,
                                               core::CancellationToken stop);
  core::Task<void> ConfigureNodesAsync(std::shared_ptr<GodoxProxyClient> client,
                                       std::vector<GodoxMeshNode> nodes, OnConfigured on_configured,
                                       std::string device_id, core::CancellationToken dropped,
                                       core::CancellationToken stop);
  core::Task<void> HoldLinkAsync(std::shared_ptr<GodoxProxyClient> client, std::string device_id,
                                 core::CancellationToken dropped,
                                 core::CancellationSource nodes_changed,
                                 core::CancellationToken stop);

  const mesh::Bytes net_key_;
  const mesh::Bytes app_key_;
  const std::uint16_t source_;
  const std::string sequence_key_;
  const std::shared_ptr<mesh::ISequenceStore> sequences_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const core::Executor executor_;
  const Options options_;
  const std::string tag_;
  const std::shared_ptr<const mesh::MeshNetworkIdentity> identity_;

  core::Event<> state_changed_;
  core::Event<std::uint16_t> node_ready_;
  core::Event<std::uint16_t, std::uint16_t, std::optional<mesh::Bytes>> fixture_advertised_;
  std::atomic<core::LightAvailability> state_{core::LightAvailability::Connecting};

  mutable std::mutex mu_;
  std::vector<GodoxMeshNode> nodes_;  // in the order they were first added
  std::set<std::uint16_t> configured_;
  std::map<std::uint16_t, int> failures_;
  std::shared_ptr<GodoxProxyClient> current_client_;
  core::CancellationSource nodes_changed_;
  bool started_ = false;

  // Only the run loop touches these.
  std::uint32_t failed_cycles_ = 0;
  std::uint32_t empty_scans_ = 0;
  bool published_ = false;
  core::CancellationSource scan_signal_;  // the node signal of this cycle's scan
  core::CancellationSource held_signal_;  // the node signal when the link came up
  ScanResult scan_;
  std::shared_ptr<GodoxProxyClient> client_;

  core::TaskScope scope_;  // last: the loop ends before anything it uses goes
};

// One light's view onto the shared link: its writer sends through the link's client for the
// light's node, and it tells its owner when the light's availability may have changed.
class GodoxSharedMeshLightConnection {
 public:
  // A missing mesh is an argument error naming "mesh". `state` is the writer's first state
  // (its client, unicast and brightness steps are the node's; a missing G/M or RGB range is the
  // record's model's), and `rgbw` the levels of a light in RGBW mode. The clock must outlive
  // the view.
  GodoxSharedMeshLightConnection(std::shared_ptr<GodoxMeshConnection> mesh,
                                 const GodoxLightRecord& record, GodoxLightWriter::Options state,
                                 std::optional<core::RgbwLevels> rgbw, core::IClock& clock,
                                 core::Executor executor);
  ~GodoxSharedMeshLightConnection();

  core::Event<>& StateChanged() { return *state_changed_; }
  const std::shared_ptr<GodoxLightWriter>& Writer() const { return writer_; }
  std::uint16_t Unicast() const { return unicast_; }
  // Unsubscribes from the mesh and disposes the writer; never disposes the mesh.
  core::Task<void> DisposeAsync();

 private:
  const std::shared_ptr<GodoxMeshConnection> mesh_;
  const std::uint16_t unicast_;
  std::shared_ptr<GodoxLightWriter> writer_;
  const std::shared_ptr<core::Event<>> state_changed_ = std::make_shared<core::Event<>>();
  std::mutex mu_;
  std::vector<core::Subscription> subscriptions_;
};

}  // namespace lumora::godox
