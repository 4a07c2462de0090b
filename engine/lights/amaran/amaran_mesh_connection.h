// One proxy link into an account mesh, shared by every imported amaran light of that mesh (same
// keys and source address): any node of the mesh serves as the proxy, each light keeps its own
// writer over the link's current client, and status replies reach the light whose unicast sent
// them. No AppKey Add: imported lights hold the account's application key already.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/amaran_link_loop.h"
#include "engine/lights/amaran/amaran_writer_connection.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/mesh_network_identity.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

class AmaranMeshConnection final : private IAmaranLinkOwner {
 public:
  using Keys = AmaranLinkLoop::Keys;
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

  void Start() { loop_.Start("amaran mesh link " + tag_); }
  core::Task<void> DisposeAsync() { return loop_.DisposeAsync(); }

  core::LightAvailability State() const { return loop_.State(); }
  core::Event<>& StateChanged() { return loop_.StateChanged(); }
  core::Event<>& Connected() { return connected_; }
  core::Event<std::shared_ptr<AmaranProxyClient>, std::uint16_t, TelinkStatus>& StatusReceived() {
    return status_received_;
  }
  std::shared_ptr<AmaranProxyClient> CurrentClient() const { return loop_.CurrentClient(); }

 private:
  core::Task<std::optional<std::string>> FindNodeAsync(std::string& how,
                                                       core::CancellationToken stop) override;
  void ReportFailure(std::exception_ptr failure, core::SightingStage stage) override;
  core::Task<std::string> ConfigureAsync(AmaranProxyClient&, core::CancellationToken) override {
    co_return "proxy link up and filter sent (no reply is awaited)";
  }
  core::Task<void> UpAsync(const std::shared_ptr<AmaranProxyClient>&,
                           core::CancellationToken) override {
    connected_.Raise();
    co_return;
  }
  void OnStatus(const std::shared_ptr<AmaranProxyClient>& client, std::uint16_t source,
                const TelinkStatus& status) override {
    status_received_.Raise(client, source, status);
  }

  const std::string tag_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const Options options_;
  const std::shared_ptr<const mesh::MeshNetworkIdentity> identity_;

  core::Event<> connected_;
  core::Event<std::shared_ptr<AmaranProxyClient>, std::uint16_t, TelinkStatus> status_received_;

  AmaranLinkLoop loop_;  // last: the loop ends before anything it uses goes
};

// One imported light on a shared link: its own writer, the link's state as its availability,
// and only the statuses its own unicast sent.
class SharedMeshLightConnection final : public AmaranWriterConnection {
 public:
  // The link must outlive this connection; none activity: a keeper of its own.
  SharedMeshLightConnection(std::shared_ptr<AmaranMeshConnection> link, std::uint16_t unicast,
                            std::string light_id, std::shared_ptr<core::LightLinkActivity> activity,
                            core::IClock& clock, core::Executor executor);
  ~SharedMeshLightConnection() override;

  core::Task<void> DisposeAsync();

  core::Event<>& StateChanged() override { return state_changed_; }
  core::LightAvailability State() const override { return link_->State(); }

 private:
  void OnConnected();
  core::Task<void> AskStatus(std::shared_ptr<AmaranProxyClient> client);

  const std::shared_ptr<AmaranMeshConnection> link_;
  core::Event<> state_changed_;
  std::vector<core::Subscription> subscriptions_;
  core::TaskScope scope_;  // last
};

}  // namespace lumora::amaran
