// The Home Assistant driver's entry point: owns the saved servers and one connection per usable
// server, puts their lights into the light list, follows servers saved by address when they move,
// and adds, forgets and hides as the user asks. Saving runs on the blocking executor, since the
// credential store may block.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/saved_connection.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/lights/homeassistant/ha_server_connection.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/ha_web_socket_session.h"

namespace lumora::homeassistant {

struct HaLightProviderOptions {
  HaSessionOpener opener;  // none: OpenAsync over the session environment
  core::Duration browse_interval = std::chrono::seconds(30);
};

class HaLightProvider final : private IHaLightSink {
 public:
  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);
  static constexpr core::Duration kSignInLimit = std::chrono::seconds(15);

  // The manager and the clock (the session environment's) outlive the provider. Records are
  // loaded here; nothing is contacted before Start.
  HaLightProvider(core::LightManager& manager, std::shared_ptr<IHaServerStore> store,
                  std::shared_ptr<IHaDiscovery> discovery, HaDispatch dispatch,
                  HaSessionEnvironment sessions, core::Executor blocking,
                  std::shared_ptr<core::ILightSightings> sightings,
                  HaLightProviderOptions options = {});
  ~HaLightProvider() override;

  std::vector<core::SavedConnection> SavedConnections() const;
  core::Event<>& SavedConnectionsChanged() { return saved_changed_; }
  bool IsPaired(const HaDiscoveredServer& server) const;
  std::vector<HaServerRecord> Records() const;

  // Connects every saved server and starts the browse loop, once; returns at once.
  void Start();
  core::Task<void> AddServerAsync(HaServerRecord record, core::CancellationToken token);
  core::Task<bool> ForgetServerAsync(std::string server_id);
  core::Task<bool> TryRemoveLightAsync(std::string light_id);
  // Applies one browse round's servers (serialised with the other operations).
  core::Task<void> ApplyDiscoveredAsync(std::vector<HaDiscoveredServer> servers);
  core::Task<void> DisposeAsync();

  // Signs in with the record's address and token within 15 s.
  static core::Task<std::shared_ptr<IHaSession>> OpenAsync(HaSessionEnvironment environment,
                                                           HaServerRecord record,
                                                           core::CancellationToken token);
  // The stored address's scheme and port with the discovered address; none without one.
  static std::optional<std::string> MovedUrl(
      const std::string& stored, const std::optional<boost::asio::ip::address>& address);

 private:
  // The sink.
  void Add(const std::shared_ptr<HaLight>& light) override;
  void Remove(const std::shared_ptr<HaLight>& light) override;
  bool IsHidden(const std::string& light_id) override;
  void Unauthorised(const std::string& server_id) override;

  void TryConnectLocked(const HaServerRecord& record);
  bool AdoptAdvertisedIdLocked(const HaDiscoveredServer& server,
                               std::shared_ptr<HaServerConnection>& replaced);
  core::Task<void> SaveAsync();
  core::Task<bool> ForgetBodyAsync(const std::string& server_id);
  core::Task<void> StartAsync();
  static core::Task<void> BrowseLoop(HaLightProvider* self, core::CancellationToken stop);
  core::Task<void> RetryTokensAsync();

  core::LightManager& manager_;
  std::shared_ptr<IHaServerStore> store_;
  std::shared_ptr<IHaDiscovery> discovery_;
  HaDispatch dispatch_;
  HaSessionEnvironment sessions_;
  core::Executor blocking_;
  std::shared_ptr<core::ILightSightings> sightings_;
  HaLightProviderOptions options_;
  core::Event<> saved_changed_;
  core::AsyncGate operations_;

  mutable std::mutex mu_;
  std::vector<HaServerRecord> records_;
  std::map<std::string, std::shared_ptr<HaServerConnection>> connections_;
  bool started_ = false;
  bool disposed_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::homeassistant
