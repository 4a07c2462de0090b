#include "engine/registry/light_registry.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/links/real_light_discovery.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/i_scene_capture.h"
#include "engine/core/model/mock_lights.h"
#include "engine/core/model/settings_light_group_store.h"
#include "engine/core/model/showcase_lights.h"
#include "engine/core/runtime/spawn.h"
#include "engine/registry/native_logging.h"
#include "engine/registry/settings_path.h"

namespace lumora::registry {
namespace {

constexpr auto kLogFlushLimit = std::chrono::seconds(1);

core::Task<void> RemoveAsync(std::shared_ptr<core::LightRemovalService> removal,
                             std::string light_id) {
  co_await removal->RemoveAsync(std::move(light_id));
}

// Until the scene service exists, showcase scenes count as saved already, so seeding captures
// none.
class NoSceneCapture final : public core::ISceneCapture {
 public:
  bool HasSceneNamed(std::string_view) const override { return true; }
  void Capture(std::string, std::vector<std::shared_ptr<core::ILightController>>) override {}
};

struct Built {
  LightRegistry* registry = nullptr;  // never deleted: services live until the process exits
  std::exception_ptr error;
};

const Built& Build() {
  static const Built built = [] {
    Built b;
    try {
      b.registry = new LightRegistry(SettingsPath(), CallbackSlots::Process());
    } catch (...) {
      b.error = std::current_exception();
    }
    return b;
  }();
  return built;
}

}  // namespace

LightRegistry::LightRegistry(std::filesystem::path settings_path, CallbackSlots& callbacks,
                             core::EnvironmentReader environment)
    : environment_(std::move(environment)), settings_path_(std::move(settings_path)) {
  // The registry lock is the handle tables' own; logging comes first so that every later step
  // can write.
  NativeLogging::Start(settings_path_);
  runtime_ = std::make_unique<core::Runtime>(2, 1);
  settings_ = std::make_shared<core::FileSettingsService>(settings_path_);

  names_ = std::make_shared<core::SettingsLightNameService>(settings_);
  auto group_store = std::make_shared<core::SettingsLightGroupStore>(settings_);
  usage_ = std::make_shared<core::LightUsage>(settings_);
  groups_ = std::make_unique<core::LightGroupService>(group_store, &lights_, core::UiDispatcher{},
                                                      usage_);

  link_activity_ = std::make_shared<core::LightLinkActivity>();
  link_activity_->SetKeepConnected(settings_->Get(kKeepConnectedKey, true));

  // No maker that can forget lights exists yet; each adds itself here in its order.
  removal_ = std::make_shared<core::LightRemovalService>(
      std::vector<std::shared_ptr<core::IRemovableLightProvider>>{});

  LightHandles::Services services;
  services.lights = &lights_;
  services.groups = groups_.get();
  services.names = names_;
  services.callbacks = &callbacks;
  // One strand for the applies the app fires: two writes made one after the other start in that
  // order, so a slider's last value is the one that lands.
  services.executor = runtime_->MakeStrand();
  services.remove = [removal = removal_, ex = runtime_->GetExecutor()](const std::string& id) {
    core::SpawnDetached(ex, RemoveAsync(removal, id), "remove a light");
  };
  mock_pairing_ = std::make_unique<core::MockPairingMode>(lights_, *settings_,
                                                          RealLightsSuppressed(environment_));
  handles_ = LightHandles::Create(std::move(services));
  handles_->Attach();
}

LightRegistry::~LightRegistry() {
  handles_.reset();
  if (runtime_) runtime_->Shutdown();
}

LightRegistry& LightRegistry::Instance() {
  const Built& built = Build();
  if (built.error) std::rethrow_exception(built.error);
  return *built.registry;
}

LightRegistry* LightRegistry::TryInstance() noexcept { return Build().registry; }

void LightRegistry::SetSettingBool(std::string_view key, bool value) {
  settings_->Set(key, value);
  // The keeper wakes the links only when the value changes.
  if (key == kKeepConnectedKey) link_activity_->SetKeepConnected(value);
}

void LightRegistry::SeedMockLights() {
  core::MockLights::SeedIfRequested(&lights_, settings_.get(), environment_);
  std::optional<core::ShowcaseLights::Fixture> showcase;
  try {
    showcase = core::ShowcaseLights::FromEnvironment(environment_);
  } catch (const std::exception& e) {
    core::AppLog::Warning("showcase", std::string("LUMORA_SHOWCASE ignored: ") + e.what());
  }
  if (showcase) {
    NoSceneCapture scenes;
    core::ShowcaseLights::Seed(*showcase, lights_, scenes, *groups_);
  }
}

void LightRegistry::StartDiscovery() {
  SeedMockLights();
  if (RealLightsSuppressed(environment_)) return;
  // The network and USB makers start here, each in its place of the start order.
}

void LightRegistry::SetMockHardware(bool on) {
  core::MockLights::SetEnabled(&lights_, settings_.get(), on);
}

void LightRegistry::SetMockPairing(bool on) { mock_pairing_->SetEnabled(on); }

std::int64_t LightRegistry::ClaimLights() {
  core::LightLinkActivity::ClaimHandle claim = link_activity_->ClaimAllLights();
  std::lock_guard lock(claims_mu_);
  const std::int64_t token = ++last_claim_;
  claims_.emplace(token, std::move(claim));
  return token;
}

void LightRegistry::ReleaseClaim(std::int64_t token) {
  core::LightLinkActivity::ClaimHandle claim;
  {
    std::lock_guard lock(claims_mu_);
    auto it = claims_.find(token);
    if (it == claims_.end()) return;
    claim = std::move(it->second);
    claims_.erase(it);
  }
  claim.Dispose();
}

void LightRegistry::DismissUsbOnlyNotice() { settings_->Set(kUsbOnlyNoticeDismissedKey, true); }

bool LightRegistry::Shutdown() {
  core::AppLog::Flush(kLogFlushLimit);
  return true;
}

bool LightRegistry::RealLightsSuppressed(const core::EnvironmentReader& environment) {
  return core::RealLightDiscovery::Suppressed(environment);
}

}  // namespace lumora::registry
