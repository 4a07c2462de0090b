#include "app/shell/neighbours.h"

#include "app/devices/camera/camera_capture.h"
#include "app/devices/camera/lighting_native.h"

namespace lumora::app {

OnboardingController& OnboardingController::shared() {
  static OnboardingController instance;
  return instance;
}

bool OnboardingController::isNeeded() const {
  return !NativeLib::shared().getSettingBool(NativeLib::SettingKey::onboardingFinished, false) &&
         !qEnvironmentVariableIsSet("LUMORA_UITEST_NO_REAL_LIGHTS");
}

PreferencesWindowController& PreferencesWindowController::shared() {
  static PreferencesWindowController instance;
  return instance;
}

AddLightWindowController& AddLightWindowController::shared() {
  static AddLightWindowController instance;
  return instance;
}

SceneDraftStore& SceneDraftStore::shared() {
  static SceneDraftStore instance;
  return instance;
}

LightingStore& LightingStore::shared() {
  static LightingStore* instance = new LightingStore;
  return *instance;
}

void LightingStore::setLooksVisible(bool visible) {
  if (visible && !cameraActivated_) {
    cameraActivated_ = true;
    camera::CameraCapture::shared().activate();
  }
  camera::LightingNative::shared().send(visible ? "flyoutOpen" : "flyoutClose", "", 0);
}

}  // namespace lumora::app
