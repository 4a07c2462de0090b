// The Hue driver's entry point: the kit's saved-hub provider over Hue bridges, one connection per
// bridge with a usable address. Hue's own parts: the bridge record and its keys, the bridge
// client, the unauthorised callback, and the moved-bridge rule (a sighting of a saved bridge at
// another address moves it there).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/links/saved_connection.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/hue/hue_bridge_connection.h"
#include "engine/lights/hue/hue_bridge_store.h"
#include "engine/lights/hue/hue_discovery.h"
#include "engine/lights/kit/saved_hub_provider.h"

namespace lumora::hue {

struct HueProviderEnvironment {
  core::Executor executor;  // the loops of the provider, its connections and writers
  core::Executor blocking;  // store calls
  core::IClock* clock = nullptr;
};

// Hue's record fields as the saved-hub provider reads them.
struct HueHub {
  using Record = HueBridgeRecord;
  using Connection = HueBridgeConnection;
  using Light = HueLight;
  using Sink = IHueLightSink;
  using Store = IHueBridgeStore;
  static const std::string& Id(const Record& r) { return r.BridgeId; }
  static std::optional<Record> Loaded(Record r);
  static bool Unreadable(const Record& r) { return r.KeysUnreadable; }
  static void RetryRead(Store& store, Record& r) { (void)store.Retry(r); }
  static void TakeRead(Record& kept, const Record& read);
  static void TakeSaved(Record& kept, const Record& saved) {
    kept.KeysInSettings = saved.KeysInSettings;
  }
};

class HueLightProvider final : public lights::kit::SavedHubProvider<HueHub> {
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
  std::vector<std::string> PairedBridgeIds() const;

  core::Task<void> AddBridgeAsync(HueBridgeRecord record, core::CancellationToken token);
  core::Task<bool> ForgetBridgeAsync(std::string bridge_id);
  core::Task<void> ApplySightingsAsync(std::vector<HueDiscoveredBridge> sightings);

 private:
  std::shared_ptr<HueBridgeConnection> Connect(const HueBridgeRecord& record) override;
  bool Replaces(const core::ILight& present) const override;
  bool BrowseWantedLocked() const override { return !records_.empty(); }
  core::Task<void> DiscoverAndApplyAsync(core::Duration window,
                                         core::CancellationToken token) override;
  [[noreturn]] void ThrowDisposed() const override;
  void Unauthorised(const std::string&) override {}

  const std::shared_ptr<IHueDiscovery> discovery_;
  const HueClientFactory client_factory_;
  const std::shared_ptr<core::ILightSightings> sightings_;
};

}  // namespace lumora::hue
