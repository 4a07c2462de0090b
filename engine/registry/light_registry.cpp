#include "engine/registry/light_registry.h"

#include <algorithm>
#include <charconv>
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
#include "engine/base/runtime/spawn.h"
#include "engine/lights/elgato/native_elgato_discovery.h"
#include "engine/registry/native_logging.h"
#include "engine/registry/settings_path.h"

namespace lumora::registry {
namespace {

constexpr auto kLogFlushLimit = std::chrono::seconds(1);
// The limit of each quit step that waits on lights.
constexpr auto kQuitStepLimit = std::chrono::seconds(2);
constexpr int kElgatoTestIntervalMinMs = 50;
constexpr int kElgatoTestIntervalMaxMs = 5000;

core::Task<void> DisposeProvider(std::shared_ptr<elgato::ElgatoLightProvider> provider) {
  co_await provider->DisposeAsync();
}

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
  usage_ = std::make_shared<core::LightUsage>(settings_, core::SystemClock::Instance(),
                                              runtime_->BlockingExecutor());
  groups_ = std::make_unique<core::LightGroupService>(group_store, &lights_, core::UiDispatcher{},
                                                      usage_);

  // Idle until StartElgato: its loops run on the engine's pool and add lights from there.
  elgato_ = std::make_shared<elgato::ElgatoLightProvider>(
      lights_, elgato::NativeElgatoDiscovery::Shared(), nullptr, runtime_->GetExecutor(),
      ElgatoOptions(environment_));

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
  // The provider's loops hold it until its disposal ends.
  DisposeElgato().wait();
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
  StartElgato();
  // The other network and USB makers start here, each in its place of the start order.
}

void LightRegistry::StartElgato() {
  // Once its disposal began the provider stays stopped: loops started later would outlive it.
  std::lock_guard lock(elgato_dispose_mu_);
  if (elgato_disposed_.valid()) return;
  elgato_->Start();
  elgato_started_.store(true, std::memory_order_release);
}

elgato::ElgatoLightProvider* LightRegistry::StartedElgato() const {
  return elgato_started_.load(std::memory_order_acquire) ? elgato_.get() : nullptr;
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
  // Elgato's loops stop before the log's last flush; a light that holds a request past the
  // limit is left to the request's own time-out.
  std::shared_future<void> elgato_disposed = DisposeElgato();
  if (elgato_disposed.wait_for(kQuitStepLimit) == std::future_status::ready) {
    // The result speaks of effects only: a failed stop is logged, not returned.
    try {
      elgato_disposed.get();
    } catch (const std::exception& e) {
      core::AppLog::Warning("elgato", std::string("Elgato lights did not stop: ") + e.what());
    }
  } else {
    core::AppLog::Warning("elgato", "Elgato lights did not stop before the quit timeout.");
  }
  core::AppLog::Flush(kLogFlushLimit);
  return true;
}

std::shared_future<void> LightRegistry::DisposeElgato() {
  std::lock_guard lock(elgato_dispose_mu_);
  if (!elgato_disposed_.valid()) {
    elgato_disposed_ =
        core::Spawn(runtime_->GetExecutor(), DisposeProvider(elgato_), boost::asio::use_future)
            .share();
  }
  return elgato_disposed_;
}

bool LightRegistry::RealLightsSuppressed(const core::EnvironmentReader& environment) {
  return core::RealLightDiscovery::Suppressed(environment);
}

elgato::ElgatoLightProvider::Options LightRegistry::ElgatoOptions(
    const core::EnvironmentReader& environment) {
  elgato::ElgatoLightProvider::Options options;
  const std::optional<std::string> text = environment(kElgatoTestIntervalVariable);
  if (!text) return options;
  int ms = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, ms);
  if (error != std::errc() || stop != end || ms < kElgatoTestIntervalMinMs ||
      ms > kElgatoTestIntervalMaxMs) {
    core::AppLog::Warning("elgato", std::string(kElgatoTestIntervalVariable) + " ignored: \"" +
                                        *text + "\" is no whole number of milliseconds from " +
                                        std::to_string(kElgatoTestIntervalMinMs) + " to " +
                                        std::to_string(kElgatoTestIntervalMaxMs));
    return options;
  }
  // Only ever shortens: a cap above a default leaves that default.
  const core::Duration cap = std::chrono::milliseconds(ms);
  options.quick_rediscovery = std::min(options.quick_rediscovery, cap);
  options.rediscovery = std::min(options.rediscovery, cap);
  options.refresh = std::min(options.refresh, cap);
  return options;
}

}  // namespace lumora::registry
