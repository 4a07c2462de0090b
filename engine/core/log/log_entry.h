// One entry of the application log as the writer thread hands it to the sinks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log/log_level.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

struct LogEntry {
  WallTime timestamp_utc{};
  LogLevel level = LogLevel::kInfo;
  std::uint32_t thread_id = 0;
  std::string message;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The small positive number that log lines show for the calling thread; stable for its life.
std::uint32_t CurrentLogThreadId();

// Appends `text` with every CR and LF written as the two characters "\r" and "\n", so that text
// which reaches a message from outside (device names, ids) cannot start a forged log line.
void AppendSingleLine(std::string& out, std::string_view text);

}  // namespace lumora::core
