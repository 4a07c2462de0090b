// The list of crashes the engine reported by itself, kept so that the app does not send the
// same crash again from the system's crash records: one line per crash, the process id, one
// space and the time in whole seconds since 1970 UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/task.h"

namespace lumora::telemetry {

struct ReportedCrash {
  std::int32_t pid = 0;
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00 UTC

  friend bool operator==(const ReportedCrash&, const ReportedCrash&) = default;
};

struct ReportedCrashes {
  static constexpr std::int64_t kKeepSeconds = 7 * 24 * 60 * 60;
  static constexpr std::int64_t kSlackSeconds = 5 * 60;

  // The entries younger than 7 days, in file order. A malformed line, and one whose time is no
  // representable instant, is skipped.
  static std::vector<ReportedCrash> Kept(std::string_view text, core::WallTime now);
  // The kept entries with (pid, now) appended, as the file's new text.
  static std::string WithReportedCrash(std::string_view text, std::int32_t pid, core::WallTime now);
  // Whether an entry of the process lies within the span widened by 5 minutes on each side.
  static bool IsReported(const std::vector<ReportedCrash>& entries, std::int32_t pid,
                         std::int64_t begin, std::int64_t end);
};

}  // namespace lumora::telemetry
