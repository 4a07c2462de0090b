// Copies the message of every Warning and Error entry to standard error, one line each.
#pragma once

#include "engine/core/log/log_sink.h"

namespace lumora::core {

class StderrLogSink final : public ILogSink {
 public:
  void Write(std::span<const LogEntry> batch) override;
  void Flush() override {}
};

}  // namespace lumora::core
