// The owner of the paired Tuya lights: turns each usable saved record into a light with its own
// connection, adds it to the light list and removes it again, and keeps the records in the
// store. Its browse loop listens for broadcasts to follow a light that moved or changed version
// (only after the light answered there with its local key: the broadcast key is public), and
// searches the local /24 subnets for a light that stayed unreachable and unheard for 600 s.
// Records whose key could not be read stay saved and are adopted once the key reads.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/core/model/light_manager.h"
#include "engine/lights/tuya/i_tuya_light_store.h"
#include "engine/lights/tuya/i_tuya_session.h"
#include "engine/lights/tuya/tuya_discovered_device.h"
#include "engine/lights/tuya/tuya_light.h"
#include "engine/lights/tuya/tuya_sightings.h"

namespace lumora::tuya {

// (record, cancellation) → the endpoint where the light now answers to its key, or none.
using TuyaKeyLocator = std::function<core::Task<std::optional<TuyaEndpoint>>(
    TuyaLightRecord record, core::CancellationToken token)>;

struct TuyaLightProviderOptions {
  TuyaSessionFactory session_factory;  // none: TuyaTcpSession on port 6668 over the clock
  TuyaKeyLocator key_locator;          // none: LocateByKeyAsync over `subnets`
  std::function<std::vector<std::string>()> subnets;  // none: TuyaNetwork::LocalSubnets
  core::Duration browse_interval = std::chrono::seconds(60);
  std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
  // Where the store's saves and key reads run (the key store may block); none: inline.
  std::optional<core::Executor> blocking;
};

class TuyaLightProvider final : public core::IRemovableLightProvider {
 public:
  using Options = TuyaLightProviderOptions;

  static constexpr core::Duration kListen = std::chrono::seconds(6);
  static constexpr core::Duration kUnreachableBeforeSearch = std::chrono::seconds(600);
  static constexpr core::Duration kKeyTest = std::chrono::seconds(4);
  static constexpr int kSearchParallelism = 64;
  static constexpr int kPort = 6668;

  // Loads the records at once; starts nothing. The manager, store, discovery and activity must
  // outlive the provider; the clock times every pause and limit.
  TuyaLightProvider(core::LightManager& manager, std::shared_ptr<ITuyaLightStore> store,
                    std::shared_ptr<ITuyaDiscovery> discovery,
                    std::shared_ptr<core::LightLinkActivity> activity, core::Executor executor,
                    core::IClock& clock, Options options = {});
  ~TuyaLightProvider() override;
  TuyaLightProvider(const TuyaLightProvider&) = delete;
  TuyaLightProvider& operator=(const TuyaLightProvider&) = delete;

  // Once, unless disposed: adopts every saved record without a light, then browses. Returns at
  // once; the adoption runs on the executor.
  void Start();
  // A saved record has this device id (adopted or not).
  bool IsPaired(std::string_view dev_id) const;
  // Saves a new or replacing record and adopts it. An argument error naming "record" ("Not a
  // usable light record.") for a record without an endpoint; a logic error after disposal; a
  // failed save is raised and changes nothing.
  core::Task<void> AddLightAsync(TuyaLightRecord record, core::CancellationToken token);
  core::Task<bool> TryRemoveLightAsync(std::string light_id) override;
  // Stops the browse loop and removes and closes every light.
  core::Task<void> DisposeAsync();

  std::vector<TuyaLightRecord> Records() const;

  static core::Task<std::optional<TuyaEndpoint>> LocateByKeyAsync(TuyaLightRecord record,
                                                                  TuyaSessionFactory factory,
                                                                  std::vector<std::string> subnets,
                                                                  core::IClock& clock,
                                                                  core::CancellationToken token);
  // Opens a session, queries the light once and closes the session, whatever happens.
  static core::Task<TuyaDpMap> QueryOnceAsync(TuyaEndpoint endpoint,
                                              std::optional<TuyaLightSchema> schema,
                                              TuyaSessionFactory factory,
                                              core::CancellationToken token);
  // Whether the light at the endpoint answers a query under its key within 4 s. Misses are
  // false; the caller's cancellation is raised.
  static core::Task<bool> TryKeyAsync(TuyaEndpoint endpoint, std::optional<TuyaLightSchema> schema,
                                      TuyaSessionFactory factory, core::IClock& clock,
                                      core::CancellationToken token);

 private:
  struct Adopted {
    std::shared_ptr<TuyaLight> light;
    core::Subscription schema_changed;
  };

  core::Task<void> RunAsync();
  core::Task<void> AdoptUnreadableAsync(core::CancellationToken token);
  core::Task<void> ApplySightingsAsync(std::vector<TuyaDiscoveredDevice> devices,
                                       core::CancellationToken token);
  core::Task<void> LocateUnreachableAsync(std::vector<TuyaDiscoveredDevice> devices,
                                          core::CancellationToken token);
  core::Task<void> MoveAsync(std::string dev_id, boost::asio::ip::address address,
                             std::optional<TuyaVersion> version);
  core::Task<void> AfterWidenAsync(std::shared_ptr<TuyaLight> light, bool reshape);
  core::Task<void> ReplaceAsync(std::shared_ptr<TuyaLight> light);
  core::Task<void> SaveAsync(std::vector<TuyaLightRecord> records);
  core::Task<net::CredentialLookup> ReadKeyAsync(std::string dev_id);
  template <class F>
  core::Task<std::invoke_result_t<F>> Blocking(F work);

  // Under the lock: the light for the record, or none for a record that cannot be connected.
  std::shared_ptr<TuyaLight> AdoptLocked(const TuyaLightRecord& record);
  void Publish(const std::vector<std::shared_ptr<TuyaLight>>& lights);
  core::Task<void> Retire(std::shared_ptr<TuyaLight> light);
  void Widen(const std::shared_ptr<TuyaLight>& light);
  TuyaLightRecord* FindLocked(std::string_view dev_id);

  core::LightManager& manager_;
  const std::shared_ptr<ITuyaLightStore> store_;
  const std::shared_ptr<ITuyaDiscovery> discovery_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  const core::Executor executor_;
  core::IClock& clock_;
  const TuyaSessionFactory session_factory_;
  const TuyaKeyLocator key_locator_;
  const core::Duration browse_interval_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const std::optional<core::Executor> blocking_;
  core::AsyncGate gate_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  bool started_ = false;
  bool disposed_ = false;
  std::vector<TuyaLightRecord> records_;
  std::map<std::string, Adopted, std::less<>> lights_;
  std::map<std::string, core::TimePoint, std::less<>> unreachable_since_;
};

}  // namespace lumora::tuya
