// The engine's services, built once by the facade in a fixed order and handed down to every
// maker: the pools, the clock, the one HTTP client factory, settings, credentials, the light
// list, the sightings slot, the Bluetooth bridge, the mDNS listener, the app's "_wled._tcp" feed
// and the strand the app's callbacks run on.
// Nothing below the facade falls back to a process-wide object of its own.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/model/environment.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/lights/maker.h"
#include "engine/net/ble/ble_bridge.h"
#include "engine/net/credentials/credential_store.h"
#include "engine/net/discovery/mdns_listener.h"
#include "engine/net/discovery/native_razer_discovery.h"
#include "engine/net/discovery/udp_mdns_transport.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::facade {

class EngineServices {
 public:
  struct Options {
    std::filesystem::path settings_path;
    core::EnvironmentReader environment = core::ProcessEnvironment;
    // Opens the credential store; tests hand in their own.
    std::function<std::shared_ptr<net::ICredentialStore>()> open_credentials;
    core::IClock* clock = &core::SystemClock::Instance();
    std::size_t io_threads = 2;
    std::size_t blocking_threads = 1;
    // The mDNS sockets; none: UDP on port 5353 with a receive thread of its own. Tests hand in
    // their own, so that no test browses the network.
    std::shared_ptr<net::IMdnsTransport> mdns_transport;
  };

  // Opens the settings file and runs `migrations` over it, in order, before anything reads it.
  // Installs the Bluetooth bridge as the one the C interface serves. A failure is thrown.
  EngineServices(Options options, const std::vector<lights::SettingsRewrite>& migrations);
  // Puts back the bridge that was installed before, then stops the pools.
  ~EngineServices();
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  const std::filesystem::path& SettingsPath() const { return settings_path_; }
  const core::EnvironmentReader& Environment() const { return environment_; }
  core::Runtime& Runtime() { return *runtime_; }
  core::Executor Executor() const { return runtime_->GetExecutor(); }
  core::Executor MakeStrand() const { return runtime_->MakeStrand(); }
  // One thread of its own, so an app that blocks in its callback holds no engine thread.
  const core::Executor& CallbackStrand() const { return callback_strand_; }
  core::IClock& Clock() { return clock_; }
  http::IHttpClientFactory& Http() { return *http_; }
  const std::shared_ptr<core::FileSettingsService>& Settings() { return settings_; }
  const std::shared_ptr<net::ICredentialStore>& Credentials() { return credentials_; }
  core::LightManager& Lights() { return lights_; }
  const std::shared_ptr<core::LightSightingsSlot>& Sightings() { return sightings_; }
  const std::shared_ptr<net::BleBridge>& Bluetooth() { return bluetooth_; }
  // The one mDNS listener every maker's own browser subscribes to.
  const std::shared_ptr<net::MdnsListener>& Mdns() { return mdns_; }
  // The app's feed of the "_wled._tcp" service (Razer and WLED lights both advertise it).
  const std::shared_ptr<net::NativeRazerDiscovery>& WledServiceFeed() { return wled_service_; }

 private:
  const std::filesystem::path settings_path_;
  const core::EnvironmentReader environment_;
  std::unique_ptr<core::Runtime> runtime_;
  boost::asio::thread_pool callback_thread_{1};
  const core::Executor callback_strand_;
  core::IClock& clock_;
  std::unique_ptr<http::IHttpClientFactory> http_;
  std::shared_ptr<core::FileSettingsService> settings_;
  std::shared_ptr<net::ICredentialStore> credentials_;
  core::LightManager lights_;
  std::shared_ptr<core::LightSightingsSlot> sightings_;
  std::shared_ptr<net::BleBridge> bluetooth_;
  std::shared_ptr<net::BleBridge> previous_bluetooth_;
  boost::asio::thread_pool mdns_thread_{1};
  std::shared_ptr<net::UdpMdnsTransport> udp_mdns_;  // when no transport was handed in
  std::shared_ptr<net::MdnsListener> mdns_;
  std::shared_ptr<net::NativeRazerDiscovery> wled_service_;
};

}  // namespace lumora::facade
