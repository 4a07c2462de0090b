/*
 * Reads a cap in milliseconds from an environment variable and lowers the given intervals to it,
 * or leaves them all alone.
 */
#include "engine/lights/kit/test_intervals.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include "engine/core/log/app_log.h"

namespace lumora::lights::kit {

void CapTestIntervals(const core::EnvironmentReader& environment, std::string_view variable,
                      std::string_view log_category, std::string_view what,
                      std::initializer_list<core::Duration*> intervals) {
  const std::optional<std::string> text = environment(variable);
  // An unset variable is the normal case and gives no warning.
  if (!text) return;
  int ms = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, ms);
  // The `stop` check refuses trailing text such as "100ms"; empty text and numbers too large for
  // an int already set `error`.
  if (error != std::errc() || stop != end || ms < 50 || ms > 5000) {
    core::AppLog::Warning(log_category, std::string(variable) + " ignored: \"" + *text +
                                            "\" is no " + std::string(what) + " from 50 to 5000");
    return;
  }
  const core::Duration cap = std::chrono::milliseconds(ms);
  // With "200", 3 s becomes 200 ms.
  for (core::Duration* interval : intervals) *interval = std::min(*interval, cap);
}

}  // namespace lumora::lights::kit
