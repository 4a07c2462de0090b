// Severity of a log entry, and the three-letter code a log line shows for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace lumora::core {

enum class LogLevel : std::int32_t { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

// "DBG", "INF", "WRN" or "ERR"; a value outside the enumeration reads as "INF".
constexpr std::string_view Code(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "DBG";
    case LogLevel::kInfo:
      return "INF";
    case LogLevel::kWarning:
      return "WRN";
    case LogLevel::kError:
      return "ERR";
  }
  return "INF";
}

}  // namespace lumora::core
