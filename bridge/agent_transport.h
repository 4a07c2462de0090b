// The agent connection as the program sees it: lines of text in, whole messages out.
#pragma once

#include <optional>
#include <string>

#include "bridge/line_reader.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::bridge {

class IAgentTransport {
 public:
  virtual ~IAgentTransport() = default;

  // The next message line, or nothing at end of input.
  virtual core::Task<std::optional<AgentLine>> ReadAsync(core::CancellationToken token) = 0;
  // Completes once the message and its line end have been written and flushed.
  virtual core::Task<void> WriteAsync(std::string message, core::CancellationToken token) = 0;
  virtual core::Task<void> DisposeAsync() = 0;
};

}  // namespace lumora::bridge
