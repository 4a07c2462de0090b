// Turns the diagnostic trace channel's lines into Info entries of the log, without a category.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/core/log/log_hub.h"
#include "engine/core/log/trace.h"

namespace lumora::core {

class LogTraceListener final : public ITraceListener {
 public:
  explicit LogTraceListener(LogHub& hub) : hub_(hub) {}

  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;

 private:
  // The pending text of this thread plus `text`, as one line; the pending text is cleared.
  std::string TakeLine(std::string_view text);

  LogHub& hub_;
  std::mutex mutex_;
  std::unordered_map<std::thread::id, std::string> pending_;
};

}  // namespace lumora::core
