// The engine's facade: builds every engine service once, in a fixed order, on the first use of
// the C interface, owns them for the life of the process and runs the start and quit sequences.
// Nothing is discovered and no device is contacted while it is built.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/core/links/light_link_activity.h"
#include "engine/core/model/environment.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_removal_service.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/model/settings_light_name_service.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/settings/file_settings_service.h"
#include "engine/lights/elgato/elgato_light_provider.h"
#include "engine/registry/callback_slots.h"
#include "engine/registry/light_handles.h"

namespace lumora::registry {

class LightRegistry {
 public:
  static constexpr char kKeepConnectedKey[] = "Lights_KeepConnected";
  static constexpr char kOnboardingFinishedKey[] = "Onboarding_Finished";
  static constexpr char kUsbOnlyNoticeDismissedKey[] = "Lights_UsbOnlyNoticeDismissed";
  static constexpr char kMockPairingKey[] = "Debug_MockPairing";
  // Tests only: whole milliseconds (50 to 5000) that cap the Elgato provider's rediscovery and
  // refresh pauses, so a test against a fake light need not wait seconds per pass.
  static constexpr char kElgatoTestIntervalVariable[] = "LUMORA_ELGATO_TEST_INTERVAL_MS";

  // Builds the services on `settings_path`; the log goes to "Logs" beside it. A failure is
  // thrown and leaves nothing running that later calls rely on.
  LightRegistry(std::filesystem::path settings_path, CallbackSlots& callbacks,
                core::EnvironmentReader environment = core::ProcessEnvironment);
  ~LightRegistry();
  LightRegistry(const LightRegistry&) = delete;
  LightRegistry& operator=(const LightRegistry&) = delete;

  // The process's facade, built on first use from SettingsPath and the process's callback
  // slots. Concurrent first callers wait for it; a failed construction is not retried and every
  // later call throws its error again.
  static LightRegistry& Instance();
  // The same without throwing: null when construction failed.
  static LightRegistry* TryInstance() noexcept;

  const std::filesystem::path& SettingsFilePath() const { return settings_path_; }
  core::ISettingsService& Settings() { return *settings_; }
  core::LightManager& Lights() { return lights_; }
  core::LightGroupService& Groups() { return *groups_; }
  LightHandles& Handles() { return *handles_; }
  core::Executor Executor() const { return runtime_->GetExecutor(); }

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
  std::unique_ptr<core::LightGroupService> groups_;
  std::shared_ptr<elgato::ElgatoLightProvider> elgato_;
  std::shared_ptr<core::LightLinkActivity> link_activity_;
  std::shared_ptr<core::LightRemovalService> removal_;
  std::shared_ptr<LightHandles> handles_;
  std::unique_ptr<core::MockPairingMode> mock_pairing_;

  std::mutex claims_mu_;  // the claims' own lock, never the registry lock
  std::map<std::int64_t, core::LightLinkActivity::ClaimHandle> claims_;
  std::int64_t last_claim_ = 0;

  std::atomic<bool> elgato_started_{false};
  std::mutex elgato_dispose_mu_;
  std::shared_future<void> elgato_disposed_;  // the one disposal, started by the first asker

  // Starts the Elgato provider's disposal the first time; every caller gets the same one.
  std::shared_future<void> DisposeElgato();
};

}  // namespace lumora::registry
