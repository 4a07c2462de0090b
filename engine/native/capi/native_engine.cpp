#include "engine/native/capi/native_engine.h"

#include <exception>
#include <utility>

#include "engine/native/capi/native_logging.h"
#include "engine/native/capi/settings_path.h"

namespace lumora::capi {
namespace {

struct Built {
  NativeEngine* engine = nullptr;  // never deleted: services live until the process exits
  std::exception_ptr error;
};

const Built& Build() {
  static const Built built = [] {
    Built b;
    try {
      b.engine = new NativeEngine(SettingsPath());
    } catch (...) {
      b.error = std::current_exception();
    }
    return b;
  }();
  return built;
}

}  // namespace

namespace {

facade::EngineFacade::Options EngineOptions(std::filesystem::path settings_path,
                                            core::EnvironmentReader environment) {
  facade::EngineFacade::Options options;
  options.services.settings_path = std::move(settings_path);
  options.services.environment = std::move(environment);
  return options;
}

}  // namespace

NativeEngine::NativeEngine(std::filesystem::path settings_path, core::EnvironmentReader environment)
    : NativeEngine(EngineOptions(std::move(settings_path), std::move(environment))) {}

NativeEngine::NativeEngine(facade::EngineFacade::Options options) {
  // Logging comes first so that every later step, and a failed construction, can write.
  NativeLogging::Start(options.services.settings_path);
  facade_ = std::make_unique<facade::EngineFacade>(std::move(options));
  callbacks_ = std::make_unique<CallbackSlots>(facade_->CallbackStrand());

  LightHandles::Services services;
  services.lights = &facade_->Lights();
  services.groups = &facade_->Groups();
  services.names = facade_->Names();
  services.callbacks = callbacks_.get();
  // One strand for the applies the app fires: two writes made one after the other start in that
  // order, so a slider's last value is the one that lands.
  services.executor = facade_->MakeStrand();
  services.tasks = &facade_->Background();
  services.remove = [facade = facade_.get()](const std::string& id) { facade->RemoveLight(id); };
  handles_ = LightHandles::Create(std::move(services));
  handles_->Attach();
  // Scene requests, captures, drafts and the preview see the lights as the app's handles do.
  facade_->SetControllerSource([weak = std::weak_ptr<LightHandles>(handles_)] {
    const auto handles = weak.lock();
    return handles ? handles->Controllers() : facade::EngineFacade::ControllerList{};
  });
  // After the handle tables, so the app that answers re-reads rebuilt group handles.
  group_nav_ = std::make_unique<GroupNavAdapter>(facade_->Lights(), facade_->Groups(),
                                                 facade_->Settings(), *handles_);
  connections_ =
      std::make_unique<ConnectionAdapter>(facade_->SavedConnections(), facade_->Background());
  pairing_callbacks_ =
      std::make_unique<PairingCallbacks>(facade_->Pairing(), facade_->CallbackStrand());
  scenes_ = std::make_unique<SceneAdapter>(*facade_, handles_, *callbacks_);
  scene_links_ = std::make_unique<SceneLinkAdapter>(*facade_, *scenes_);
  subnet_callback_ =
      std::make_unique<SubnetCallback>(facade_->Subnets(), facade_->CallbackStrand());
  presets_ = std::make_unique<PresetAdapter>(*facade_, handles_, *scenes_);
  usb_only_ = facade_->UsbOnly().Sighted().Subscribe(
      [callbacks = callbacks_.get()] { callbacks->PostLightsChanged(); });
}

NativeEngine::~NativeEngine() {
  usb_only_.Reset();
  presets_.reset();
  // Its strand belongs to the facade's pool.
  subnet_callback_.reset();
  scene_links_.reset();
  scenes_.reset();
  pairing_callbacks_.reset();
  connections_.reset();
  group_nav_.reset();
  handles_.reset();
  callbacks_.reset();
  facade_.reset();
}

NativeEngine& NativeEngine::Process() {
  const Built& built = Build();
  if (built.error) std::rethrow_exception(built.error);
  return *built.engine;
}

NativeEngine* NativeEngine::TryProcess() noexcept { return Build().engine; }

}  // namespace lumora::capi
