// The engine's facade: builds the services once, then every maker of the provider table, in a
// fixed order; owns them and runs the start and quit sequences. It names no maker. Nothing is
// discovered and no device is contacted while it is built. The C interface reaches it through
// capi's process object, which also owns the handle tables and the app's callback slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/agent/mcp_socket_host.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/saved_connection_list.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_removal_service.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/core/model/settings_light_name_service.h"
#include "engine/facade/engine_services.h"
#include "engine/facade/light_claims.h"
#include "engine/facade/pairing_registry.h"
#include "engine/facade/process_slots.h"
#include "engine/facade/saved_subnets.h"
#include "engine/facade/scene_link_host.h"
#include "engine/facade/screen_sync.h"
#include "engine/facade/subnet_scan.h"
#include "engine/facade/usb_only_notice.h"
#include "engine/lights/maker_table.h"
#include "engine/looks/host/lighting_host.h"
#include "engine/scenes/blackout/light_blackout.h"
#include "engine/scenes/effects/light_effect_service.h"
#include "engine/scenes/presets/preset_service.h"
#include "engine/scenes/scene_preview_session.h"
#include "engine/scenes/scene_service.h"
#include "engine/scenes/screen/screen_light.h"
#include "engine/telemetry/light_session_usage.h"
#include "engine/telemetry/native_feedback_host.h"
#include "engine/telemetry/native_orvex_host.h"
#include "engine/telemetry/native_sentry_host.h"

namespace lumora::facade {

class EngineFacade {
 public:
  static constexpr char kKeepConnectedKey[] = "Lights_KeepConnected";
  static constexpr char kOnboardingFinishedKey[] = "Onboarding_Finished";
  static constexpr char kMockPairingKey[] = "Debug_MockPairing";

  using ControllerList = std::vector<std::shared_ptr<core::ILightController>>;

  struct Options {
    EngineServices::Options services;
    lights::MakerTable makers = lights::MakerTable::Engine();
    // The Looks page; none: the page over the view model. Tests hand in their own.
    looks::LightingHost::PageFactory lighting_page{};
  };

  // A failure is thrown and leaves nothing running that later calls rely on.
  explicit EngineFacade(Options options);
  // Disposes the providers, the scene preview and the scene service (waiting as long as they
  // take), then the background steps.
  ~EngineFacade();
  EngineFacade(const EngineFacade&) = delete;
  EngineFacade& operator=(const EngineFacade&) = delete;

  EngineServices& Services() { return services_; }
  const std::filesystem::path& SettingsFilePath() const { return services_.SettingsPath(); }
  core::ISettingsService& Settings() { return *services_.Settings(); }
  core::LightManager& Lights() { return services_.Lights(); }
  core::Executor Executor() const { return services_.Executor(); }
  core::Executor MakeStrand() const { return services_.MakeStrand(); }
  // Where the app's callbacks are posted: in order, never inside an engine lock.
  const core::Executor& CallbackStrand() const { return services_.CallbackStrand(); }
  // Fire-and-forget steps started for the C interface; joined when the facade is destroyed.
  core::TaskScope& Background() { return background_; }
  core::LightGroupService& Groups() { return *groups_; }
  const std::shared_ptr<core::SettingsLightNameService>& Names() { return names_; }
  const std::shared_ptr<core::SavedConnectionList>& SavedConnections() { return connections_; }
  PairingRegistry& Pairing() { return pairing_; }
  core::MockPairingMode& MockPairing() { return *mock_pairing_; }
  core::LightLinkActivity& LinkActivity() { return *link_activity_; }
  // The backend host, and the deferred backend client the on-screen lights send through.
  telemetry::NativeOrvexHost& Orvex() { return *orvex_; }
  telemetry::IOrvexService& DeferredOrvex() { return *deferred_orvex_; }
  telemetry::LightSessionUsage& SessionUsage() { return *session_; }
  // The error-report host: reporting starts only once the app asks and consent is on.
  telemetry::NativeSentryHost& Sentry() { return *sentry_; }
  // The feedback host: sends through the backend host's configured client.
  telemetry::NativeFeedbackHost& Feedback() { return *feedback_; }
  // The saved scenes, and the one live preview that every scene draft shares.
  const std::shared_ptr<scenes::SceneService>& Scenes() { return scenes_; }
  const std::shared_ptr<scenes::ScenePreviewSession>& Preview() { return preview_; }
  // The presets catalogue with its per-light memory, the effects with their player, and all
  // lights off with restore.
  scenes::PresetService& Presets() { return *presets_; }
  const std::shared_ptr<scenes::LightEffectService>& Effects() { return effects_; }
  const std::shared_ptr<scenes::LightBlackout>& Blackout() { return blackout_; }
  // What all lights off remembers: the active scene's target, else one named after the look
  // that intelligent lighting applied, else none.
  std::optional<scenes::RestoreTarget> ActiveRestoreTarget() const;
  // The name of the look intelligent lighting applied, or none; the lighting host fills it.
  void SetAppliedLookSource(std::function<std::optional<std::string>()> source);
  // The Looks host, built on the first call and kept for the life of the process (never
  // destroyed, also not with the facade: its thread runs until the process ends).
  looks::LightingHost& Lighting();
  // Cuts every running effect, waiting at most 2 s; true when all ended in time. New effects
  // play afterwards.
  bool StopEffects();
  // The all-lights toggle, waited for: what a restore brought back, or none. With a target it
  // only switches off (false) or only restores (true).
  std::optional<std::string> ToggleAllLights(std::optional<bool> target);

  // The links of OBS's and Kivo Studio's scenes to the saved scenes.
  scenes::links::SceneLinkService& SceneLinks() { return scene_links_->Service(); }
  // Applies a saved scene for the scene links (SceneLinkHost::Apply).
  core::Completion<> SceneApply(const std::string& scene_id) {
    return scene_links_->Apply(scene_id);
  }
  void SetSceneApplier(SceneLinkHost::Applier applier) {
    scene_links_->SetApplier(std::move(applier));
  }
  static constexpr core::Duration kSceneLinksStopLimit = SceneLinkHost::kStopLimit;

  // The on-screen lights of the app's display list.
  ScreenSync& Screens() { return *screens_; }

  // The controllers of every present light, a fresh list: once the C interface has set its
  // source, those of its light handles in handle order (copied under the tables' lock); until
  // then the light list's, through the group service. The controllers of scene requests,
  // captures, drafts and the preview.
  ControllerList Controllers();
  void SetControllerSource(std::function<ControllerList()> source);
  // A light that reappears under a new id: the saved scenes follow it.
  void ReplaceLightId(std::string_view old_id, std::string_view new_id);

  // Stores the value, then applies the keys the engine acts on at once: "Onboarding_Finished"
  // tells the agent socket's subscribers (whatever the value).
  void SetSettingBool(std::string_view key, bool value);
  // Starts the agent socket the first time; later calls do nothing. It serves until the facade
  // goes (never, in the app's process). LUMORA_MCP_TEST_PORTS ("FIRST-LAST", "0-0" for any free
  // port) moves its ports.
  void StartMcp();
  // The agent socket once started, else null.
  agent::McpSocketHost* McpHost() const { return mcp_host_.load(); }
  // The four mock lights when asked for; then the showcase lights.
  void SeedMockLights();
  // Seeds, then starts the network and USB makers in the table's order unless real lights are
  // suppressed.
  void StartDiscovery();
  // Starts one maker's provider whatever the suppression; later calls, and calls once the quit
  // sequence disposed it, do nothing. Throws std::invalid_argument for a name not in the table.
  void StartProvider(std::string_view name);
  // The provider once its start has run, else null.
  lights::ILightProvider* StartedProvider(std::string_view name) const;
  // The maker's feed of the app's own mDNS browsing, which the C feed functions reach. Throws
  // std::invalid_argument for a name not in the table or a maker without one.
  net::IAppBrowseFeed& BrowseFeed(std::string_view name) const;
  void SetMockHardware(bool on);
  void SetMockPairing(bool on);
  // Starts removing a light by id without waiting.
  void RemoveLight(const std::string& light_id);

  // The user's subnet scan, and the subnets it saved (their changes raise the scan's Changed).
  SubnetScan& Subnets() { return *subnet_scan_; }
  SavedSubnets& Saved() { return *saved_subnets_; }
  // Starts a scan of the subnet without waiting, with the sweeps of the started makers (the mock
  // scan while mock pairing is on); a blank text does nothing.
  void ScanSubnet(std::string_view text);

  // The app's claims on the lights' links.
  LightClaims& Claims() { return *claims_; }
  // The USB-only notice over the sightings the makers report.
  UsbOnlyNotice& UsbOnly() { return *usb_only_; }
  // Stops activity and flushes within its time limits; true when no light was left mid-effect.
  // Running effects are cut for good first (2 s), while the makers can still put their lights
  // back; then the providers are disposed in reverse start order, within
  // lights::ILightProvider::kQuitLimit together; every other service stays usable.
  bool Shutdown();

  // What one C family keeps between its calls (a devices list read, a cloud import), one of each
  // type per engine: made on first use, destroyed with the facade after its background steps.
  template <class State>
  std::shared_ptr<State> FamilyState() {
    std::lock_guard lock(family_mu_);
    std::shared_ptr<void>& slot = family_[std::type_index(typeid(State))];
    if (!slot) slot = std::make_shared<State>();
    return std::static_pointer_cast<State>(slot);
  }

  // LUMORA_UITEST_NO_REAL_LIGHTS is exactly "1".
  static bool RealLightsSuppressed(
      const core::EnvironmentReader& environment = core::ProcessEnvironment);

 private:
  struct ProviderSlot {
    std::string name;
    lights::MakerStart start = lights::MakerStart::kWithDiscovery;
    std::shared_ptr<lights::ILightProvider> provider;
    std::shared_ptr<lights::ISubnetSweep> subnet_sweep;
    std::shared_ptr<net::IAppBrowseFeed> browse_feed;
    std::atomic<bool> started{false};
    std::atomic<bool> swept{false};  // the saved subnets, once per engine run
    std::mutex dispose_mu;
    std::shared_future<void> disposed;  // the one disposal, started by the first asker
  };

  ProviderSlot& Slot(std::string_view name) const;
  void Start(ProviderSlot& slot);
  // Starts the provider's disposal the first time; every caller gets the same one.
  std::shared_future<void> Dispose(ProviderSlot& slot);
  void BuildMakers(const lights::MakerTable& table);
  std::shared_ptr<scenes::ScreenLight> NewScreenLight(const std::string& id,
                                                      const std::string& name);
  void DisposeScreenLight(const std::shared_ptr<scenes::ScreenLight>& light);
  void StartSightings(const core::BrandNames& brands);

  EngineServices services_;
  ProcessSlots slots_;
  core::TaskScope background_;
  std::unique_ptr<telemetry::NativeOrvexHost> orvex_;
  std::unique_ptr<telemetry::DeferredOrvexService> deferred_orvex_;
  std::unique_ptr<telemetry::NativeSentryHost> sentry_;
  std::unique_ptr<telemetry::NativeFeedbackHost> feedback_;
  std::shared_ptr<telemetry::LightSightings> sightings_;
  std::unique_ptr<UsbOnlyNotice> usb_only_;
  std::shared_ptr<telemetry::LightSessionUsage> session_;
  std::shared_ptr<core::SettingsLightNameService> names_;
  std::shared_ptr<core::LightUsage> usage_;
  std::unique_ptr<core::LightGroupService> groups_;
  std::shared_ptr<scenes::SceneService> scenes_;
  std::unique_ptr<SceneLinkHost> scene_links_;
  std::shared_ptr<scenes::IShapesService> shapes_;
  std::unique_ptr<ScreenSync> screens_;
  std::shared_ptr<core::LightLinkActivity> link_activity_;
  std::unique_ptr<core::MockPairingMode> mock_pairing_;
  PairingRegistry pairing_;
  std::vector<std::unique_ptr<ProviderSlot>> providers_;  // in start order
  std::shared_ptr<core::LightRemovalService> removal_;
  std::shared_ptr<core::SavedConnectionList> connections_;
  std::shared_ptr<scenes::ScenePreviewSession> preview_;
  std::unique_ptr<SubnetScan> subnet_scan_;
  std::unique_ptr<SavedSubnets> saved_subnets_;
  std::unique_ptr<LightClaims> claims_;
  std::unique_ptr<scenes::PresetService> presets_;
  std::shared_ptr<scenes::LightEffectService> effects_;
  mutable std::mutex blackout_mu_;  // the scene service may ask for it from any thread
  std::shared_ptr<scenes::LightBlackout> blackout_;
  mutable std::mutex look_mu_;
  looks::LightingHost::PageFactory lighting_page_;
  std::once_flag lighting_once_;
  std::atomic<looks::LightingHost*> lighting_{nullptr};
  std::function<std::optional<std::string>()> applied_look_;

  struct AgentService;
  std::mutex mcp_mu_;  // one start at a time; never held while the host runs
  std::unique_ptr<AgentService> agent_;
  std::atomic<agent::McpSocketHost*> mcp_host_{nullptr};

  mutable std::mutex controllers_mu_;  // guards the source only; never held while it runs
  std::function<ControllerList()> controller_source_;

  std::mutex family_mu_;  // the slots only; a state is never built or used under it
  std::map<std::type_index, std::shared_ptr<void>> family_;
};

}  // namespace lumora::facade
