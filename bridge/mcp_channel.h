// One open connection to the engine's agent service.
#pragma once

#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::bridge {

class IMcpChannel {
 public:
  virtual ~IMcpChannel() = default;

  // Completes when the whole message has been sent; throws when the connection fails.
  virtual core::Task<void> SendAsync(std::string message, core::CancellationToken token) = 0;
  // The next whole message, or nothing once the connection is closed or broken.
  virtual core::Task<std::optional<std::string>> ReceiveAsync(core::CancellationToken token) = 0;
  // Closes and releases the connection; a second call does nothing. Never throws.
  virtual core::Task<void> DisposeAsync() = 0;
};

}  // namespace lumora::bridge
