// Where the bridge's own log lines go: standard error unless a test gives another sink. Each
// line is written whole, with one write, so lines from different tasks never mix.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/base/runtime/task.h"

namespace lumora::bridge {

class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Lines go to standard error.
  Log();
  explicit Log(Sink sink) : sink_(std::move(sink)) {}

  void Line(std::string_view text) const;

 private:
  Sink sink_;
  mutable std::mutex mutex_;
};

// Runs `task`; a failure it ends with goes to `log` as `prefix` and its text instead of being
// lost.
core::Task<void> LogFailure(core::Task<void> task, const Log& log, std::string prefix);

}  // namespace lumora::bridge
