#include "engine/core/log/log_file_limits.h"

#include <cstdlib>

namespace lumora::core {

LogFileLimits LogFileLimits::Engine() {
  constexpr std::int64_t kMiB = 1024 * 1024;
  return LogFileLimits{4 * kMiB, 32 * kMiB, 50, std::chrono::days(14)};
}

LogFileLimits LogFileLimits::ForThisProcess() {
  LogFileLimits limits = Engine();
  if (std::getenv("ANDROID_ROOT") != nullptr) limits.max_total_bytes = 16 * 1024 * 1024;
  return limits;
}

}  // namespace lumora::core
