// The bridge's connection to the agent service inside the running app's engine: finds it by
// trying the loopback ports in turn, keeps one connection at a time and reconnects with a growing
// pause, matches answers to requests by request id, and passes the engine's own events on.
// Lives on the bridge's I/O thread; pauses and time limits run on the clock it is handed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "bridge/log.h"
#include "bridge/mcp_channel.h"
#include "engine/base/json/json_value.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task_scope.h"

namespace lumora::bridge {

class AppClient : public std::enable_shared_from_this<AppClient> {
 public:
  using Connector =
      std::function<core::Task<std::shared_ptr<IMcpChannel>>(core::CancellationToken)>;
  using Backoff = std::function<std::chrono::steady_clock::duration(int failed_scans)>;
  using ToolsChangedHandler = std::function<core::Task<void>(json::JsonValue payload)>;
  using ConnectedHandler = std::function<core::Task<void>()>;

  static constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
  static constexpr std::chrono::seconds kPortLimit{2};
  static constexpr std::chrono::seconds kCloseLimit{2};

  // The socket's own limits of one port's connection and handshake, and of the close.
  struct ScanOptions {
    std::uint16_t first_port = 28120;
    int port_count = 11;
    std::chrono::steady_clock::duration port_limit = kPortLimit;
    std::size_t max_message_bytes = kMaxMessageBytes;
    std::chrono::steady_clock::duration close_limit = kCloseLimit;
  };

  AppClient(core::Executor executor, Connector connector, const Log& log, core::IClock& clock,
            Backoff backoff = DefaultBackoff);

  // A client whose connector is ScanForApp over `scan`.
  static std::shared_ptr<AppClient> CreateForApp(core::Executor executor, ScanOptions scan,
                                                 const Log& log, core::IClock& clock,
                                                 Backoff backoff = DefaultBackoff);
  // The first port of the range that completes a WebSocket handshake, or nothing.
  static core::Task<std::shared_ptr<IMcpChannel>> ScanForApp(core::Executor executor,
                                                             ScanOptions scan, const Log& log,
                                                             core::CancellationToken token);
  // 250 ms doubled for every further failed scan, at most 3000 ms.
  static std::chrono::steady_clock::duration DefaultBackoff(int failed_scans);

  void OnToolsChanged(ToolsChangedHandler handler) { tools_changed_ = std::move(handler); }
  void OnConnected(ConnectedHandler handler) { connected_ = std::move(handler); }

  // Starts the connection loop; once only.
  void Start();
  bool IsConnected() const { return channel_ != nullptr; }

  // Sends `message` and waits for the answer that carries `request_id`, all within `limit`
  // (waiting for a connection included); the answer's payload, or nothing.
  core::Task<std::optional<json::JsonValue>> RequestAsync(std::string message,
                                                          std::string request_id,
                                                          core::Duration limit,
                                                          core::CancellationToken token);
  // Sends without waiting for an answer; dropped when there is no connection.
  core::Task<void> SendAsync(std::string message);

  // Closes the connection, then stops the loop and the handlers it started and waits for them.
  core::Task<void> DisposeAsync();

 private:
  static core::Task<void> RunConnectionLoop(std::shared_ptr<AppClient> self);
  core::Task<void> ConnectionLoop();
  core::Task<void> ReceiveLoop(std::shared_ptr<IMcpChannel> channel);
  void Dispatch(const std::string& message);
  void CompletePending(const json::JsonValue& payload);
  core::Task<std::shared_ptr<IMcpChannel>> GetChannelAsync(core::CancellationToken token);
  static core::Task<void> InvokeConnected(std::shared_ptr<AppClient> self);

  core::Executor executor_;
  Connector connector_;
  const Log& log_;
  core::IClock& clock_;
  Backoff backoff_;
  ToolsChangedHandler tools_changed_;
  ConnectedHandler connected_;

  std::unordered_map<std::string, core::Completion<json::JsonValue>> pending_;
  bool stopping_ = false;  // set by DisposeAsync: no new connection is made
  std::shared_ptr<IMcpChannel> channel_;
  core::Completion<> connection_signal_;
  // The connection loop and the handlers it starts; its token is the client's disposal.
  core::TaskScope tasks_;
};

}  // namespace lumora::bridge
