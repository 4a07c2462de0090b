// Size, count and age limits of the rolling log folder.
#pragma once

#include <chrono>
#include <cstdint>

namespace lumora::core {

struct LogFileLimits {
  std::int64_t max_file_bytes = 0;
  std::int64_t max_total_bytes = 0;
  std::int32_t max_files = 0;
  std::chrono::seconds max_age{0};

  friend bool operator==(const LogFileLimits&, const LogFileLimits&) = default;

  // 4 MiB a file, 32 MiB in all, 50 files, 14 days.
  static LogFileLimits Engine();
  // The engine's limits, with the total lowered to 16 MiB when "ANDROID_ROOT" is set.
  static LogFileLimits ForThisProcess();
};

}  // namespace lumora::core
