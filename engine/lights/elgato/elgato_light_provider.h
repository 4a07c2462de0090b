// Makes the Elgato lights on the local network appear in the light list and keeps them in step:
// a discovery loop that adds each new device after probing it, and a refresh loop that reads
// every known light's state, at most four at a time. It never removes a light; one that stops
// answering is shown unavailable from its second missed refresh until a read succeeds again.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_light.h"
#include "engine/lights/elgato/elgato_model.h"
#include "engine/lights/elgato/elgato_setup_mode.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::elgato {

struct ElgatoLightProviderOptions {
  using ClientFactory =
      std::function<std::shared_ptr<IElgatoLightClient>(const ElgatoDevice& device)>;
  ClientFactory client_factory;  // none: HTTP clients over the provider's own HTTP client
  core::Duration quick_rediscovery = std::chrono::seconds(3);
  core::Duration rediscovery = std::chrono::seconds(30);
  core::Duration refresh = std::chrono::seconds(5);
  core::IClock* clock = nullptr;                     // none: the system clock
  ElgatoSetupMode::GatewayTest is_local_gateway;     // none: ElgatoSetupMode::IsLocalGateway
  std::shared_ptr<core::ILightSightings> sightings;  // none: the engine-wide collector
};

class ElgatoLightProvider {
 public:
  // Runs an action; the facade's runs it at once on the calling thread.
  using Dispatch = std::function<void(const std::function<void()>&)>;
  using ClientFactory = ElgatoLightProviderOptions::ClientFactory;

  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);
  static constexpr core::Duration kHttpTimeout = std::chrono::seconds(5);
  static constexpr int kRefreshSlots = 4;

  using Options = ElgatoLightProviderOptions;

  // The manager must outlive the provider. Nothing is contacted before Start.
  ElgatoLightProvider(core::LightManager& manager, std::shared_ptr<IElgatoDiscovery> discovery,
                      Dispatch dispatch, core::Executor executor, Options options = {});
  ~ElgatoLightProvider();
  ElgatoLightProvider(const ElgatoLightProvider&) = delete;
  ElgatoLightProvider& operator=(const ElgatoLightProvider&) = delete;

  // Starts the discovery and refresh loops once; later calls do nothing.
  void Start();
  // Probes the device and adds it as a light when it is new and usable; never fails for device
  // errors, which become sightings.
  core::Task<void> TryAddAsync(ElgatoDevice device, core::CancellationToken token);
  // Stops the loops, disposes every writer and waits for refreshes in flight. Lights stay in
  // the light list.
  core::Task<void> DisposeAsync();

  core::CancellationToken StopToken() const { return stop_.Token(); }
  std::shared_ptr<core::ILightSightings> Sightings() const;

  static std::string LightId(const ElgatoDevice& device);
  static std::string LightName(const ElgatoDevice& device);

 private:
  struct Known;
  class Slots;

  core::Task<void> DiscoveryLoop();
  core::Task<void> RefreshLoop();
  core::Task<void> RefreshOneAsync(std::string id, std::shared_ptr<IElgatoLightClient> client,
                                   std::shared_ptr<ElgatoLight> light,
                                   core::CancellationToken token);
  void ReportUsbOnly(const ElgatoDevice& device,
                     std::shared_ptr<const core::SightingPayload> payload);
  void ReportFailure(std::optional<std::string> model, core::SightingStage stage,
                     std::shared_ptr<const core::SightingPayload> payload,
                     std::exception_ptr error);
  bool IsLocalGateway(const boost::asio::ip::address& address) const;
  void Spawn(core::Task<void> task, core::Completion<> done);

  core::LightManager& manager_;
  std::shared_ptr<IElgatoDiscovery> discovery_;
  Dispatch dispatch_;
  core::Executor executor_;
  Options options_;
  core::IClock& clock_;
  std::shared_ptr<http::IHttpClient> http_;
  core::CancellationSource stop_;
  std::unique_ptr<Slots> slots_;

  mutable std::mutex mu_;
  bool started_ = false;
  std::map<std::string, std::shared_ptr<ElgatoLightWriter>> writers_;
  std::map<std::string, std::shared_ptr<ElgatoLight>> lights_;
  std::map<std::string, std::shared_ptr<IElgatoLightClient>> clients_;
  std::map<std::string, int> failure_counts_;
  std::map<std::string, std::shared_ptr<const core::SightingPayload>> payloads_;
  std::set<std::string> usb_only_addresses_;
  std::map<std::string, core::Completion<>> refreshes_;
  std::optional<core::Completion<>> discovery_done_;
  std::optional<core::Completion<>> refresh_done_;
};

}  // namespace lumora::elgato
