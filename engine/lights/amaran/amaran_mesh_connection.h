// One proxy link into an account mesh, shared by every imported amaran light of that mesh (same
// keys and source address): any node of the mesh serves as the proxy, each light keeps its own
// writer over the link's current client, and status replies reach the light whose unicast sent
// them. No AppKey Add: imported lights hold the account's application key already.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/lights/amaran/amaran_proxy_client.h"
#include "engine/lights/amaran/i_amaran_light_connection.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/scan_tally.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

class AmaranMeshConnection {
 public:
  struct Keys {
    mesh::Bytes net_key;
    mesh::Bytes app_key;
    std::uint16_t source = 0;
    mesh::Bytes device_key;
  };
  struct Options {
    core::Duration scan_window = std::chrono::seconds(20);
    // None: the link is never released for idleness.
    std::shared_ptr<core::LinkIdleGate> idle_gate;
    std::shared_ptr<core::ILightSightings> sightings;
  };

  // The clock and the transport must outlive the link.
  AmaranMeshConnection(Keys keys, std::string sequence_key,
                       std::shared_ptr<mesh::ISequenceStore> sequences,
                       std::shared_ptr<net::IMeshTransport> transport, core::IClock& clock,
                       core::Executor executor, Options options);
  ~AmaranMeshConnection();

  void Start();
  core::Task<void> DisposeAsync();

  core::LightAvailability State() const { return state_.load(); }
  core::Event<>& StateChanged() { return state_changed_; }
  core::Event<>& Connected() { return connected_; }
  core::Event<std::shared_ptr<AmaranProxyClient>, std::uint16_t, TelinkStatus>& StatusReceived() {
    return status_received_;
  }
  std::shared_ptr<AmaranProxyClient> CurrentClient() const;
  const std::string& Tag() const { return tag_; }

 private:
  void Log(const std::string& text) const;
  void SetState(core::LightAvailability state, const std::string& reason);
  void TraceFailureOnce(const std::string& text);
  void ReportFailure(std::exception_ptr failure);
  core::Task<void> RunAsync();
  core::Task<void> CycleAsync(core::CancellationToken stop);
  // The link's steps, over this link's state.
  lights::kit::MeshLinkSteps LinkSteps();
  core::Task<std::optional<std::string>> WaitForAnyProvisionedNodeAsync(
      core::Duration window, core::CancellationToken stop);

  const Keys keys_;
  const std::string sequence_key_;
  const std::string tag_;
  const std::shared_ptr<mesh::ISequenceStore> sequences_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const core::Executor executor_;
  const Options options_;
  const std::shared_ptr<const mesh::MeshNetworkIdentity> identity_;
  mesh::ScanTally tally_;

  core::Event<> state_changed_;
  core::Event<> connected_;
  core::Event<std::shared_ptr<AmaranProxyClient>, std::uint16_t, TelinkStatus> status_received_;
  std::atomic<core::LightAvailability> state_{core::LightAvailability::Unavailable};

  mutable std::mutex mu_;
  std::shared_ptr<AmaranProxyClient> current_client_;
  bool started_ = false;

  // Only the loop touches these.
  std::optional<std::string> last_failure_;
  std::string how_found_;
  std::uint32_t empty_windows_ = 0;
  std::uint32_t failed_cycles_ = 0;
  bool up_once_ = false;
  bool scanned_ = false;
  bool connected_this_cycle_ = false;
  core::TimePoint scan_start_{};
  std::uint32_t empty_before_ = 0;
  std::shared_ptr<AmaranProxyClient> client_;
  core::Subscription statuses_;

  core::TaskScope scope_;  // last: the loop ends before anything it uses goes
};

// One imported light on a shared link: its own writer, the link's state as its availability,
// and only the statuses its own unicast sent.
class SharedMeshLightConnection final : public IAmaranLightConnection {
 public:
  // The link must outlive this connection; none activity: a keeper of its own.
  SharedMeshLightConnection(std::shared_ptr<AmaranMeshConnection> link, std::uint16_t unicast,
                            std::string light_id, std::shared_ptr<core::LightLinkActivity> activity,
                            core::IClock& clock, core::Executor executor);
  ~SharedMeshLightConnection() override;

  core::Task<void> DisposeAsync();

  core::Event<>& StateChanged() override { return state_changed_; }
  core::Event<TelinkStatus>& StateReceived() override { return state_received_; }
  core::LightAvailability State() const override { return link_->State(); }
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

  AmaranLightWriter& Writer() { return *writer_; }
  const std::string& LightId() const { return light_id_; }

 private:
  template <class Call>
  void Command(Call call);
  void OnConnected();
  void OnStatus(const std::shared_ptr<AmaranProxyClient>& client, std::uint16_t source,
                const TelinkStatus& status);
  core::Task<void> AskStatus(std::shared_ptr<AmaranProxyClient> client);

  const std::shared_ptr<AmaranMeshConnection> link_;
  const std::uint16_t unicast_;
  const std::string light_id_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  std::unique_ptr<AmaranLightWriter> writer_;
  core::Event<> state_changed_;
  core::Event<TelinkStatus> state_received_;
  std::mutex mu_;
  std::optional<std::string> last_readback_;
  std::vector<core::Subscription> subscriptions_;
  core::TaskScope scope_;  // last
};

}  // namespace lumora::amaran
