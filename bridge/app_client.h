// The bridge's connection to the agent service inside the running app's engine: finds it by
// trying the loopback ports in turn, keeps one connection at a time and reconnects with a growing
// pause, matches answers to requests by request id, and passes the engine's own events on.
// Lives on the bridge's I/O thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "bridge/cancellation.h"
#include "bridge/completion.h"
#include "bridge/log.h"
#include "bridge/mcp_channel.h"
#include "engine/base/json/json_value.h"

namespace lumora::bridge {

class AppClient : public std::enable_shared_from_this<AppClient> {
 public:
  using Connector =
      std::function<boost::asio::awaitable<std::shared_ptr<IMcpChannel>>(CancelToken)>;
  using Backoff = std::function<std::chrono::steady_clock::duration(int failed_scans)>;
  using ToolsChangedHandler = std::function<boost::asio::awaitable<void>(json::JsonValue payload)>;
  using ConnectedHandler = std::function<boost::asio::awaitable<void>()>;

  static constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
  static constexpr std::chrono::seconds kPortLimit{2};
  static constexpr std::chrono::seconds kCloseLimit{2};

  struct ScanOptions {
    std::uint16_t first_port = 28120;
    int port_count = 11;
    std::chrono::steady_clock::duration port_limit = kPortLimit;
    std::size_t max_message_bytes = kMaxMessageBytes;
    std::chrono::steady_clock::duration close_limit = kCloseLimit;
  };

  AppClient(boost::asio::any_io_executor executor, Connector connector, const Log& log,
            Backoff backoff = DefaultBackoff);

  // A client whose connector is ScanForApp over `scan`.
  static std::shared_ptr<AppClient> CreateForApp(boost::asio::any_io_executor executor,
                                                 ScanOptions scan, const Log& log,
                                                 Backoff backoff = DefaultBackoff);
  // The first port of the range that completes a WebSocket handshake, or nothing.
  static boost::asio::awaitable<std::shared_ptr<IMcpChannel>> ScanForApp(
      boost::asio::any_io_executor executor, ScanOptions scan, const Log& log, CancelToken token);
  // 250 ms doubled for every further failed scan, at most 3000 ms.
  static std::chrono::steady_clock::duration DefaultBackoff(int failed_scans);

  void OnToolsChanged(ToolsChangedHandler handler) { tools_changed_ = std::move(handler); }
  void OnConnected(ConnectedHandler handler) { connected_ = std::move(handler); }

  // Starts the connection loop; once only.
  void Start();
  bool IsConnected() const { return channel_ != nullptr; }

  // Sends `message` and waits for the answer that carries `request_id`, all within `limit`
  // (waiting for a connection included); the answer's payload, or nothing.
  boost::asio::awaitable<std::optional<json::JsonValue>> RequestAsync(
      std::string message, std::string request_id, std::chrono::steady_clock::duration limit,
      CancelToken token);
  // Sends without waiting for an answer; dropped when there is no connection.
  boost::asio::awaitable<void> SendAsync(std::string message);

  boost::asio::awaitable<void> DisposeAsync();

 private:
  boost::asio::awaitable<void> ConnectionLoop();
  boost::asio::awaitable<void> ReceiveLoop(std::shared_ptr<IMcpChannel> channel);
  void Dispatch(const std::string& message);
  void CompletePending(const json::JsonValue& payload);
  boost::asio::awaitable<std::shared_ptr<IMcpChannel>> GetChannelAsync(CancelToken token);
  boost::asio::awaitable<void> InvokeConnectedAsync();

  boost::asio::any_io_executor executor_;
  Connector connector_;
  const Log& log_;
  Backoff backoff_;
  ToolsChangedHandler tools_changed_;
  ConnectedHandler connected_;

  std::unordered_map<std::string, std::shared_ptr<Completion<json::JsonValue>>> pending_;
  CancelSource disposal_;
  bool stopping_ = false;  // set by DisposeAsync: no new connection is made
  std::shared_ptr<IMcpChannel> channel_;
  std::shared_ptr<Completion<>> connection_signal_;
  std::shared_ptr<Completion<>> loop_ended_;
};

}  // namespace lumora::bridge
