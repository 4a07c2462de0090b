// Builds the four simulated lights and puts them into the light list when the environment asks
// for them (LUMORA_MOCK_LIGHTS=1) or the user's debug setting "Debug_MockHardware" is on.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/model/environment.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_light_base.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

struct MockLights {
  static constexpr char kSettingKey[] = "Debug_MockHardware";

  // LUMORA_MOCK_LIGHTS is exactly "1".
  static bool Requested(const EnvironmentReader& environment = ProcessEnvironment);
  // LUMORA_MOCK_UNREACHABLE is exactly "1".
  static bool UnreachableRequested(const EnvironmentReader& environment = ProcessEnvironment);

  // "mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"; new instances every call.
  static std::vector<std::shared_ptr<MockLightBase>> Create();

  // Adds the four lights when requested or enabled by the setting (a null store counts as off);
  // in unreachable mode the dimmer shows as unavailable and the warm panel as connecting. A null
  // manager is an argument error naming "manager".
  static bool SeedIfRequested(LightManager* manager, ISettingsService* settings,
                              const EnvironmentReader& environment = ProcessEnvironment);

  // Stores the setting, then adds the four lights or removes them by id.
  static void SetEnabled(LightManager* manager, ISettingsService* settings, bool enabled);
};

}  // namespace lumora::core
