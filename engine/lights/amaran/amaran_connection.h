// The link of one amaran light paired here: waits until the light is wanted, scans one window for
// a proxy node of the light's mesh (its own node first, else a relay), connects, sends the proxy
// filter, makes sure the node holds the application key, asks for the lamp's status, holds the
// link while there is demand and releases it when idle. Its state is the light's availability.
// All state of the loop lives on the loop's task; requests only queue in the writer.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/lights/amaran/amaran_link_loop.h"
#include "engine/lights/amaran/amaran_writer_connection.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

class AmaranConnection final : public AmaranWriterConnection, private IAmaranLinkOwner {
 public:
  static constexpr core::Duration kDefaultScanWindow = std::chrono::seconds(20);
  static constexpr core::Duration kAppKeyTimeout = std::chrono::seconds(5);

  struct Options {
    core::Duration scan_window = kDefaultScanWindow;
    // None: a keeper of its own on the clock, with an interactive launch noted.
    std::shared_ptr<core::LightLinkActivity> activity;
    std::optional<core::IdleReleasePolicy> policy;     // none: 120 s off, 600 s on
    std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
  };

  // The clock and the transport must outlive the connection.
  AmaranConnection(AmaranLightRecord record, std::shared_ptr<mesh::ISequenceStore> sequences,
                   std::shared_ptr<net::IMeshTransport> transport, core::IClock& clock,
                   core::Executor executor, Options options);
  ~AmaranConnection() override;

  // Whether the light object is on; set before Start.
  void SetLightOnProbe(std::function<bool()> probe);
  // Starts the run loop once; later calls do nothing, and so does a call after disposal began.
  void Start() { loop_.Start("amaran link " + record_.Id); }
  core::Task<void> DisposeAsync();

  core::Event<>& StateChanged() override { return loop_.StateChanged(); }
  core::LightAvailability State() const override { return loop_.State(); }

  bool ForeignMesh() const { return foreign_mesh_.load(); }

 private:
  bool LightIsOn() const;

  core::Task<std::optional<std::string>> FindNodeAsync(std::string& how,
                                                       core::CancellationToken stop) override;
  bool GoOnAfterScan() override;
  void ReportFailure(std::exception_ptr failure, core::SightingStage stage) override;
  core::Task<std::string> ConfigureAsync(AmaranProxyClient& client,
                                         core::CancellationToken stop) override;
  core::Task<void> UpAsync(const std::shared_ptr<AmaranProxyClient>& client,
                           core::CancellationToken stop) override;
  void OnStatus(const std::shared_ptr<AmaranProxyClient>& client, std::uint16_t source,
                const TelinkStatus& status) override;

  const AmaranLightRecord record_;
  const bool imported_;
  const std::string effective_device_id_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const core::Duration scan_window_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const std::shared_ptr<const mesh::MeshNetworkIdentity> identity_;
  const std::optional<std::string> model_name_;
  const std::unique_ptr<core::LinkIdleGate> idle_gate_;
  std::atomic<bool> foreign_mesh_{false};

  mutable std::mutex mu_;
  std::function<bool()> light_on_probe_;

  AmaranLinkLoop loop_;  // last: the loop ends before anything it uses goes
};

}  // namespace lumora::amaran
