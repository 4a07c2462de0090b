// The agent socket: a WebSocket server on 127.0.0.1 through which local clients list and call the
// agent tools and follow the lights. One session per connection with its own receive loop and
// one sender; answers and light updates go out as McpWire messages. The host owns no thread: its
// loops run on the executor it is given, its waits on the clock it is given.
//
// Only the host's own user gets in: the owner of the peer's socket is asked of the kernel before
// anything is read. Handshakes waiting for their request, connections open and the memory that
// large messages hold are bounded, so a flood of connections or of big messages costs a bounded
// amount and a well-behaved client beside it is still answered.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agent/light_mcp_tool_service.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"

namespace lumora::agent {

class McpSocketHost {
 public:
  struct Options {
    // Every tool call and every lights-list build is handed to it; it runs the work exactly once.
    std::function<void(std::function<void()>)> run_on_ui;
    // Every log line of the host.
    std::function<void(std::string_view)> log;
    // Long-running tool calls allowed at once per session; at least 1.
    int max_concurrent_long_calls = 8;
    // False while agents may not control lights.
    std::function<bool()> can_control_lights;
    std::uint16_t first_port = 28120;
    int port_count = 11;
    // Handshakes waiting for their request at once; a connection beyond them cuts the oldest.
    int max_waiting_handshakes = 16;
    // Connections open at once, handshakes and sessions (all of the one user let in).
    int max_connections = 32;
    // What messages over kSmallMessageBytes may hold together; each holds kMaxMessageBytes of it.
    std::size_t large_message_allowance = std::size_t{64} << 20;
    core::Executor executor;
    core::IClock* clock = nullptr;
  };

  static constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;
  static constexpr std::size_t kSmallMessageBytes = std::size_t{64} << 10;
  static constexpr std::size_t kReceiveBufferBytes = 8192;
  static constexpr core::Duration kBroadcastInterval = std::chrono::milliseconds(100);
  static constexpr core::Duration kHandshakeLimit = std::chrono::seconds(10);
  static constexpr core::Duration kAcceptRetry = std::chrono::milliseconds(100);
  static constexpr core::Duration kKeepAlive = std::chrono::seconds(30);
  static constexpr core::Duration kDrainLimit = std::chrono::seconds(2);

  // Argument errors name "toolService", "runOnUi", "executor", "clock",
  // "maxConcurrentLongCalls", "maxWaitingHandshakes", "maxConnections" or
  // "largeMessageAllowance" (below kMaxMessageBytes).
  McpSocketHost(LightMcpToolService* tool_service, Options options);
  ~McpSocketHost();
  McpSocketHost(const McpSocketHost&) = delete;
  McpSocketHost& operator=(const McpSocketHost&) = delete;

  // Subscribes to the tool service's changes, binds the first free port of the range and starts
  // accepting. Finding none is logged. Call once.
  void Start();
  // The bound port, or none.
  std::optional<std::uint16_t> Port() const;
  // Schedules one coalesced "lightsChanged" to the subscribers; never builds it on the caller.
  void OnLightsChanged();
  // Stops accepting, ends every session and waits for every task. Later calls return at once.
  core::Task<void> DisposeAsync();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  core::Subscription lights_changed_;
};

}  // namespace lumora::agent
