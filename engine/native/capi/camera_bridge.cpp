#include "engine/native/capi/camera_bridge.h"

#include "engine/native/capi/native_engine.h"

namespace lumora::capi {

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
