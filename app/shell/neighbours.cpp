#include "app/shell/neighbours.h"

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

}  // namespace lumora::app
