/*
 * Carries text messages over a WebSocket to a port on the local machine. ConnectAsync yields a
 * stream past its handshake, as the constructor requires. Sending and closing take turns through
 * write_gate_, while receiving runs beside them without it. Once disposed_ is set, new sends throw
 * and new receives report the end of the connection.
 */
#include "bridge/web_socket_channel.h"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>

#include "engine/base/text/utf8.h"

namespace lumora::bridge {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::asio::redirect_error;
using boost::asio::use_awaitable;

WebSocketChannel::WebSocketChannel(std::unique_ptr<Stream> stream, const Log& log,
                                   std::size_t max_message_bytes,
                                   std::chrono::steady_clock::duration close_limit)
    : stream_(std::move(stream)), log_(log), close_limit_(close_limit) {
  stream_->read_message_max(max_message_bytes);
  stream_->auto_fragment(false);
}

core::Task<std::unique_ptr<WebSocketChannel::Stream>> WebSocketChannel::ConnectAsync(
    core::Executor executor, std::uint16_t port, std::chrono::steady_clock::duration limit,
    std::size_t max_message_bytes, core::CancellationToken token) {
  if (token.IsCancellationRequested()) co_return nullptr;
  auto stream = std::make_unique<Stream>(executor);
  stream->read_message_max(max_message_bytes);
  auto& tcp = beast::get_lowest_layer(*stream);
  // The stream's timer covers the TCP connection and the handshake together.
  tcp.expires_after(limit);
  // Cancelling makes the pending connect or handshake complete with an error, which is then
  // handled like any other failure.
  auto registration = token.Register([&tcp] { tcp.cancel(); });
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                port);
  boost::system::error_code error;
  co_await tcp.async_connect(endpoint, redirect_error(use_awaitable, error));
  if (!error) {
    co_await stream->async_handshake(fmt::format("127.0.0.1:{}", port), "/",
                                     redirect_error(use_awaitable, error));
  }
  // The callback refers to the stream's TCP layer, so it must be gone before the stream is handed
  // to the caller.
  registration.Reset();
  // The token is checked as well, since a cancellation that finds no operation pending leaves no
  // error behind.
  if (error || token.IsCancellationRequested()) co_return nullptr;
  // Otherwise the connect limit would go on to time out later reads and writes.
  tcp.expires_never();
  co_return stream;
}

core::Task<void> WebSocketChannel::SendAsync(std::string message, core::CancellationToken token) {
  auto lease = co_await write_gate_.AcquireAsync(token);
  // Checked after the wait for the gate, because the channel may have been disposed meanwhile.
  if (disposed_) throw boost::system::system_error(boost::asio::error::not_connected);
  // Once started, a write runs to its end: a frame cut short would break the connection for
  // every other caller.
  stream_->text(true);
  // The buffer only points at message, which lives in this coroutine's frame until the write is
  // done.
  co_await stream_->async_write(boost::asio::buffer(message), use_awaitable);
}

// Cancellation throws, while a closed or failed connection gives nullopt; callers can tell the two
// apart.
core::Task<std::optional<std::string>> WebSocketChannel::ReceiveAsync(
    core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  if (disposed_) co_return std::nullopt;
  beast::flat_buffer buffer;
  boost::system::error_code error;
  {
    auto registration = token.Register([this] { beast::get_lowest_layer(*stream_).cancel(); });
    co_await stream_->async_read(buffer, redirect_error(use_awaitable, error));
  }
  // Must come before the error checks: a cancelled read also ends with an error and would pass for
  // a lost connection.
  token.ThrowIfCancellationRequested();
  if (error == websocket::error::message_too_big) {
    log_.Line(fmt::format("Message from Lumora over {} bytes refused; reconnecting",
                          stream_->read_message_max()));
  }
  if (error) co_return std::nullopt;
  const auto data = buffer.cdata();
  co_return text::SanitizeUtf8(
      std::string_view(static_cast<const char*>(data.data()), data.size()));
}

core::Task<void> WebSocketChannel::DisposeAsync() {
  if (disposed_) co_return;
  // Set before waiting for the gate, so that sends queued behind the current write throw when
  // their turn comes. A second call returns at once, even while the first is still closing.
  disposed_ = true;
  auto lease = co_await write_gate_.AcquireAsync();
  auto& tcp = beast::get_lowest_layer(*stream_);
  if (stream_->is_open()) {
    // Bounded: an engine that never answers the close must not hold up shut-down.
    tcp.expires_after(close_limit_);
    boost::system::error_code ignored;  // the connection is released either way
    co_await stream_->async_close(websocket::close_reason(websocket::close_code::normal, "bye"),
                                  redirect_error(use_awaitable, ignored));
  }
  // Runs whether the closing handshake succeeded, timed out or was skipped because the WebSocket
  // was no longer open.
  tcp.close();
}

}  // namespace lumora::bridge
