// The engine's one application log. Every part of the engine writes through these static calls;
// until Start they do nothing, so code may log before the facade has started the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/log/log_entry.h"
#include "engine/core/log/log_file_limits.h"
#include "engine/core/log/log_sink.h"
#include "engine/base/runtime/clock.h"

namespace lumora::core {

class AppLog {
 public:
  // First call only: creates the hub with a rolling file sink in `folder`, connects the trace
  // channel and flushes for up to 1 second at process exit. Later calls change nothing.
  static void Start(const std::filesystem::path& folder, const LogFileLimits& limits,
                    IClock& clock = SystemClock::Instance());
  static void AddSink(std::shared_ptr<ILogSink> sink);

  // Writes "[" category "] " text.
  static void Write(LogLevel level, std::string_view category, std::string_view text);
  static void Info(std::string_view category, std::string_view text) {
    Write(LogLevel::kInfo, category, text);
  }
  static void Warning(std::string_view category, std::string_view text) {
    Write(LogLevel::kWarning, category, text);
  }
  static void Error(std::string_view category, std::string_view text) {
    Write(LogLevel::kError, category, text);
  }

  // True when everything written before the call is in the sinks; true at once before Start.
  static bool Flush(Duration timeout);
  static std::vector<LogEntry> Recent(std::uint64_t mark);
  static std::uint64_t RecentMark();
  // The folder the log writes, for reading back and export; none before Start.
  static std::optional<std::filesystem::path> Folder();

  // Stops and forgets the log so that a test can start it again. Not for concurrent use.
  static void ResetForTesting();
};

}  // namespace lumora::core
