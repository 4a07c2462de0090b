/*
 * Restarts the process-wide application log in a fresh folder for the life of one object and
 * resets it at the end. As the log is shared by the process, two such scopes must not overlap. The
 * process id and a counter keep the folder names of parallel test runs apart.
 */
#include "testing/scoped_app_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace lumora::testing {
namespace {
std::atomic<int> next_folder{0};
}  // namespace

ScopedAppLog::ScopedAppLog(core::IClock& clock)
    : folder_(std::filesystem::path(::testing::TempDir()) /
              ("app-log-" + std::to_string(::getpid()) + "-" + std::to_string(++next_folder))) {
  core::AppLog::ResetForTesting();
  std::filesystem::remove_all(folder_);
  core::AppLog::Start(folder_, core::LogFileLimits::Engine(), clock);
  // Taken after the start, so that Entries leaves out what was logged before this point.
  mark_ = core::AppLog::RecentMark();
}

ScopedAppLog::~ScopedAppLog() {
  // The log is stopped before its folder is removed, and the error code overload keeps a failed
  // removal from throwing out of the destructor.
  core::AppLog::ResetForTesting();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<core::LogEntry> ScopedAppLog::Entries() const {
  core::AppLog::Flush(std::chrono::seconds(5));
  return core::AppLog::Recent(mark_);
}

std::vector<std::string> ScopedAppLog::Messages() const {
  std::vector<std::string> out;
  for (const auto& e : Entries()) out.push_back(e.message);
  return out;
}

}  // namespace lumora::testing
