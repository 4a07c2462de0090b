#include "engine/native/capi/camera_bridge.h"

#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/native/capi/native_engine.h"

namespace lumora::capi {

CameraBridge& CameraBridge::Process() {
  static CameraBridge* const bridge = new CameraBridge();
  return *bridge;
}

std::shared_ptr<looks::NativeCameraService> CameraBridge::Service() {
  std::lock_guard lock(mu_);
  if (service_) return service_;
  facade::EngineFacade& facade = NativeEngine::Process().Facade();
  looks::CameraChoiceStore choice{
      [&facade] { return facade.Settings().Get(looks::NativeCameraService::kCameraSetting, ""); },
      [&facade](const std::string& id) {
        facade.Settings().Set(looks::NativeCameraService::kCameraSetting, id);
      }};
  service_ = looks::NativeCameraService::Create(host_, core::SystemClock::Instance(),
                                                facade.Executor(), std::move(choice));
  return service_;
}

FaceBridge& FaceBridge::Process() {
  static FaceBridge* const bridge = new FaceBridge();
  return *bridge;
}

// The first face call builds the engine and with it the Looks host, as every Looks call does.
FaceBridge::FaceBridge()
    : interaction_([] { return NativeEngine::Process().Facade().Lighting().FaceInput(); },
                   [](looks::FaceOrbit::Action action) {
                     NativeEngine::Process().Facade().Lighting().ApplyToPage(std::move(action));
                   }) {}

}  // namespace lumora::capi
