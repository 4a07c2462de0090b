/*
 * Decides whether onboarding is due, and passes changes in Looks visibility to the engine after
 * activating the camera on the first showing.
 */
#include "app/stores/app_windows.h"

#include "app/engine/lighting_native.h"
#include "app/engine/native_lib.h"
#include "app/platform/camera/camera_capture.h"

namespace lumora::app {

bool OnboardingController::isNeeded() const {
  // The variable counts by being set at all, so even a value of 0 turns onboarding off.
  return !NativeLib::shared().getSettingBool(NativeLib::SettingKey::onboardingFinished, false) &&
         !qEnvironmentVariableIsSet("LUMORA_UITEST_NO_REAL_LIGHTS");
}

void LightingStore::setLooksVisible(bool visible, AppNavigation*) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible && !cameraActivated_) {
    cameraActivated_ = true;
    camera::CameraCapture::shared().activate();
  }
  camera::LightingNative::shared().send(visible ? "flyoutOpen" : "flyoutClose", "", 0);
}

}  // namespace lumora::app
