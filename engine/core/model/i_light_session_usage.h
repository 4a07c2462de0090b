// The telemetry side of usage: counts one use of a light in the current usage session. The
// telemetry subsystem implements it and the facade installs it in the slot; until then uses are
// not counted.
#pragma once

#include <memory>

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_change_context.h"
#include "engine/core/model/service_slot.h"

namespace lumora::core {

class ILightSessionUsage {
 public:
  virtual ~ILightSessionUsage() = default;
  // Under the current change source; the collector ignores mock and group lights itself.
  virtual void Record(const ILight& light, LightControl use) = 0;

  // One timed use of a light (an effect that plays for a while).
  class TimedUse {
   public:
    virtual ~TimedUse() = default;
    // The use really began (the effect started to play).
    virtual void Start() = 0;
  };
  // Null when the light's use is not counted; an ambient through-control replaces `use`.
  virtual std::shared_ptr<TimedUse> Begin(const ILight& light, LightControl use) = 0;
  // Counts one use of its light and kind when `counted` and counting is on.
  virtual void End(std::shared_ptr<TimedUse> use, bool counted) = 0;

  static ServiceSlot<ILightSessionUsage>& Slot();
};

}  // namespace lumora::core
