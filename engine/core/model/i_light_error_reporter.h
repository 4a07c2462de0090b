// Sends error reports of failed light operations. The telemetry subsystem implements it and the
// facade installs it in the slot; without one (error reporting not set up) nothing is sent.
#pragma once

#include <exception>
#include <string_view>

#include "engine/core/model/i_light.h"
#include "engine/core/model/service_slot.h"

namespace lumora::core {

class ILightErrorReporter {
 public:
  virtual ~ILightErrorReporter() = default;
  // Tagged with the operation and, when a light is given, its brand, model, connectivity and
  // availability.
  virtual void CaptureLightException(std::exception_ptr error, const ILight* light,
                                     std::string_view operation) = 0;

  static ServiceSlot<ILightErrorReporter>& Slot();
};

}  // namespace lumora::core
