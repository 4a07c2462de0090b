/*
 * Sets up the process's log and routes the engine's otherwise unseen errors into it. The first
 * Start opens the log files, adds the standard error sink, then hooks in failed background tasks,
 * discovery messages and the terminate handler, all of which write through AppLog.
 */
#include "engine/native/capi/native_logging.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/log_file_limits.h"
#include "engine/core/log/stderr_log_sink.h"
#include "engine/native/capi/guard.h"
#include "engine/net/discovery/discovery_log.h"

namespace lumora::capi {
namespace {

// Set by Start when it installs LogAndTerminate, which passes control on to it.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void LogAndTerminate() {
  std::string text = "unhandled exception (terminating: True): ";
  text += Guard::Describe(std::current_exception());
  core::AppLog::Error("crash", text);
  // Waits a bounded second for the line to be written, so that a stuck log cannot keep the process
  // from ending.
  core::AppLog::Flush(std::chrono::seconds(1));
  if (previous_terminate != nullptr) previous_terminate();
  // Reached when there was no earlier handler or it returned; a terminate handler must not return.
  std::abort();
}

core::LogLevel DiscoveryLevel(net::DiscoveryLogLevel level) {
  switch (level) {
    case net::DiscoveryLogLevel::kDebug:
      return core::LogLevel::kDebug;
    case net::DiscoveryLogLevel::kInfo:
      return core::LogLevel::kInfo;
    case net::DiscoveryLogLevel::kWarning:
      return core::LogLevel::kWarning;
  }
  // Reached only by a value outside the enumerators, which is then logged as info.
  return core::LogLevel::kInfo;
}

}  // namespace

std::filesystem::path NativeLogging::LogDirectory(const std::filesystem::path& settings_path) {
  std::filesystem::path folder = settings_path.parent_path();
  // A bare "settings.json" has an empty parent path, which gives "./Logs".
  if (folder.empty()) folder = ".";
  return folder / "Logs";
}

bool NativeLogging::Start(const std::filesystem::path& settings_path) {
  static std::once_flag once;
  // If a step throws, call_once leaves the flag unset and the next Start runs the steps again.
  std::call_once(once, [&] {
    core::AppLog::Start(LogDirectory(settings_path), core::LogFileLimits::ForThisProcess());
    core::AppLog::AddSink(std::make_shared<core::StderrLogSink>());
    core::SetUnhandledTaskSink([](const std::string& what, std::exception_ptr error) {
      core::AppLog::Error("tasks", what + " failed: " + Guard::Describe(error));
    });
    // mDNS and subnet sweeps write their few lines into the same log.
    net::SetDiscoveryLogSink(
        [](net::DiscoveryLogLevel level, std::string_view category, const std::string& text) {
          core::AppLog::Write(DiscoveryLevel(level), category, text);
        });
    previous_terminate = std::set_terminate(LogAndTerminate);
  });
  return true;
}

}  // namespace lumora::capi
