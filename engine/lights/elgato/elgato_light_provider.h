// Makes the Elgato lights on the local network appear in the light list and keeps them in step:
// a discovery loop that adds each new device after probing it, and a refresh loop that reads
// every known light's state, at most four at a time. It never removes a light; one that stops
// answering is shown unavailable from its second missed refresh until a read succeeds again.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/elgato/elgato_light.h"
#include "engine/lights/elgato/elgato_model.h"
#include "engine/lights/elgato/elgato_setup_mode.h"
#include "engine/lights/elgato/i_elgato_discovery.h"
#include "engine/lights/kit/polled_lights.h"

namespace lumora::elgato {

struct ElgatoLightProviderOptions {
  using ClientFactory =
      std::function<std::shared_ptr<IElgatoLightClient>(const ElgatoDevice& device)>;
  ClientFactory client_factory;  // required: the maker's, over the engine's HTTP client factory
  core::Duration quick_rediscovery = std::chrono::seconds(3);
  core::Duration rediscovery = std::chrono::seconds(30);
  core::Duration refresh = std::chrono::seconds(5);
  ElgatoSetupMode::GatewayTest is_local_gateway;     // none: ElgatoSetupMode::IsLocalGateway
  std::shared_ptr<core::ILightSightings> sightings;  // required: the engine's sightings slot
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

  // The manager and the clock must outlive the provider. Nothing is contacted before Start. The
  // owner disposes the provider (DisposeAsync) before destroying it: its loops run on it until
  // then, and destroying it with loops running fails loudly.
  ElgatoLightProvider(core::LightManager& manager, std::shared_ptr<IElgatoDiscovery> discovery,
                      Dispatch dispatch, core::Executor executor, core::IClock& clock,
                      Options options = {});
  ~ElgatoLightProvider();
  ElgatoLightProvider(const ElgatoLightProvider&) = delete;
  ElgatoLightProvider& operator=(const ElgatoLightProvider&) = delete;

  // Starts the discovery and refresh loops once; later calls, and calls once disposal began, do
  // nothing.
  void Start();
  // Probes the device and adds it as a light when it is new and usable; never fails for device
  // errors, which become sightings. Once disposal began nothing is added. The provider must
  // outlive the call.
  core::Task<void> TryAddAsync(ElgatoDevice device, core::CancellationToken token);
  // Stops the loops and waits for them and for refreshes in flight, then disposes every writer.
  // Lights stay in the light list. Every call waits for the same end.
  core::Task<void> DisposeAsync() { return lights_.DisposeAsync(); }

  core::CancellationToken StopToken() const { return lights_.Token(); }
  // For tests: how many light refreshes have ended, their outcome handled, so that a test
  // waits for one to end rather than guessing how long its handling takes.
  std::size_t RefreshesEnded() const { return lights_.PollsEnded(); }

  static std::string LightId(const ElgatoDevice& device);
  static std::string LightName(const ElgatoDevice& device);

 private:
  // A light added, with what its refresh and disposal need.
  struct Known {
    std::shared_ptr<ElgatoLightWriter> writer;
    std::shared_ptr<ElgatoLight> light;
    std::shared_ptr<IElgatoLightClient> client;
    std::shared_ptr<const core::SightingPayload> payload;
    lights::kit::MissedPolls misses;
  };

  friend lights::kit::PolledLights<ElgatoLightProvider, ElgatoDevice, Known>;

  core::Task<void> RefreshOneAsync(std::string id, Known known, core::CancellationToken token);
  void ReportUsbOnly(const ElgatoDevice& device,
                     std::shared_ptr<const core::SightingPayload> payload);
  void ReportFailure(std::optional<std::string> model, core::SightingStage stage,
                     std::shared_ptr<const core::SightingPayload> payload,
                     std::exception_ptr error);
  bool IsLocalGateway(const boost::asio::ip::address& address) const;

  core::LightManager& manager_;
  std::shared_ptr<IElgatoDiscovery> discovery_;
  Dispatch dispatch_;
  core::Executor executor_;
  Options options_;
  core::IClock& clock_;
  std::set<std::string> usb_only_addresses_;  // under the lights' lock
  // Last, so it is destroyed first: a loop still running is caught before what it uses goes.
  lights::kit::PolledLights<ElgatoLightProvider, ElgatoDevice, Known> lights_;
};

}  // namespace lumora::elgato
