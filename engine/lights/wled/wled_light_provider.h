// Makes the WLED devices on the local network appear in the light list and keeps them in step: a
// discovery loop that verifies each candidate by its state and info and adds one light per MAC, a
// refresh loop that polls every light every 5 s, at most four at a time, and follows a device to a
// new address. A light that misses two polls is shown unavailable until a poll succeeds; another
// device answering at its address makes it unavailable at once and refuses its writes until the
// right device is found again. Nothing is saved and no light is ever removed.
#pragma once

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/kit/polled_lights.h"
#include "engine/lights/wled/i_wled_discovery.h"
#include "engine/lights/wled/wled_client.h"
#include "engine/lights/wled/wled_light.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::wled {

struct WledLightProviderOptions {
  using ClientFactory = std::function<std::shared_ptr<IWledClient>(const WledDevice& device)>;
  // Required unless a client factory is given: the one client every light's requests share.
  std::shared_ptr<http::IHttpClient> http;
  ClientFactory client_factory;  // none: a WledClient over `http`
  core::Duration empty_browse_interval = std::chrono::seconds(3);
  core::Duration browse_interval = std::chrono::seconds(30);
  core::Duration refresh_interval = std::chrono::seconds(5);
  std::shared_ptr<core::ILightSightings> sightings;  // none: not reported
};

class WledLightProvider {
 public:
  // Runs an action; the facade's runs it at once on the calling thread.
  using Dispatch = std::function<void(const std::function<void()>&)>;
  using Options = WledLightProviderOptions;

  static constexpr core::Duration kDiscoveryWindow = std::chrono::seconds(3);
  static constexpr core::Duration kHttpTimeout = std::chrono::seconds(5);
  static constexpr int kRefreshSlots = 4;
  static constexpr double kDefaultBrightness = 10;

  // The manager and the clock must outlive the provider. Nothing is contacted before Start. The
  // owner disposes the provider before destroying it.
  WledLightProvider(core::LightManager& manager, std::shared_ptr<IWledDiscovery> discovery,
                    Dispatch dispatch, core::Executor executor, core::IClock& clock,
                    Options options);
  ~WledLightProvider();
  WledLightProvider(const WledLightProvider&) = delete;
  WledLightProvider& operator=(const WledLightProvider&) = delete;

  // Starts both loops once; later calls, and calls once disposal began, do nothing.
  void Start();
  // Verifies the device and adds its light, or moves a known light to the device's address.
  // Device failures never fail it; it ends cancelled only when its own token fires during the
  // probe. Once disposal began nothing is added. The provider must outlive the call.
  core::Task<void> TryAddAsync(WledDevice device, core::CancellationToken token);
  // Stops the loops, waits for them and every poll in flight, then disposes every writer. Lights
  // stay in the light list.
  core::Task<void> DisposeAsync() { return lights_.DisposeAsync(); }

  core::CancellationToken StopToken() const { return lights_.Token(); }
  // For tests: how many polls have ended with their outcome handled.
  std::size_t PollsEnded() const { return lights_.PollsEnded(); }
  // For tests: how many verifications got as far as asking a device.
  std::size_t Verifications() const { return verifications_.load(); }

  // "wled-" and the MAC's twelve hexadecimal digits.
  static std::string IdFor(const std::string& mac);
  // The device's own name, unless blank or "WLED": then "WLED " and the MAC's last three octets.
  static std::string Chosen(const std::optional<std::string>& name, const std::string& mac);

 private:
  struct Entry {
    std::shared_ptr<WledLight> light;
    std::shared_ptr<WledLightWriter> writer;
    std::shared_ptr<IWledClient> client;
    std::string mac;
    std::shared_ptr<const WledInfoPayload> info;
    lights::kit::MissedPolls misses;
  };

  friend lights::kit::PolledLights<WledLightProvider, WledDevice, Entry>;

  core::Task<void> RefreshOneAsync(std::string id, Entry entry, core::CancellationToken token);
  std::shared_ptr<IWledClient> MakeClient(const WledDevice& device) const;
  void Report(core::SightingKind kind, core::SightingStage stage,
              std::shared_ptr<const WledInfoPayload> payload, std::exception_ptr error) const;

  core::LightManager& manager_;
  std::shared_ptr<IWledDiscovery> discovery_;
  Dispatch dispatch_;
  core::Executor executor_;
  core::IClock& clock_;
  Options options_;
  std::set<boost::asio::ip::address> probing_;  // under the lights' lock, as are the bindings
  std::atomic<std::size_t> verifications_{0};
  // Last, so it is destroyed first: a loop still running is caught before what it uses goes.
  lights::kit::PolledLights<WledLightProvider, WledDevice, Entry> lights_;
};

}  // namespace lumora::wled
