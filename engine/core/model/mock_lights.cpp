/*
 * Builds a fixed set of simulated lights and adds them to, or removes them from, the light
 * manager. SeedIfRequested decides from the environment first and the stored setting second, while
 * SetEnabled stores the setting and changes the list at once. The ids are constant across calls,
 * which lets a light be removed without keeping the instance that was added.
 */
#include "engine/core/model/mock_lights.h"

#include "engine/core/model/argument_error.h"

namespace lumora::core {

bool MockLights::Requested(const EnvironmentReader& environment) {
  return IsEnvironmentFlagSet(environment, "LUMORA_MOCK_LIGHTS");
}

bool MockLights::UnreachableRequested(const EnvironmentReader& environment) {
  return IsEnvironmentFlagSet(environment, "LUMORA_MOCK_UNREACHABLE");
}

std::vector<std::shared_ptr<MockLightBase>> MockLights::Create() {
  auto dimmer = std::make_shared<MockDimmerLight>("mock-dimmer", "Mock dimmer");
  dimmer->SetConnectivity(Connectivity::Bluetooth);
  // 3130 is the middle of 2900-3360; the mixer below likewise starts at its midpoint, 5900.
  auto panel = std::make_shared<MockWhitePanelLight>("mock-warm-panel", "Mock warm panel",
                                                     KelvinRange{2900, 3360}, 3130);
  panel->SetConnectivity(Connectivity::WiFi);
  auto rgbww = std::make_shared<MockFullColourLight>("mock-rgbww", "Mock RGBWW",
                                                     KelvinRange{2000, 9000}, 5000);
  rgbww->SetConnectivity(Connectivity::Usb);
  auto mixer = std::make_shared<MockMixerLight>("mock-mixer", "Mock mixer",
                                                KelvinRange{1800, 10000}, (1800 + 10000) / 2.0);
  mixer->SetConnectivity(Connectivity::OnScreen);
  return {dimmer, panel, rgbww, mixer};
}

bool MockLights::SeedIfRequested(LightManager* manager, ISettingsService* settings,
                                 const EnvironmentReader& environment) {
  if (manager == nullptr) throw ArgumentNullError("manager");
  // The setting is read only when the environment didn't ask, and a missing key counts as off.
  if (!Requested(environment)) {
    if (settings == nullptr || !settings->Get(kSettingKey, false)) return false;
  }
  // Unreachable mode only changes how seeded lights appear; by itself it seeds nothing.
  // Availability is set before AddRange, so the manager receives the lights already in that state.
  const bool unreachable = UnreachableRequested(environment);
  std::vector<std::shared_ptr<ILight>> lights;
  for (const auto& light : Create()) {
    if (unreachable && light->Id() == "mock-dimmer") {
      light->SetAvailability(LightAvailability::Unavailable);
    } else if (unreachable && light->Id() == "mock-warm-panel") {
      light->SetAvailability(LightAvailability::Connecting);
    }
    lights.push_back(light);
  }
  manager->AddRange(lights);
  return true;
}

void MockLights::SetEnabled(LightManager* manager, ISettingsService* settings, bool enabled) {
  if (manager == nullptr) throw ArgumentNullError("manager");
  if (settings != nullptr) settings->Set(kSettingKey, enabled);
  // When disabling, these new instances serve only to supply the ids.
  for (const auto& light : Create()) {
    if (enabled) {
      manager->Add(light);
    } else {
      manager->Remove(light->Id());
    }
  }
}

}  // namespace lumora::core
