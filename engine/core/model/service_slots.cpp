/*
 * Gives each of the two service interfaces its one process-wide slot, a function-local static
 * built on the first call.
 */
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"

namespace lumora::core {

ServiceSlot<ILightSessionUsage>& ILightSessionUsage::Slot() {
  static ServiceSlot<ILightSessionUsage> slot;
  return slot;
}

ServiceSlot<ILightErrorReporter>& ILightErrorReporter::Slot() {
  static ServiceSlot<ILightErrorReporter> slot;
  return slot;
}

}  // namespace lumora::core
