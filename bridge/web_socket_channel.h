// The engine connection over one client WebSocket: text messages out in a single frame each,
// whole messages in (fragments joined), and a normal close with "bye" when released.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <memory>

#include "bridge/log.h"
#include "bridge/mcp_channel.h"
#include "engine/base/runtime/async_gate.h"

namespace lumora::bridge {

class WebSocketChannel final : public IMcpChannel {
 public:
  using Stream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

  // `stream` has finished its opening handshake.
  WebSocketChannel(std::unique_ptr<Stream> stream, const Log& log, std::size_t max_message_bytes,
                   std::chrono::steady_clock::duration close_limit);

  // Connects to ws://127.0.0.1:`port`/ within `limit` (TCP and handshake together); nothing when
  // the port does not answer in time, refuses, or `token` is cancelled.
  static core::Task<std::unique_ptr<Stream>> ConnectAsync(core::Executor executor,
                                                          std::uint16_t port,
                                                          std::chrono::steady_clock::duration limit,
                                                          std::size_t max_message_bytes,
                                                          core::CancellationToken token);

  core::Task<void> SendAsync(std::string message, core::CancellationToken token) override;
  core::Task<std::optional<std::string>> ReceiveAsync(core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

 private:
  std::unique_ptr<Stream> stream_;
  const Log& log_;
  std::chrono::steady_clock::duration close_limit_;
  // Beast allows one write at a time, and the close counts as one.
  core::AsyncGate write_gate_;
  bool disposed_ = false;
};

}  // namespace lumora::bridge
