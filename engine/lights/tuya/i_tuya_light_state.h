// What a Tuya connection needs of its light: the read-back gate, report handling, availability
// and whether the light is on. Implemented by the light's state adapter; the connection never
// calls it while holding its own lock.
#pragma once

#include <set>

#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_token.h"
#include "engine/core/model/light_enums.h"
#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {

class ITuyaLightState {
 public:
  virtual ~ITuyaLightState() = default;
  // Resets the read-back gate and captures a token: a new link knows nothing.
  virtual core::ReadbackToken BeginRead() = 0;
  virtual core::ReadbackToken Capture() = 0;
  virtual void ApplyReport(const core::ReadbackToken& token, const TuyaDpMap& report) = 0;
  // Once per link, after its first report was applied.
  virtual void AfterRead() = 0;
  virtual void RecordSent(const std::set<core::LightStateField>& fields) = 0;
  virtual void SetAvailability(core::LightAvailability availability) = 0;
  virtual bool IsOn() const = 0;
};

}  // namespace lumora::tuya
