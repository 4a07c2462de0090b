// Whether discovery of real lights is switched off for automated UI runs.
#pragma once

#include "engine/core/model/environment.h"

namespace lumora::core {

struct RealLightDiscovery {
  static constexpr char kVariable[] = "LUMORA_UITEST_NO_REAL_LIGHTS";
  // True exactly when the variable is "1".
  static bool Suppressed(const EnvironmentReader& environment = ProcessEnvironment) {
    return IsEnvironmentFlagSet(environment, kVariable);
  }
};

}  // namespace lumora::core
