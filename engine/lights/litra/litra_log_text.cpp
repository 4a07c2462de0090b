/*
 * Formats failures and durations as short text, leaving exception details to the core helpers.
 */
#include "engine/lights/litra/litra_log_text.h"

#include <fmt/format.h>

#include "engine/core/log/exception_text.h"

namespace lumora::litra {

std::string FailureText(const std::exception_ptr& failure) {
  return core::ExceptionText(failure, {.ShortTypeName = true});
}

std::string FailureMessage(const std::exception_ptr& failure) {
  return failure ? core::ExceptionMessage(failure, "unknown failure") : "no error";
}

// Converting to fractional milliseconds first lets the format round instead of truncate: 12.6 ms
// gives "13".
std::string WholeMilliseconds(core::Duration elapsed) {
  return fmt::format("{:.0f}", std::chrono::duration<double, std::milli>(elapsed).count());
}

}  // namespace lumora::litra
