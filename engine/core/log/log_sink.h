// A destination of log entries. Sinks are called only from the log's writer thread, so they need
// no locking of their own; anything a sink logs while it writes is dropped.
#pragma once

#include <span>

#include "engine/core/log/log_entry.h"

namespace lumora::core {

class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // The entries of one batch, oldest first.
  virtual void Write(std::span<const LogEntry> batch) = 0;
  virtual void Flush() = 0;
};

}  // namespace lumora::core
