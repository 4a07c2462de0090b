// Local-time texts of log lines, file names and file headers.
#pragma once

#include <string>

#include "engine/base/runtime/task.h"

namespace lumora::core {

// "yyyy-MM-dd HH:mm:ss.fff" in local time.
std::string FormatLocalMillis(WallTime time);
// "yyyy-MM-dd HH:mm:ss" in local time.
std::string FormatLocalSeconds(WallTime time);
// "yyyyMMdd-HHmmss" in local time.
std::string FormatLocalCompact(WallTime time);
// The local offset from UTC at that time as sign, hours and minutes: "+01:00", "-05:30".
std::string FormatUtcOffset(WallTime time);

}  // namespace lumora::core
