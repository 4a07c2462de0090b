#include "engine/facade/engine_facade.h"

#include <algorithm>
#include <boost/asio/use_future.hpp>
#include <cctype>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/agent/agent_service_adapters.h"
#include "engine/agent/light_controller_directory.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/core/links/real_light_discovery.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/mock_lights.h"
#include "engine/core/model/settings_light_group_store.h"
#include "engine/core/model/showcase_lights.h"
#include "engine/core/settings/prefixed_settings_service.h"
#include "engine/facade/mcp_test_ports.h"
#include "engine/looks/host/view_model_page.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/scenes/settings_scene_store.h"
#include "engine/telemetry/feedback_attachment.h"

namespace lumora::facade {
namespace {

constexpr auto kLogFlushLimit = std::chrono::seconds(1);
constexpr auto kLightingStopLimit = std::chrono::seconds(2);

core::Task<void> DisposeProvider(std::shared_ptr<lights::ILightProvider> provider) {
  co_await provider->DisposeAsync();
}

core::Task<void> RemoveAsync(std::shared_ptr<core::LightRemovalService> removal,
                             std::string light_id) {
  co_await removal->RemoveAsync(std::move(light_id));
}

constexpr auto kEffectCutLimit = std::chrono::seconds(2);

core::Task<void> DisposeScreen(std::shared_ptr<scenes::ScreenLight> light) {
  co_await light->Render()->DisposeAsync();
}

core::Task<std::optional<scenes::RestoreTarget>> ReadyTarget(
    std::optional<scenes::RestoreTarget> target) {
  co_return target;
}

std::vector<lights::SettingsRewrite> Migrations(const lights::MakerTable& table) {
  std::vector<lights::SettingsRewrite> out;
  for (const auto& entry : table.Entries()) {
    if (entry.maker.migrate_settings) out.push_back(entry.maker.migrate_settings);
  }
  return out;
}

// The maker's log category: its name in lower case without blanks ("Elgato USB": "elgatousb").
std::string CategoryOf(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The parts of the makers `order` names, in that order; a maker that offers a part the order
// leaves out is a mistake of the table.
template <class Part>
std::vector<std::shared_ptr<Part>> InOrder(
    const std::vector<std::string>& order,
    const std::vector<std::pair<std::string, std::shared_ptr<Part>>>& offered, const char* what) {
  for (const auto& [name, part] : offered) {
    if (std::find(order.begin(), order.end(), name) == order.end()) {
      throw std::invalid_argument("The " + std::string(what) + " order has no maker \"" + name +
                                  "\".");
    }
  }
  std::vector<std::shared_ptr<Part>> out;
  for (const std::string& name : order) {
    for (const auto& [maker, part] : offered) {
      if (maker == name) out.push_back(part);
    }
  }
  return out;
}

}  // namespace

EngineFacade::EngineFacade(Options options)
    : services_(std::move(options.services), Migrations(options.makers)),
      background_(services_.Executor()),
      pairing_(*services_.Settings(), background_) {
  lighting_page_ = std::move(options.lighting_page);
  const std::shared_ptr<core::FileSettingsService>& settings = services_.Settings();
  // The backend host comes right after the settings; it sends nothing until the app configures.
  orvex_ = std::make_unique<telemetry::NativeOrvexHost>(telemetry::NativeOrvexHost::Services{
      settings, services_.Http(), services_.Clock(), services_.Executor(),
      [&lights = services_.Lights()] { return lights.Snapshot(); }});
  deferred_orvex_ = std::make_unique<telemetry::DeferredOrvexService>(*orvex_);
  sentry_ = std::make_unique<telemetry::NativeSentryHost>(telemetry::NativeSentryHost::Services{
      .settings = settings,
      .settings_path = services_.SettingsPath(),
      .http = services_.Http(),
      .clock = services_.Clock(),
      .executor = services_.Executor(),
  });
  feedback_ =
      std::make_unique<telemetry::NativeFeedbackHost>(telemetry::NativeFeedbackHost::Services{
          .client = [host = orvex_.get()] { return host->ConfiguredService(); },
          .lights =
              [&lights = services_.Lights()] {
                const auto list = lights.Snapshot();
                return list ? *list : core::LightList{};
              },
          .upload = services_.Http().Make(telemetry::FeedbackAttachment::UploadClientOptions()),
          .executor = services_.Executor(),
          .blocking = services_.Runtime().BlockingExecutor(),
          .clock = services_.Clock(),
      });
  StartSightings(options.makers.Brands());
  session_ = telemetry::LightSessionUsage::Make(
      [&lights = services_.Lights()] { return lights.Snapshot(); },
      [host = orvex_.get()]() -> std::shared_ptr<telemetry::IOrvexService> {
        return host->ConfiguredService();
      },
      [settings] { return settings->Get(telemetry::OrvexService::kAnalyticsKey, false); },
      services_.Clock(), services_.Executor(), sightings_);
  orvex_->SetSessionUsage(session_);
  slots_.FillSessionUsage(session_);
  session_->Start();
  names_ = std::make_shared<core::SettingsLightNameService>(settings);
  auto group_store = std::make_shared<core::SettingsLightGroupStore>(settings);
  // Counters change on the apply path; their settings writes run on the blocking pool.
  usage_ = std::make_shared<core::LightUsage>(settings, services_.Clock(),
                                              services_.Runtime().BlockingExecutor());
  groups_ = std::make_unique<core::LightGroupService>(group_store, &services_.Lights(),
                                                      core::UiDispatcher{}, usage_);
  // Before the makers: a maker that gives a light a new id moves it in the scenes.
  // All lights off comes later; until then the scene service takes its paths without it.
  scenes_ = scenes::SceneService::Make(
      std::make_shared<scenes::SettingsSceneStore>(settings), nullptr,
      [this]() -> std::shared_ptr<scenes::ISceneBlackout> {
        std::lock_guard lock(blackout_mu_);
        return blackout_;
      },
      services_.Executor());
  scene_links_ = std::make_unique<SceneLinkHost>(
      SceneLinkHost::Services{.scenes = scenes_,
                              .settings = settings,
                              .controllers = [this] { return Controllers(); },
                              .background = &background_,
                              .clock = &services_.Clock(),
                              .executor = services_.Executor()});
  shapes_ = std::make_shared<scenes::NativeShapesService>();
  screens_ = std::make_unique<ScreenSync>(
      services_.Lights(),
      [this](const std::string& id, const std::string& name) { return NewScreenLight(id, name); },
      [this](const std::shared_ptr<scenes::ScreenLight>& light) { DisposeScreenLight(light); });

  link_activity_ = std::make_shared<core::LightLinkActivity>(services_.Clock());
  link_activity_->SetKeepConnected(settings->Get(kKeepConnectedKey, true));
  mock_pairing_ = std::make_unique<core::MockPairingMode>(
      services_.Lights(), *settings, RealLightsSuppressed(services_.Environment()),
      options.makers.Brands());

  subnet_scan_ = std::make_unique<SubnetScan>(services_.Clock());
  saved_subnets_ = std::make_unique<SavedSubnets>(*settings, subnet_scan_->Changed());
  claims_ = std::make_unique<LightClaims>(*link_activity_);
  BuildMakers(options.makers);
  // The one preview of the scene editor, over the controllers of every scene request.
  preview_ = std::make_shared<scenes::ScenePreviewSession>([this] { return Controllers(); },
                                                           nullptr, services_.Executor());
  presets_ = std::make_unique<scenes::PresetService>(scenes::PresetCatalogue::Load(), settings);
  effects_ = std::make_shared<scenes::LightEffectService>(
      std::make_shared<scenes::LightEffectPlayer>(services_.Clock(), services_.Executor()));
  auto blackout = scenes::LightBlackout::Make(
      &services_.Lights(), effects_, [this] { return ReadyTarget(ActiveRestoreTarget()); },
      services_.Clock());
  {
    std::lock_guard lock(blackout_mu_);
    blackout_ = std::move(blackout);
  }
  // Last: error reports describe the present lights from here on.
  slots_.FillErrorReports(services_.Lights());
}

void EngineFacade::StartSightings(const core::BrandNames& brands) {
  // The sightings collector and session usage send through the host's client once the app
  // configured it; the makers report through the slot from their first sweep on.
  sightings_ = std::make_shared<telemetry::LightSightings>(
      services_.Settings(), [host = orvex_.get()]() -> std::shared_ptr<telemetry::IOrvexService> {
        return host->ConfiguredService();
      });
  orvex_->SetSightings(sightings_);
  services_.Sightings()->Set(sightings_);
  usb_only_ = std::make_unique<UsbOnlyNotice>(*services_.Settings(), sightings_, services_.Lights(),
                                              brands);
}

std::optional<scenes::RestoreTarget> EngineFacade::ActiveRestoreTarget() const {
  if (auto target = scenes_->ActiveRestoreTarget()) return target;
  std::function<std::optional<std::string>()> look;
  {
    std::lock_guard lock(look_mu_);
    look = applied_look_;
  }
  if (look) {
    if (auto name = look()) return scenes::RestoreTarget::ForLook(std::move(*name));
  }
  return std::nullopt;
}

void EngineFacade::SetAppliedLookSource(std::function<std::optional<std::string>()> source) {
  std::lock_guard lock(look_mu_);
  applied_look_ = std::move(source);
}

looks::LightingHost& EngineFacade::Lighting() {
  std::call_once(lighting_once_, [this] {
    looks::LightingHost::Options options{
        .Clock = services_.Clock(),
        .Page = [this](looks::LightingHost& host) -> std::shared_ptr<looks::ILightingPage> {
          if (lighting_page_) return lighting_page_(host);
          // The facade outlives the host's pages: it is never torn down before quit.
          std::shared_ptr<core::LightManager> lights(std::shared_ptr<void>(), &services_.Lights());
          return looks::ViewModelPage::Create(
              host, {.Settings = services_.Settings(),
                     .Lights = std::move(lights),
                     .Lookup = [this](const std::shared_ptr<core::ILight>& light)
                         -> looks::LightingController::ControllerPtr {
                       return groups_->ControllerFor(light);
                     },
                     .MockLightsRequested = core::MockLights::Requested()});
        },
        .CameraExecutor = services_.Executor(),
        .MeasureExecutor = services_.Runtime().BlockingExecutor(),
        .CameraChoice = {[this] {
                           return Settings().Get(looks::NativeCameraService::kCameraSetting,
                                                 std::string());
                         },
                         [this](const std::string& id) {
                           Settings().Set(looks::NativeCameraService::kCameraSetting, id);
                         }}};
    looks::LightingHost& host = looks::LightingHost::Start(std::move(options));
    lighting_.store(&host);
    // Read with no facade lock held: it waits for the owner thread.
    SetAppliedLookSource([&host] { return host.AppliedLookName(); });
  });
  return *lighting_.load();
}

bool EngineFacade::StopEffects() {
  // A due batch starts first; nobody waits for it.
  (void)session_->FlushIfDueAsync();
  return core::BlockOn(services_.Executor(),
                       effects_->Player().CutAllAsync(kEffectCutLimit, false));
}

std::optional<std::string> EngineFacade::ToggleAllLights(std::optional<bool> target) {
  return core::BlockOn(services_.Executor(), blackout_->ToggleAsync(target));
}

void EngineFacade::BuildMakers(const lights::MakerTable& table) {
  const lights::MakerServices makers{
      .runtime = services_.Runtime(),
      .clock = services_.Clock(),
      .http = services_.Http(),
      .settings = services_.Settings(),
      .credentials = services_.Credentials(),
      .lights = services_.Lights(),
      .sightings = services_.Sightings(),
      .bluetooth = services_.Bluetooth(),
      .mesh = std::make_shared<net::BleMeshTransport>(services_.Bluetooth()),
      .link_activity = link_activity_,
      .mock_pairing = *mock_pairing_,
      .environment = services_.Environment(),
      .replace_light_id = [this](std::string_view old_id,
                                 std::string_view new_id) { ReplaceLightId(old_id, new_id); },
      .mdns = services_.Mdns(),
      .wled_service_feed = services_.WledServiceFeed(),
  };
  std::vector<std::pair<std::string, std::shared_ptr<core::IRemovableLightProvider>>> removals;
  std::vector<std::pair<std::string, std::shared_ptr<core::IConnectionProvider>>> connections;
  for (const lights::TableEntry& entry : table.Entries()) {
    lights::MakerParts parts = entry.maker.build(makers);
    if (!parts.provider) {
      throw std::invalid_argument("The maker \"" + entry.maker.name + "\" built no provider.");
    }
    auto slot = std::make_unique<ProviderSlot>();
    slot->name = entry.maker.name;
    slot->start = entry.start;
    slot->provider = std::move(parts.provider);
    slot->subnet_sweep = std::move(parts.subnet_sweep);
    slot->browse_feed = std::move(parts.browse_feed);
    providers_.push_back(std::move(slot));
    if (parts.removal) removals.emplace_back(entry.maker.name, std::move(parts.removal));
    if (parts.connections) {
      connections.emplace_back(entry.maker.name, std::move(parts.connections));
    }
    for (auto& flow : parts.pairing) pairing_.Add(std::move(flow));
  }
  removal_ = std::make_shared<core::LightRemovalService>(
      InOrder(table.RemovalOrder(), removals, "removal"));
  connections_ = std::make_shared<core::SavedConnectionList>(
      InOrder(table.SavedConnectionOrder(), connections, "saved-connection"));
}

// The agent socket with what it serves: the directory, the ports over the services, the tools.
struct EngineFacade::AgentService {
  std::unique_ptr<agent::LightControllerDirectory> directory;
  std::unique_ptr<agent::SceneServicePort> scenes;
  std::unique_ptr<agent::PresetServicePort> presets;
  std::unique_ptr<agent::EffectServicePort> effects;
  std::unique_ptr<agent::LightMcpToolService> tools;
  std::unique_ptr<agent::McpSocketHost> host;
};

void EngineFacade::StartMcp() {
  std::lock_guard lock(mcp_mu_);
  if (agent_) return;
  auto service = std::make_unique<AgentService>();
  service->directory =
      std::make_unique<agent::LightControllerDirectory>(&Lights(), groups_.get(), names_.get());
  service->scenes = std::make_unique<agent::SceneServicePort>(scenes_);
  // The facade outlives the agent service, which it ends first.
  service->presets = std::make_unique<agent::PresetServicePort>(
      std::shared_ptr<scenes::PresetService>(std::shared_ptr<void>(), presets_.get()));
  service->effects = std::make_unique<agent::EffectServicePort>(effects_);
  service->tools =
      std::make_unique<agent::LightMcpToolService>(service->directory.get(), service->scenes.get(),
                                                   service->presets.get(), service->effects.get());
  agent::McpSocketHost::Options options;
  options.run_on_ui = [](std::function<void()> work) { work(); };
  options.log = [](std::string_view line) { core::AppLog::Info("mcp", line); };
  options.max_concurrent_long_calls = 8;
  core::ISettingsService* settings = &Settings();
  options.can_control_lights = [settings] { return settings->Get(kOnboardingFinishedKey, false); };
  if (auto ports = McpTestPorts(services_.Environment())) {
    options.first_port = ports->first;
    options.port_count = ports->second;
  }
  options.executor = Executor();
  options.clock = &services_.Clock();
  service->host = std::make_unique<agent::McpSocketHost>(service->tools.get(), std::move(options));
  service->host->Start();
  mcp_host_ = service->host.get();
  agent_ = std::move(service);
}

EngineFacade::~EngineFacade() {
  // Agent sessions call into every service below; they end first.
  if (agent_) {
    mcp_host_ = nullptr;
    core::BlockOn(services_.Executor(), agent_->host->DisposeAsync());
    agent_.reset();
  }
  // The links apply scenes through the scene service and the background steps.
  core::BlockOn(services_.Executor(), scene_links_->DisposeAsync());
  // Their loops hold the providers until their disposal ends.
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
    try {
      Dispose(**it).get();
    } catch (const std::exception& e) {
      core::AppLog::Warning(CategoryOf((*it)->name),
                            (*it)->name + " lights did not stop: " + e.what());
    }
  }
  // Scene requests end first (a preview step may wait for one), then the preview's steps; the
  // background steps that wait for either end with them.
  core::BlockOn(services_.Executor(), scenes_->DisposeAsync());
  core::BlockOn(services_.Executor(), preview_->DisposeAsync());
  // Effects end before the background steps, which may wait for a blackout that cuts them.
  core::BlockOn(services_.Executor(), effects_->DisposeAsync());
  {
    const auto lights = Lights().Snapshot();
    for (const auto& light : *lights) {
      if (auto screen = std::dynamic_pointer_cast<scenes::ScreenLight>(light)) {
        screen->Dispose();
        core::BlockOn(services_.Executor(), screen->Render()->DisposeAsync());
      }
    }
  }
  core::BlockOn(services_.Executor(), background_.DisposeAsync());
  slots_.EmptyErrorReports();
  sentry_->Shutdown();
  // The host's disposal cancels the session's sends, whose ends the session then joins.
  usb_only_->Stop();
  services_.Sightings()->Set(nullptr);
  slots_.EmptySessionUsage();
  session_->Dispose();
  core::BlockOn(services_.Executor(), orvex_->DisposeAsync());
  // After the backend client: its disposal ends a feedback send that waits for it.
  core::BlockOn(services_.Executor(), feedback_->DisposeAsync());
  core::BlockOn(services_.Executor(), session_->DisposeAsync());
  // A write still queued would be dropped with the pools.
  try {
    usage_->Flush();
  } catch (const std::exception& e) {
    core::AppLog::Warning("lights", std::string("usage counts were not saved: ") + e.what());
  }
}

void EngineFacade::SetSettingBool(std::string_view key, bool value) {
  Settings().Set(key, value);
  // The keeper wakes the links only when the value changes.
  if (key == kKeepConnectedKey) link_activity_->SetKeepConnected(value);
  if (key == kOnboardingFinishedKey) {
    if (auto* host = mcp_host_.load()) host->OnLightsChanged();
  }
}

void EngineFacade::SeedMockLights() {
  const core::EnvironmentReader& environment = services_.Environment();
  core::MockLights::SeedIfRequested(&Lights(), &Settings(), environment);
  std::optional<core::ShowcaseLights::Fixture> showcase;
  try {
    showcase = core::ShowcaseLights::FromEnvironment(environment);
  } catch (const std::exception& e) {
    core::AppLog::Warning("showcase", std::string("LUMORA_SHOWCASE ignored: ") + e.what());
  }
  // A scene of a name already saved is not captured again.
  if (showcase) core::ShowcaseLights::Seed(*showcase, Lights(), scenes_->SceneCapture(), *groups_);
}

EngineFacade::ControllerList EngineFacade::Controllers() {
  std::function<ControllerList()> source;
  {
    std::lock_guard lock(controllers_mu_);
    source = controller_source_;
  }
  if (source) return source();
  ControllerList out;
  const auto lights = Lights().Snapshot();
  out.reserve(lights->size());
  for (const auto& light : *lights) out.push_back(groups_->ControllerFor(light));
  return out;
}

void EngineFacade::SetControllerSource(std::function<ControllerList()> source) {
  std::lock_guard lock(controllers_mu_);
  controller_source_ = std::move(source);
}

void EngineFacade::ReplaceLightId(std::string_view old_id, std::string_view new_id) {
  scenes_->ReplaceLightId(old_id, new_id);
}

void EngineFacade::StartDiscovery() {
  SeedMockLights();
  if (RealLightsSuppressed(services_.Environment())) return;
  for (const auto& slot : providers_) {
    if (slot->start == lights::MakerStart::kWithDiscovery) Start(*slot);
  }
}

EngineFacade::ProviderSlot& EngineFacade::Slot(std::string_view name) const {
  for (const auto& slot : providers_) {
    if (slot->name == name) return *slot;
  }
  throw std::invalid_argument("The provider table has no maker \"" + std::string(name) + "\".");
}

void EngineFacade::StartProvider(std::string_view name) { Start(Slot(name)); }

void EngineFacade::Start(ProviderSlot& slot) {
  {
    // Once its disposal began a provider stays stopped.
    std::lock_guard lock(slot.dispose_mu);
    if (slot.disposed.valid()) return;
  }
  slot.provider->Start();
  {
    std::lock_guard lock(slot.dispose_mu);
    if (slot.disposed.valid()) return;
    slot.started.store(true, std::memory_order_release);
  }
  // The saved subnets are swept for this maker alone, the first time it starts.
  if (slot.subnet_sweep && !slot.swept.exchange(true)) {
    std::vector<std::string> saved = saved_subnets_->List();
    if (!saved.empty()) {
      background_.Start(
          subnet_scan_->SweepAsync(SubnetScan::Sweeps{slot.subnet_sweep}, std::move(saved)),
          "sweep the saved subnets");
    }
  }
}

void EngineFacade::ScanSubnet(std::string_view text) {
  if (text::IsAsciiBlank(text)) return;
  if (Settings().Get(kMockPairingKey, false)) {
    background_.Start(subnet_scan_->MockScanAsync(*mock_pairing_), "mock subnet scan");
    return;
  }
  SubnetScan::Sweeps sweeps;
  for (const auto& slot : providers_) {
    if (slot->subnet_sweep && slot->started.load(std::memory_order_acquire)) {
      sweeps.push_back(slot->subnet_sweep);
    }
  }
  background_.Start(
      subnet_scan_->ScanAsync(
          std::move(sweeps),
          [saved = saved_subnets_.get()](const std::string& subnet) { saved->Add(subnet); },
          std::string(text)),
      "subnet scan");
}

net::IAppBrowseFeed& EngineFacade::BrowseFeed(std::string_view name) const {
  ProviderSlot& slot = Slot(name);
  if (!slot.browse_feed) {
    throw std::invalid_argument("The maker \"" + slot.name + "\" has no browse feed.");
  }
  return *slot.browse_feed;
}

lights::ILightProvider* EngineFacade::StartedProvider(std::string_view name) const {
  ProviderSlot& slot = Slot(name);
  return slot.started.load(std::memory_order_acquire) ? slot.provider.get() : nullptr;
}

std::shared_future<void> EngineFacade::Dispose(ProviderSlot& slot) {
  std::lock_guard lock(slot.dispose_mu);
  if (!slot.disposed.valid()) {
    slot.disposed =
        core::Spawn(services_.Executor(), DisposeProvider(slot.provider), boost::asio::use_future)
            .share();
  }
  return slot.disposed;
}

void EngineFacade::SetMockHardware(bool on) {
  core::MockLights::SetEnabled(&Lights(), &Settings(), on);
}

void EngineFacade::SetMockPairing(bool on) {
  pairing_.BeforeMockSwitch(on);
  mock_pairing_->SetEnabled(on);
  pairing_.AfterMockSwitch(on);
}

void EngineFacade::RemoveLight(const std::string& light_id) {
  background_.Start(RemoveAsync(removal_, light_id), "remove a light");
}

bool EngineFacade::Shutdown() {
  // The session's last batch starts first, open effects included; it is waited for at the end.
  std::future<bool> session_sent =
      core::Spawn(services_.Executor(), session_->FlushAsync(), boost::asio::use_future);
  session_->Dispose();
  bool failed = false;
  if (!scene_links_->StopForQuit()) failed = true;
  // Looks stops before the cut, so that an apply still running does not write over it. A host
  // that was never built has nothing to stop.
  if (looks::LightingHost* lighting = lighting_.load()) {
    try {
      lighting->Shutdown(kLightingStopLimit);
    } catch (const std::exception& e) {
      failed = true;
      core::AppLog::Error("lighting",
                          std::string("Intelligent lighting shutdown failed: ") + e.what());
    }
  }
  // The final cut: a light is put back while its maker can still write it.
  bool effects_ended = false;
  try {
    effects_ended =
        core::BlockOn(services_.Executor(), effects_->Player().CutAllAsync(kEffectCutLimit, true));
  } catch (const std::exception& e) {
    failed = true;
    core::AppLog::Error("effects", std::string("The effects were not cut: ") + e.what());
  }
  // The makers stop before the log's last flush, the last started first; a light that holds a
  // request past the limit is left to the request's own time-out.
  const auto deadline = std::chrono::steady_clock::now() + lights::ILightProvider::kQuitLimit;
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
    ProviderSlot& slot = **it;
    std::shared_future<void> disposed = Dispose(slot);
    const std::string category = CategoryOf(slot.name);
    if (disposed.wait_until(deadline) != std::future_status::ready) {
      core::AppLog::Warning(category, slot.name + " lights did not stop before the quit timeout.");
      continue;
    }
    // The result speaks of effects only: a failed stop is logged, not returned.
    try {
      disposed.get();
    } catch (const std::exception& e) {
      core::AppLog::Warning(category, slot.name + " lights did not stop: " + e.what());
    }
  }
  // Usage counts written since the last batch reach the settings file before the quit ends.
  try {
    usage_->Flush();
  } catch (const std::exception& e) {
    core::AppLog::Warning("lights", std::string("usage counts were not saved: ") + e.what());
  }
  // The settings file is saved by its writer thread: whatever it has not saved yet (the
  // coalesced usage counts above among it) is on disk before the quit ends.
  try {
    services_.Settings()->Flush();
  } catch (const std::exception& e) {
    core::AppLog::Warning("FileSettingsService",
                          std::string("the settings were not saved at quit: ") + e.what());
  }
  if (session_sent.wait_for(telemetry::LightSessionUsage::kFlushWait) !=
      std::future_status::ready) {
    core::AppLog::Warning("Orvex/native", "The session usage was not sent before the quit.");
  }
  core::AppLog::Flush(kLogFlushLimit);
  return effects_ended && !failed;
}

std::shared_ptr<scenes::ScreenLight> EngineFacade::NewScreenLight(const std::string& id,
                                                                  const std::string& name) {
  auto view = std::make_shared<core::PrefixedSettingsService>(services_.Settings(), id + ".");
  // The light does not exist while its render service is built; the showing preset is none
  // until then.
  auto built = std::make_shared<std::weak_ptr<scenes::ScreenLight>>();
  const auto as_screen_preset =
      [](const scenes::PresetDefinition* preset) -> std::optional<scenes::ScreenPreset> {
    if (preset == nullptr) return std::nullopt;
    return scenes::ScreenPreset{preset->Id, preset->AnalyticsId};
  };
  auto render = std::make_shared<scenes::VirtualLightService>(
      view, deferred_orvex_.get(),
      [this, id, as_screen_preset] {
        return as_screen_preset(presets_->Find(presets_->SelectedPresetIdFor(id)));
      },
      [this, built, as_screen_preset]() -> std::optional<scenes::ScreenPreset> {
        const std::shared_ptr<scenes::ScreenLight> light = built->lock();
        if (!light) return std::nullopt;
        const std::shared_ptr<core::LightController> controller = groups_->ControllerFor(light);
        return as_screen_preset(presets_->ShowingPresetFor(controller.get()));
      },
      services_.Clock(), services_.Executor());
  auto light =
      std::make_shared<scenes::ScreenLight>(std::move(render), std::move(view), shapes_, id, name);
  *built = light;
  return light;
}

void EngineFacade::DisposeScreenLight(const std::shared_ptr<scenes::ScreenLight>& light) {
  light->Dispose();
  if (!background_.Start(DisposeScreen(light), "dispose an on-screen light")) {
    core::BlockOn(services_.Executor(), light->Render()->DisposeAsync());
  }
}

bool EngineFacade::RealLightsSuppressed(const core::EnvironmentReader& environment) {
  return core::RealLightDiscovery::Suppressed(environment);
}

}  // namespace lumora::facade
