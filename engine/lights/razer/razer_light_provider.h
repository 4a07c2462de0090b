// The engine's one owner of Key Light Chroma lights: browses for them, turns every light found
// into a connection and a light in the light manager, follows a light that moved and adds one by
// probing an address. Nothing is saved: the lights are those found since the engine started.
// The live-light map sits behind one lock; the light manager and the sightings are called after
// it is released.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/razer/razer_connection.h"
#include "engine/lights/razer/razer_discovery.h"
#include "engine/lights/razer/razer_light.h"
#include "engine/net/ble/ble_link.h"

namespace lumora::razer {

struct RazerLightRecord {
  std::string Id;
  std::string Name;
  std::string Address;
  std::string Serial;
  std::int32_t Port = RazerDevice::kControlPort;

  friend bool operator==(const RazerLightRecord&, const RazerLightRecord&) = default;
};

struct RazerLightProviderOptions {
  RazerConnectFunction connect;  // none: TCP to the device's address and port
  std::optional<core::Duration> keep_alive;
  std::optional<core::Duration> retry_delay;
  std::optional<core::IdleReleasePolicy> idle_policy;
  std::shared_ptr<IRazerDiscovery> discovery;  // none: no browse
  core::Duration quick_browse = std::chrono::seconds(3);
  core::Duration slow_browse = std::chrono::seconds(30);
  std::shared_ptr<core::LightLinkActivity> activity;
  std::shared_ptr<core::ILightSightings> sightings;  // required: the engine's sightings slot
};

class RazerLightProvider {
 public:
  using Dispatcher = std::function<void(const std::function<void()>&)>;
  using Options = RazerLightProviderOptions;
  // Finds the light that joined after its set-up: given the addresses of the lights already
  // live, answers the new one's address or none.
  using LocateFunction = std::function<core::Task<std::optional<boost::asio::ip::address>>(
      std::vector<std::string> known, core::CancellationToken)>;
  static constexpr char kModel[] = "Key Light Chroma";
  static constexpr char kDefaultName[] = "Razer Key Light Chroma";
  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);

  RazerLightProvider(core::LightManager& lights, Dispatcher dispatcher, core::Executor executor,
                     core::IClock& clock, Options options = {});
  ~RazerLightProvider();

  void Start();
  void TryAddDiscovered(const RazerDiscoveredDevice& device, const std::string& source);
  core::Task<std::optional<RazerLightRecord>> AddLightAsync(std::string address, std::int32_t port,
                                                            core::CancellationToken token);
  core::Task<std::optional<std::string>> ProbeSerialAsync(RazerDevice device,
                                                          core::CancellationToken token);
  // Sends the light on `link` the Wi-Fi credentials, releases the link and looks for the light on
  // the local network (by default a sweep of the local subnets); the added light's record, or
  // none when no new light answered. A failed provisioning is passed on.
  core::Task<std::optional<RazerLightRecord>> PairAsync(std::shared_ptr<net::IRazerBleLink> link,
                                                        std::string ssid, std::string password,
                                                        LocateFunction locate,
                                                        core::CancellationToken token);
  std::vector<RazerLightRecord> LiveRecords() const;
  // Fires when disposal begins.
  core::CancellationToken StopToken() const { return scope_.Token(); }

  static std::optional<std::string> NormaliseSerial(const std::optional<std::string>& text);
  static std::optional<std::string> IdFor(const std::optional<std::string>& serial);
  static bool IsUnreachable(const std::exception_ptr& error);

  core::Task<void> DisposeAsync();

 private:
  struct LiveLight {
    std::shared_ptr<RazerConnection> connection;
    std::shared_ptr<RazerLight> light;
    RazerLightRecord record;
  };
  // What to do once the lock is released, in order.
  using After = std::vector<std::function<void()>>;

  core::Task<void> BrowseAsync();
  void AddConnectionLocked(const RazerLightRecord& record, const std::string& source,
                           std::shared_ptr<const core::SightingPayload> payload, After& after);
  void RemoveLiveLocked(const std::string& id, After& after);
  void Run(After& after);
  void ReportSighting(core::SightingKind kind, std::optional<std::string> model,
                      core::SightingStage stage,
                      std::shared_ptr<const core::SightingPayload> payload,
                      std::exception_ptr failure) const;

  core::LightManager& lights_;
  const Dispatcher dispatcher_;
  const core::Executor executor_;
  core::IClock& clock_;
  const RazerConnectFunction connect_;
  const Options options_;
  const std::shared_ptr<core::LightLinkActivity> activity_;
  core::TaskScope scope_;
  core::TaskScope disposals_;

  mutable std::mutex mu_;
  std::map<std::string, LiveLight> live_;
  bool started_ = false;
};

}  // namespace lumora::razer
