/*
 * Formats a wall-clock time in the process's local time zone. The public functions share one
 * conversion into calendar fields and milliseconds and differ only in layout.
 */
#include "engine/core/log/local_time.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace lumora::core {
namespace {

struct LocalParts {
  std::tm tm{};
  int millis = 0;
};

LocalParts ToLocal(WallTime time) {
  // Floor rounds down also before 1970, so the remainder stays within 0 to 999 ms: -0.25 s becomes
  // second -1 plus 750 ms.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  LocalParts parts;
  parts.millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds).count());
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  // The reentrant form fills our own struct, so concurrent callers do not share a buffer.
  localtime_r(&t, &parts.tm);
  return parts;
}

}  // namespace

std::string FormatLocalMillis(WallTime time) {
  const LocalParts p = ToLocal(time);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", p.tm.tm_year + 1900,
                     p.tm.tm_mon + 1, p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec,
                     p.millis);
}

std::string FormatLocalSeconds(WallTime time) {
  const LocalParts p = ToLocal(time);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                     p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec);
}

std::string FormatLocalCompact(WallTime time) {
  const LocalParts p = ToLocal(time);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", p.tm.tm_year + 1900, p.tm.tm_mon + 1,
                     p.tm.tm_mday, p.tm.tm_hour, p.tm.tm_min, p.tm.tm_sec);
}

std::string FormatUtcOffset(WallTime time) {
  const LocalParts p = ToLocal(time);
  const long offset_minutes = p.tm.tm_gmtoff / 60;
  // The sign is printed separately, so hours and minutes come from the magnitude: -19800 s is -330
  // minutes, which gives 5 and 30, "-05:30".
  const long magnitude = std::labs(offset_minutes);
  return fmt::format("{}{:02}:{:02}", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                     magnitude % 60);
}

}  // namespace lumora::core
