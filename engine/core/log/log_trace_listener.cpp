/*
 * Gathers partial writes per thread, so that lines of different threads do not mix, and hands the
 * joined line to the hub after TakeLine has released the lock.
 */
#include "engine/core/log/log_trace_listener.h"

namespace lumora::core {

void LogTraceListener::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  pending_[std::this_thread::get_id()] += text;
}

void LogTraceListener::WriteLine(std::string_view text) {
  hub_.Write(LogLevel::kInfo, TakeLine(text));
}

std::string LogTraceListener::TakeLine(std::string_view text) {
  std::lock_guard lock(mutex_);
  const auto it = pending_.find(std::this_thread::get_id());
  if (it == pending_.end()) return std::string(text);
  // Moved out first, since erase destroys the stored string.
  std::string line = std::move(it->second);
  pending_.erase(it);
  line += text;
  return line;
}

}  // namespace lumora::core
