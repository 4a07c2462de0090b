// The telemetry side of usage: counts one use of a light in the current usage session. The
// telemetry subsystem implements it and the facade installs it in the slot; until then uses are
// not counted.
#pragma once

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_change_context.h"
#include "engine/core/model/service_slot.h"

namespace lumora::core {

class ILightSessionUsage {
 public:
  virtual ~ILightSessionUsage() = default;
  // Under the current change source; the collector ignores mock and group lights itself.
  virtual void Record(const ILight& light, LightControl use) = 0;

  static ServiceSlot<ILightSessionUsage>& Slot();
};

}  // namespace lumora::core
