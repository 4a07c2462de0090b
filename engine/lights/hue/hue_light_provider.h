// The Hue driver's entry point: owns the saved bridges and one connection per bridge with a
// usable address, puts their lights into the light list, follows bridges to new addresses through
// discovery, and adds, forgets and hides as the user asks. Saving runs on the blocking executor,
// since the credential store may block.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/saved_connection.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/hue/hue_bridge_connection.h"
#include "engine/lights/hue/hue_bridge_store.h"
#include "engine/lights/hue/hue_discovery.h"

namespace lumora::hue {

struct HueProviderEnvironment {
  core::Executor executor;  // the loops of the provider, its connections and writers
  core::Executor blocking;  // store calls
  core::IClock* clock = nullptr;
};

class HueLightProvider final : private IHueLightSink {
 public:
  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);
  static constexpr core::Duration kDefaultBrowsePeriod = std::chrono::seconds(30);

  // The manager and the clock outlive the provider. Records are loaded here; nothing is
  // contacted before Start. The client factory is required (the maker builds bridge clients
  // over the engine's HTTP factory).
  HueLightProvider(core::LightManager& manager, std::shared_ptr<IHueBridgeStore> store,
                   std::shared_ptr<IHueDiscovery> discovery, HueActionRunner runner,
                   HueProviderEnvironment environment, HueClientFactory client_factory,
                   std::shared_ptr<core::ILightSightings> sightings = nullptr,
                   core::Duration browse_period = kDefaultBrowsePeriod);
  ~HueLightProvider() override;

  std::vector<core::SavedConnection> SavedConnections() const;
  core::Event<>& SavedConnectionsChanged() { return saved_changed_; }
  std::vector<std::string> PairedBridgeIds() const;
  std::vector<HueBridgeRecord> Records() const;
  void SetUnauthorisedCallback(std::function<void(const std::string&)> callback);

  // Connects every saved bridge and starts the browse loop, once; returns at once.
  void Start();
  core::Task<void> AddBridgeAsync(HueBridgeRecord record, core::CancellationToken token);
  core::Task<bool> ForgetBridgeAsync(std::string bridge_id);
  core::Task<bool> TryRemoveLightAsync(std::string light_id);
  core::Task<void> ApplySightingsAsync(std::vector<HueDiscoveredBridge> sightings);
  core::Task<void> DisposeAsync();

 private:
  void Add(const std::shared_ptr<HueLight>& light) override;
  void Remove(const std::shared_ptr<HueLight>& light) override;
  bool IsHidden(const std::string& light_id) override;
  void Unauthorised(const std::string& bridge_id) override;

  void TryConnectLocked(const HueBridgeRecord& record);
  core::Task<void> SaveAsync();
  core::Task<bool> ForgetLockedAsync(std::optional<std::string> bridge_id);
  core::Task<void> StartAsync();
  core::Task<void> RetryKeysAsync();
  static core::Task<void> BrowseLoopAsync(HueLightProvider* self, core::CancellationToken stop);

  core::LightManager& manager_;
  const std::shared_ptr<IHueBridgeStore> store_;
  const std::shared_ptr<IHueDiscovery> discovery_;
  const HueActionRunner runner_;
  const HueProviderEnvironment environment_;
  const HueClientFactory client_factory_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const core::Duration browse_period_;
  core::Event<> saved_changed_;
  core::AsyncGate gate_;

  mutable std::mutex mu_;
  std::vector<HueBridgeRecord> records_;
  std::map<std::string, std::shared_ptr<HueBridgeConnection>> connections_;
  std::function<void(const std::string&)> unauthorised_;
  bool started_ = false;
  bool disposed_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::hue
