// The application log started for one test in a folder of its own, and stopped and removed at
// the end of the scope, with the lines written meanwhile at hand.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/log_entry.h"

namespace lumora::testing {

class ScopedAppLog {
 public:
  explicit ScopedAppLog(core::IClock& clock = core::SystemClock::Instance());
  ~ScopedAppLog();
  ScopedAppLog(const ScopedAppLog&) = delete;
  ScopedAppLog& operator=(const ScopedAppLog&) = delete;

  // Entries of Info and above written since the scope began (after a flush).
  std::vector<core::LogEntry> Entries() const;
  // Their messages, "[category] text".
  std::vector<std::string> Messages() const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::uint64_t mark_ = 0;
};

}  // namespace lumora::testing
