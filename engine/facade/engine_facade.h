// The engine's facade: builds every engine service once, in a fixed order, owns them and runs
// the start and quit sequences. Nothing is discovered and no device is contacted while it is
// built. The C interface reaches it through capi's process object, which also owns the handle
// tables and the app's callback slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/base/runtime/runtime.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/saved_connection_list.h"
#include "engine/core/model/environment.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_removal_service.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/model/settings_light_name_service.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/lights/elgato/elgato_light_provider.h"

namespace lumora::facade {

class EngineFacade {
 public:
  static constexpr char kKeepConnectedKey[] = "Lights_KeepConnected";
  static constexpr char kOnboardingFinishedKey[] = "Onboarding_Finished";
  static constexpr char kUsbOnlyNoticeDismissedKey[] = "Lights_UsbOnlyNoticeDismissed";
  static constexpr char kMockPairingKey[] = "Debug_MockPairing";
  // Tests only: whole milliseconds (50 to 5000) that cap the Elgato provider's rediscovery and
  // refresh pauses, so a test against a fake light need not wait seconds per pass.
  static constexpr char kElgatoTestIntervalVariable[] = "LUMORA_ELGATO_TEST_INTERVAL_MS";

  // Builds the services on `settings_path`. A failure is thrown and leaves nothing running that
  // later calls rely on.
  explicit EngineFacade(std::filesystem::path settings_path,
                        core::EnvironmentReader environment = core::ProcessEnvironment);
  ~EngineFacade();
  EngineFacade(const EngineFacade&) = delete;
  EngineFacade& operator=(const EngineFacade&) = delete;

  const std::filesystem::path& SettingsFilePath() const { return settings_path_; }
  const core::EnvironmentReader& Environment() const { return environment_; }
  core::ISettingsService& Settings() { return *settings_; }
  core::LightManager& Lights() { return lights_; }
  core::LightGroupService& Groups() { return *groups_; }
  const std::shared_ptr<core::LightGroupService>& SharedGroups() { return groups_; }
  const std::shared_ptr<core::SettingsLightNameService>& Names() { return names_; }
  const std::shared_ptr<core::SavedConnectionList>& SavedConnections() { return connections_; }
  core::Executor Executor() const { return runtime_->GetExecutor(); }
  // A new strand on the engine's pool.
  core::Executor MakeStrand() const { return runtime_->MakeStrand(); }

  // Stores the value, then applies the keys the engine acts on at once.
  void SetSettingBool(std::string_view key, bool value);
  // The four mock lights when asked for; then the showcase lights.
  void SeedMockLights();
  // Seeds, then starts every network and USB maker unless real lights are suppressed.
  void StartDiscovery();
  // Starts the Elgato network provider; later calls, and calls after Shutdown, do nothing.
  void StartElgato();
  // The Elgato provider once StartElgato has run, else null.
  elgato::ElgatoLightProvider* StartedElgato() const;
  void SetMockHardware(bool on);
  void SetMockPairing(bool on);
  core::MockPairingMode& MockPairing() { return *mock_pairing_; }
  core::LightLinkActivity& LinkActivity() { return *link_activity_; }
  // Starts removing a light by id without waiting.
  void RemoveLight(const std::string& light_id);

  // Every link stays up until the token is released. Tokens count from 1 and are never reused;
  // releasing an unknown or released token does nothing.
  std::int64_t ClaimLights();
  void ReleaseClaim(std::int64_t token);
  void DismissUsbOnlyNotice();
  // Stops activity and flushes within its time limits; true when no light was left mid-effect.
  // Elgato network lights are neither refreshed nor written afterwards; every other service
  // stays usable.
  bool Shutdown();

  // LUMORA_UITEST_NO_REAL_LIGHTS is exactly "1".
  static bool RealLightsSuppressed(
      const core::EnvironmentReader& environment = core::ProcessEnvironment);
  // The Elgato provider's options: the defaults, with the pauses capped by
  // kElgatoTestIntervalVariable when it holds an accepted value.
  static elgato::ElgatoLightProvider::Options ElgatoOptions(
      const core::EnvironmentReader& environment);

 private:
  const core::EnvironmentReader environment_;
  const std::filesystem::path settings_path_;
  std::unique_ptr<core::Runtime> runtime_;
  core::LightManager lights_;
  std::shared_ptr<core::FileSettingsService> settings_;
  std::shared_ptr<core::SettingsLightNameService> names_;
  std::shared_ptr<core::LightUsage> usage_;
  std::shared_ptr<core::LightGroupService> groups_;
  std::shared_ptr<elgato::ElgatoLightProvider> elgato_;
  std::shared_ptr<core::LightLinkActivity> link_activity_;
  std::shared_ptr<core::LightRemovalService> removal_;
  std::shared_ptr<core::SavedConnectionList> connections_;
  std::unique_ptr<core::MockPairingMode> mock_pairing_;

  std::mutex claims_mu_;  // the claims' own lock
  std::map<std::int64_t, core::LightLinkActivity::ClaimHandle> claims_;
  std::int64_t last_claim_ = 0;

  std::atomic<bool> elgato_started_{false};
  std::mutex elgato_dispose_mu_;
  std::shared_future<void> elgato_disposed_;  // the one disposal, started by the first asker

  // Starts the Elgato provider's disposal the first time; every caller gets the same one.
  std::shared_future<void> DisposeElgato();
};

}  // namespace lumora::facade
