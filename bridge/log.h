// Where the bridge's own log lines go: standard error unless a test gives another sink. Each
// line is written whole, with one write, so lines from different tasks never mix.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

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

}  // namespace lumora::bridge
