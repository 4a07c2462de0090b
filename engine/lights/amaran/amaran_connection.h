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
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/lights/amaran/amaran_proxy_client.h"
#include "engine/lights/amaran/i_amaran_light_connection.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/scan_tally.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

class AmaranConnection final : public IAmaranLightConnection {
 public:
  static constexpr core::Duration kDefaultScanWindow = std::chrono::seconds(20);
  static constexpr core::Duration kRetryPause = std::chrono::seconds(2);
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
  void Start();
  core::Task<void> DisposeAsync();

  core::Event<>& StateChanged() override { return state_changed_; }
  core::Event<TelinkStatus>& StateReceived() override { return state_received_; }
  core::LightAvailability State() const override { return state_.load(); }
  bool HasOutstanding(core::LightStateField field) const override {
    return writer_->HasOutstanding(field);
  }
  core::Task<void> WaitForIdleAsync(core::CancellationToken token) override {
    return writer_->WaitForIdleAsync(token);
  }
  core::Event<std::vector<core::LightStateField>>* Sent() override { return &writer_->Sent(); }
  void RequestLook(std::optional<bool> power, std::optional<int> intensity,
                   std::optional<Frame> frame) override;
  void RequestOnOff(bool on) override;
  void RequestBrightness(int intensity) override;
  void RequestCct(int kelvin, int intensity, int tint) override;
  void RequestHsi(int hue, int saturation, int intensity) override;
  void RequestTransientBrightness(int intensity, std::optional<bool> power) override;
  void EndTransient(int intensity, bool on) override;

  bool ForeignMesh() const { return foreign_mesh_.load(); }
  AmaranLightWriter& Writer() { return *writer_; }

 private:
  template <class Call>
  void Command(Call call);
  void Log(const std::string& text) const;
  void SetState(core::LightAvailability state, const std::string& reason);
  void TraceFailureOnce(const std::string& text);
  void ReportFailure(std::exception_ptr failure, core::SightingStage stage);
  bool LightIsOn() const;
  std::shared_ptr<AmaranProxyClient> CurrentClient() const;
  void OnStatusAccess(const AmaranProxyClient* from,
                      const mesh::MeshProxyClient::IncomingAccess& a);

  core::Task<void> RunAsync();
  // One cycle; false: the run ends for good.
  core::Task<bool> CycleAsync(core::CancellationToken stop);
  // The link's steps, over this link's state.
  lights::kit::MeshLinkSteps LinkSteps();
  core::Task<std::optional<std::string>> WaitForConnectableNodeAsync(core::Duration window,
                                                                     core::CancellationToken stop);

  const AmaranLightRecord record_;
  const std::string effective_device_id_;
  const std::shared_ptr<mesh::ISequenceStore> sequences_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const core::Executor executor_;
  const core::Duration scan_window_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const std::shared_ptr<const mesh::MeshNetworkIdentity> identity_;
  const std::optional<std::string> model_name_;
  std::unique_ptr<AmaranLightWriter> writer_;
  std::unique_ptr<core::LinkIdleGate> idle_gate_;
  mesh::ScanTally tally_;

  core::Event<> state_changed_;
  core::Event<TelinkStatus> state_received_;
  std::atomic<core::LightAvailability> state_{core::LightAvailability::Unavailable};
  std::atomic<bool> foreign_mesh_{false};

  mutable std::mutex mu_;
  std::function<bool()> light_on_probe_;
  std::shared_ptr<AmaranProxyClient> current_client_;
  std::optional<std::string> last_readback_;
  bool started_ = false;

  // Only the loop touches these.
  std::optional<std::string> last_failure_;
  std::string how_found_;
  std::uint32_t empty_windows_ = 0;
  std::uint32_t failed_cycles_ = 0;
  bool up_once_ = false;
  bool scanned_ = false;
  bool keep_running_ = true;
  bool connected_this_cycle_ = false;
  core::TimePoint scan_start_{};
  std::uint32_t empty_before_ = 0;
  std::shared_ptr<AmaranProxyClient> client_;
  core::Subscription readback_;

  core::TaskScope scope_;  // last: the loop ends before anything it uses goes
};

}  // namespace lumora::amaran
