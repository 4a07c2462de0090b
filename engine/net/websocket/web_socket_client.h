// A WebSocket client for ws and wss. One connection: connect under a time limit and cancellation,
// whole text or binary messages up to a size limit, sends from any thread (one frame sequence at
// a time), keep-alive pings on the injected clock, close detection with the peer's code, abort.
// wss verifies the peer against the system trust store with a host-name check and sends SNI.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/websocket/web_socket_error.h"

namespace lumora::net {

struct WebSocketOptions {
  // A ping after this much time; none when kInfinite.
  core::Duration ping_interval = std::chrono::seconds(30);
  // The connection is dropped when a ping's answer has not come within this.
  core::Duration pong_timeout = std::chrono::seconds(20);
  // Opening (TCP, TLS and upgrade) gives up after this; kInfinite leaves it to the caller.
  core::Duration connect_timeout = core::kInfinite;
  // A longer message ends the connection with kMessageTooLarge.
  std::size_t max_message_bytes = std::size_t{64} << 20;
  // Extra trust anchors (PEM) beside the system store; tests hand in their own authority here.
  std::optional<std::string> extra_trust_pem;
};

struct WebSocketMessage {
  std::string data;
  bool text = true;
};

class WebSocketClient {
 public:
  struct Impl;

  // Opens the connection to a "ws://" or "wss://" address. Failures are WebSocketError
  // (kConnectFailed, kCertificateUntrusted), std::invalid_argument for an address that is not
  // one, OperationCanceled when `token` fires first. The executor runs the connection's work on
  // a strand of its own; the clock runs the keep-alive and the time limit. The clock must
  // outlive the client.
  static core::Task<std::shared_ptr<WebSocketClient>> ConnectAsync(std::string url,
                                                                   WebSocketOptions options,
                                                                   core::Executor executor,
                                                                   core::IClock& clock,
                                                                   core::CancellationToken token);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // The next whole message; one receive at a time. Pongs are noticed only while a receive runs.
  // Cancelling `token` aborts the connection. After the end every call throws the failure
  // that ended it.
  core::Task<WebSocketMessage> ReceiveAsync(core::CancellationToken token = {});
  // Sends one whole message. Sends from several callers go out one after another; `token`
  // stops a send that has not begun writing.
  core::Task<void> SendAsync(std::string data, bool text = true,
                             core::CancellationToken token = {});
  // Sends a close frame with the code; waits at most `timeout` on the clock for the peer's.
  core::Task<void> CloseAsync(std::uint16_t code = 1000,
                              core::Duration timeout = std::chrono::seconds(2));
  // Ends the connection at once: every operation in progress fails with kAborted.
  void Abort();
  // Aborts and waits for the keep-alive loop. Call before the last reference goes.
  core::Task<void> DisposeAsync();

  // The failure that ended the connection, or none while it is open.
  std::exception_ptr Failure() const;

 private:
  explicit WebSocketClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumora::net
