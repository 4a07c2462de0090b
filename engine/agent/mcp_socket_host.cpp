#include "engine/agent/mcp_socket_host.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <stdexcept>
#include <thread>

#include "engine/agent/light_tools.h"
#include "engine/agent/mcp_handshake.h"
#include "engine/agent/mcp_outbound.h"
#include "engine/agent/mcp_wire.h"
#include "engine/agent/tcp_socket_owner.h"
#include "engine/base/runtime/async_slots.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/flow.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_change_context.h"

namespace lumora::agent {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::redirect_error;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

constexpr std::string_view kClosingText = "Lumora is closing.";
constexpr std::string_view kOnboardingText = "Finish setting up Lumora before controlling lights.";
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

// The framing writes an upgrade answer of its own, with headers ours must not have. Ours is
// already on the wire by then, so its answer is dropped while `muted`.
class MutedHandshakeStream {
 public:
  using executor_type = beast::tcp_stream::executor_type;
  using next_layer_type = beast::tcp_stream;

  explicit MutedHandshakeStream(tcp::socket socket) : next_(std::move(socket)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  void Mute(bool muted) { muted_ = muted; }

  template <class MutableBuffers, class ReadHandler>
  auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
    return next_.async_read_some(buffers, std::forward<ReadHandler>(handler));
  }

  template <class ConstBuffers, class WriteHandler>
  auto async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
    return asio::async_initiate<WriteHandler, void(boost::system::error_code, std::size_t)>(
        [this](auto h, const ConstBuffers& b) {
          if (!muted_) {
            next_.async_write_some(b, std::move(h));
            return;
          }
          const std::size_t n = asio::buffer_size(b);
          auto ex = asio::get_associated_executor(h, next_.get_executor());
          asio::post(ex, [h = std::move(h), n]() mutable {
            std::move(h)(boost::system::error_code{}, n);
          });
        },
        handler, buffers);
  }

 private:
  beast::tcp_stream next_;
  bool muted_ = false;
};

template <class TeardownHandler>
void async_teardown(beast::role_type role, MutedHandshakeStream& stream,
                    TeardownHandler&& handler) {
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

[[maybe_unused]] void teardown(beast::role_type role, MutedHandshakeStream& stream,
                               boost::system::error_code& error) {
  teardown(role, stream.next_layer(), error);
}

struct Session {
  Session(tcp::socket socket, int max_long_calls)
      : ws(std::move(socket)), long_call_slots(max_long_calls) {}

  tcp::socket& Socket() { return beast::get_lowest_layer(ws).socket(); }

  // Ends the connection at once; every operation in progress fails. Runs on the socket's strand.
  static void Abort(const std::shared_ptr<Session>& session) {
    asio::post(session->ws.get_executor(), [session] {
      boost::system::error_code ignored;
      session->Socket().close(ignored);
    });
  }

  core::Task<void> QueueResponseAsync(std::string text, core::CancellationToken token) {
    co_await outbound.QueueResponseAsync(std::move(text), std::move(token));
  }
  void QueueBroadcast(std::string text) { outbound.QueueBroadcast(std::move(text)); }

  websocket::stream<MutedHandshakeStream> ws;
  McpOutbound outbound;
  core::AsyncSlots long_call_slots;
  // Only the session loop reads and writes it.
  core::LightChangeSource source = core::LightChangeSource::Mcp;
  // Under the host's admission lock: cut for a newer connection while waiting for its request.
  bool evicted = false;
};

std::int64_t Ticks(core::TimePoint t) {
  return std::chrono::duration_cast<core::Duration>(t.time_since_epoch()).count();
}

// Loopback TCP carries no peer credentials: the kernel is asked who owns the peer's end. A peer
// it does not know counts as another user.
bool PeerIsOwnUser(tcp::socket& socket) {
  boost::system::error_code error;
  const auto local = socket.local_endpoint(error);
  if (error) return false;
  const auto remote = socket.remote_endpoint(error);
  if (error) return false;
  const auto owner = TcpSocketOwner(remote, local);
  return owner && *owner == geteuid();
}

// What arrived with the connection, read without waiting: a client that sent its request at once
// is past waiting before anything else is accepted. None when the peer has gone already.
std::optional<std::string> ReadWhatArrived(tcp::socket& socket) {
  std::string bytes(McpHandshake::kBufferBytes, '\0');
  boost::system::error_code error;
  socket.non_blocking(true, error);
  if (error) return std::nullopt;
  const std::size_t n = socket.read_some(asio::buffer(bytes), error);
  boost::system::error_code ignored;
  socket.non_blocking(false, ignored);
  if (error == asio::error::would_block || error == asio::error::try_again) return std::string();
  if (error || n == 0) return std::nullopt;
  bytes.resize(n);
  return bytes;
}

}  // namespace

struct McpSocketHost::Impl : std::enable_shared_from_this<Impl> {
  Impl(LightMcpToolService* service, Options o)
      : tool_service(service),
        options(std::move(o)),
        pool(core::Unwrapped(options.executor)),
        acceptor_strand(asio::make_strand(pool)),
        scope(options.executor) {}

  LightMcpToolService* tool_service;
  Options options;
  core::Executor pool;
  core::Executor acceptor_strand;
  core::TaskScope scope;

  std::mutex state_mu;  // guards disposed
  bool disposed = false;

  mutable std::mutex subscribers_mu;
  std::vector<std::shared_ptr<Session>> subscribers;

  // Touched only on acceptor_strand once the accept loop runs.
  std::unique_ptr<tcp::acceptor> acceptor;
  std::atomic<int> port{-1};

  std::atomic<std::int64_t> last_broadcast{kNever};
  std::atomic<bool> broadcast_scheduled{false};

  // Who is let in: connections open (handshakes and sessions) and the handshakes that still wait
  // for their request, oldest first. An evicted handshake no longer counts.
  std::mutex admission_mu;
  int connections = 0;
  std::deque<std::shared_ptr<Session>> waiting;

  // What messages over kSmallMessageBytes hold together.
  std::atomic<std::size_t> large_bytes{0};

  void Log(std::string_view line) const {
    if (options.log) options.log(line);
  }
  bool CanControlLights() const {
    return !options.can_control_lights || options.can_control_lights();
  }
  core::IClock& Clock() const { return *options.clock; }

  std::vector<std::shared_ptr<Session>> Subscribers() const {
    std::lock_guard lock(subscribers_mu);
    return subscribers;
  }
  void AddSubscriber(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(subscribers_mu);
    if (std::find(subscribers.begin(), subscribers.end(), session) == subscribers.end()) {
      subscribers.push_back(session);
    }
  }
  void RemoveSubscriber(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(subscribers_mu);
    std::erase(subscribers, session);
  }

  // False when the connections are at their limit. A handshake that must wait for its request
  // takes a waiting place; without a free one the oldest waiting handshake is cut.
  bool Admit(const std::shared_ptr<Session>& session, bool must_wait) {
    std::shared_ptr<Session> cut;
    {
      std::lock_guard lock(admission_mu);
      if (connections >= options.max_connections) return false;
      ++connections;
      if (must_wait) {
        waiting.push_back(session);
        if (waiting.size() > static_cast<std::size_t>(options.max_waiting_handshakes)) {
          cut = waiting.front();
          waiting.pop_front();
          cut->evicted = true;
          --connections;
        }
      }
    }
    if (cut) Session::Abort(cut);
    return true;
  }
  // The request has been read: the handshake waits no more. False when it had been cut.
  bool StopWaiting(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(admission_mu);
    std::erase(waiting, session);
    return !session->evicted;
  }
  void Leave(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(admission_mu);
    std::erase(waiting, session);
    if (!session->evicted) --connections;
  }

  bool TryHoldLarge() {
    std::size_t held = large_bytes.load();
    do {
      if (held + kMaxMessageBytes > options.large_message_allowance) return false;
    } while (!large_bytes.compare_exchange_weak(held, held + kMaxMessageBytes));
    return true;
  }
  void ReleaseLarge() { large_bytes.fetch_sub(kMaxMessageBytes); }

  bool Bind() {
    for (int i = 0; i < options.port_count; ++i) {
      const auto wanted = static_cast<std::uint16_t>(options.first_port + i);
      try {
        auto candidate = std::make_unique<tcp::acceptor>(acceptor_strand);
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), wanted);
        candidate->open(endpoint.protocol());
        // Connections of an earlier run in TIME_WAIT must not keep the port from us.
        candidate->set_option(tcp::acceptor::reuse_address(true));
        candidate->bind(endpoint);
        candidate->listen(asio::socket_base::max_listen_connections);
        port = candidate->local_endpoint().port();
        acceptor = std::move(candidate);
        return true;
      } catch (const boost::system::system_error&) {
        // taken or not allowed: the next port
      }
    }
    return false;
  }

  void CloseAcceptor() {
    asio::post(acceptor_strand, [self = shared_from_this()] {
      if (!self->acceptor) return;
      boost::system::error_code ignored;
      self->acceptor->close(ignored);
    });
  }

  static core::Task<void> AcceptLoopAsync(std::shared_ptr<Impl> self) {
    const auto token = self->scope.Token();
    auto stop = token.Register([self] { self->CloseAcceptor(); });
    bool failing = false;
    while (!token.IsCancellationRequested()) {
      boost::system::error_code error;
      const core::Executor strand = asio::make_strand(self->pool);
      tcp::socket socket =
          co_await self->acceptor->async_accept(strand, redirect_error(use_awaitable, error));
      if (token.IsCancellationRequested()) break;
      if (error) {
        // One bad accept (out of descriptors, say) must not end the service for the run.
        if (!failing) self->Log("MCP accept failed: " + error.message());
        failing = true;
        if (!co_await core::TryDelay(self->Clock(), kAcceptRetry, token)) break;
        continue;
      }
      failing = false;
      // Nobody else's connection gets as far as one byte read.
      if (!PeerIsOwnUser(socket)) {
        self->Log("MCP connection rejected: the peer belongs to another user.");
        continue;
      }
      std::optional<std::string> early = ReadWhatArrived(socket);
      if (!early) continue;
      auto session =
          std::make_shared<Session>(std::move(socket), self->options.max_concurrent_long_calls);
      if (!self->Admit(session, !McpHandshake::IsComplete(*early))) {
        self->Log(fmt::format("MCP connection rejected: {} connections are open already.",
                              self->options.max_connections));
        continue;
      }
      if (!self->scope.Start(strand, ServeClientAsync(self, session, std::move(*early)),
                             "MCP session")) {
        self->Leave(session);
      }
    }
  }

  // The request's bytes as far as they arrived; none when the peer closed first.
  static core::Task<std::optional<std::string>> ReadHandshakeAsync(std::shared_ptr<Session> session,
                                                                   std::string early) {
    std::array<char, McpHandshake::kBufferBytes> buffer{};
    std::size_t held = std::min(early.size(), buffer.size());
    std::copy_n(early.begin(), held, buffer.begin());
    early = {};
    while (held < buffer.size() &&
           !McpHandshake::IsComplete(std::string_view(buffer.data(), held))) {
      boost::system::error_code error;
      const std::size_t n = co_await session->Socket().async_read_some(
          asio::buffer(buffer.data() + held, buffer.size() - held),
          redirect_error(use_awaitable, error));
      if (error == asio::error::eof || (!error && n == 0)) co_return std::nullopt;
      if (error) throw boost::system::system_error(error);
      held += n;
    }
    co_return std::string(buffer.data(), held);
  }

  static core::Task<void> ServeClientAsync(std::shared_ptr<Impl> self,
                                           std::shared_ptr<Session> session, std::string early) {
    const auto token = self->scope.Token();
    struct Leaving {
      Impl& impl;
      std::shared_ptr<Session> session;
      ~Leaving() { impl.Leave(session); }
    } leaving{*self, session};
    auto abort_on_shutdown = token.Register([session] { Session::Abort(session); });
    std::exception_ptr failure;
    bool opened = false;
    core::Completion<> sender_done;
    try {
      opened = co_await OpenAsync(self, session, std::move(early));
      if (opened) {
        if (self->scope.Start(session->ws.get_executor(),
                              PumpOutboundAsync(self, session, sender_done), "MCP outbound pump")) {
          try {
            co_await SessionLoopAsync(self, session);
          } catch (...) {
            failure = std::current_exception();
          }
        } else {
          sender_done.TrySetResult();
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (opened) {
      self->RemoveSubscriber(session);
      session->outbound.Complete();
      auto drain = core::CancellationSource();
      drain.CancelAfter(self->Clock(), kDrainLimit);
      try {
        co_await sender_done.Wait(drain.Token());
      } catch (const core::OperationCanceled&) {
        Session::Abort(session);
      }
      co_await sender_done.Wait();
    }
    if (failure && !token.IsCancellationRequested()) {
      try {
        std::rethrow_exception(failure);
      } catch (const core::OperationCanceled&) {
      } catch (const std::exception& e) {
        self->Log(std::string("MCP session ended: ") + e.what());
      }
    }
    boost::system::error_code ignored;
    session->Socket().close(ignored);
  }

  // Reads and answers the opening handshake within the time limit; true once the session is open.
  static core::Task<bool> OpenAsync(std::shared_ptr<Impl> self, std::shared_ptr<Session> session,
                                    std::string early) {
    auto limit = core::CancellationSource::Linked({self->scope.Token()});
    limit.CancelAfter(self->Clock(), kHandshakeLimit);
    auto abort_late = limit.Token().Register([session] { Session::Abort(session); });
    std::optional<std::string> received;
    try {
      received = co_await ReadHandshakeAsync(session, std::move(early));
    } catch (const boost::system::system_error&) {
      if (self->scope.Token().IsCancellationRequested()) throw;
      if (!self->StopWaiting(session)) {
        self->Log(fmt::format("MCP connection dropped: {} handshakes were waiting already.",
                              self->options.max_waiting_handshakes));
        co_return false;
      }
      if (!limit.IsCancellationRequested()) throw;
      self->Log("MCP connection rejected: no handshake within 10 seconds.");
      co_return false;
    }
    if (!self->StopWaiting(session)) {
      self->Log(fmt::format("MCP connection dropped: {} handshakes were waiting already.",
                            self->options.max_waiting_handshakes));
      co_return false;
    }
    if (!received) {
      self->Log("MCP connection rejected: it closed before its request.");
      co_return false;
    }
    const McpHandshakeRequest request = McpHandshake::Parse(*received);
    if (auto refusal = McpHandshake::Check(request)) {
      self->Log("MCP connection rejected: " + refusal->Reason);
      co_await asio::async_write(session->Socket(), asio::buffer(refusal->Response), use_awaitable);
      abort_late.Reset();
      co_await LingerAsync(self, session);
      co_return false;
    }
    const std::string answer = McpHandshake::SwitchingProtocols(*request.Key);
    co_await asio::async_write(session->Socket(), asio::buffer(answer), use_awaitable);
    // Bounds the closing handshake; the opening one is bounded by our own limit.
    session->ws.set_option(websocket::stream_base::timeout{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(kDrainLimit),
        websocket::stream_base::none(), false});
    // The session loop keeps its own limits, so that it can close the standard way.
    session->ws.read_message_max(0);
    session->ws.auto_fragment(false);
    http::request<http::empty_body> canonical{http::verb::get, "/", 11};
    canonical.set(http::field::host, "127.0.0.1");
    canonical.set(http::field::upgrade, "websocket");
    canonical.set(http::field::connection, "Upgrade");
    canonical.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    canonical.set(http::field::sec_websocket_version, "13");
    // The framing opens on a request of its own making, so every key accepted above works.
    session->ws.next_layer().Mute(true);
    co_await session->ws.async_accept(canonical, use_awaitable);
    session->ws.next_layer().Mute(false);
    abort_late.Reset();
    if (limit.IsCancellationRequested()) throw core::OperationCanceled();
    co_return true;
  }

  // The share of the large-message allowance that the session's message buffer holds.
  struct LargeHold {
    Impl& impl;
    bool held = false;
    bool TryHold() { return held || (held = impl.TryHoldLarge()); }
    void Release() {
      if (held) impl.ReleaseLarge();
      held = false;
    }
    ~LargeHold() { Release(); }
  };

  // Room in `message` for `needed` bytes, grown by doubling up to kMaxMessageBytes; past
  // kSmallMessageBytes only with a share of the allowance. The text of a refusal, or none.
  static std::optional<std::string> MakeRoom(Impl& self, std::vector<char>& message,
                                             std::size_t needed, LargeHold& hold) {
    if (needed > kMaxMessageBytes) return "a message is over 16 MiB.";
    if (needed <= message.capacity()) return std::nullopt;
    const std::size_t next =
        std::min(kMaxMessageBytes, std::max({needed, 2 * message.capacity(), kReceiveBufferBytes}));
    if (next > kSmallMessageBytes && !hold.TryHold()) {
      return fmt::format("messages over 64 KiB hold {} MiB already.",
                         self.options.large_message_allowance >> 20);
    }
    message.reserve(next);
    return std::nullopt;
  }

  // One whole message into `message`; false when the client's Close ended the session. When the
  // message may not be taken, `refused` says why and the rest of it is left unread.
  static core::Task<bool> ReadMessageAsync(std::shared_ptr<Impl> self,
                                           std::shared_ptr<Session> session,
                                           std::vector<char>& message, LargeHold& hold,
                                           std::optional<std::string>& refused) {
    const auto token = self->scope.Token();
    std::array<char, kReceiveBufferBytes> chunk{};
    message.clear();
    do {
      boost::system::error_code error;
      const std::size_t n = co_await session->ws.async_read_some(
          asio::buffer(chunk), redirect_error(use_awaitable, error));
      // The framing has answered the client's Close with its code.
      if (error == websocket::error::closed) co_return false;
      token.ThrowIfCancellationRequested();
      if (error) throw boost::system::system_error(error);
      refused = MakeRoom(*self, message, message.size() + n, hold);
      if (refused) co_return true;
      message.insert(message.end(), chunk.data(), chunk.data() + n);
    } while (!session->ws.is_message_done());
    co_return true;
  }

  // The standard close of a session whose message is not taken: Close 1009 first, then what the
  // client still sends is read and dropped until its own Close (the stream's close limit, 2 s,
  // bounds it), so the client reads our Close before the connection goes.
  static core::Task<void> CloseTooBigAsync(std::shared_ptr<Impl> self,
                                           std::shared_ptr<Session> session, std::string why) {
    self->Log("MCP session closed: " + why);
    boost::system::error_code ignored;
    co_await session->ws.async_close(websocket::close_code::too_big,
                                     redirect_error(use_awaitable, ignored));
  }

  // A refusal's answer must reach a client that is still sending: our end is shut for writing
  // and what comes is read and dropped until the client closes, kDrainLimit at most.
  static core::Task<void> LingerAsync(std::shared_ptr<Impl> self,
                                      std::shared_ptr<Session> session) {
    boost::system::error_code error;
    session->Socket().shutdown(tcp::socket::shutdown_send, error);
    if (error) co_return;
    auto drain = core::CancellationSource::Linked({self->scope.Token()});
    drain.CancelAfter(self->Clock(), kDrainLimit);
    auto abort = drain.Token().Register([session] { Session::Abort(session); });
    std::array<char, 2048> sink{};
    for (;;) {
      const std::size_t n = co_await session->Socket().async_read_some(
          asio::buffer(sink), redirect_error(use_awaitable, error));
      if (error || n == 0) break;
    }
  }

  static core::Task<void> SessionLoopAsync(std::shared_ptr<Impl> self,
                                           std::shared_ptr<Session> session) {
    const auto token = self->scope.Token();
    std::vector<char> text;
    LargeHold hold{*self};
    while (session->ws.is_open() && !token.IsCancellationRequested()) {
      // A large message's buffer and share go once it has been acted on.
      if (text.capacity() > kSmallMessageBytes) {
        std::vector<char>().swap(text);
        hold.Release();
      }
      std::optional<std::string> refused;
      if (!co_await ReadMessageAsync(self, session, text, hold, refused)) co_return;
      if (refused) {
        std::vector<char>().swap(text);
        hold.Release();
        co_await CloseTooBigAsync(self, session, std::move(*refused));
        co_return;
      }
      const auto message = McpWire::Parse(std::string_view(text.data(), text.size()));
      if (!message) continue;
      const std::string& event = message->Event;
      if (event == "getMcpTools") {
        if (!message->RequestId) continue;
        co_await session->QueueResponseAsync(
            McpWire::BuildToolList(*message->RequestId, LightTools::All()), token);
      } else if (event == "invokeMcpTool") {
        if (!message->RequestId || !message->ToolId) continue;
        if (!self->CanControlLights()) {
          co_await session->QueueResponseAsync(
              McpWire::BuildInvokeResult(*message->RequestId, false, kOnboardingText), token);
        } else if (LightTools::IsLongRunning(*message->ToolId)) {
          // The loop reads nothing further while every slot is taken.
          co_await session->long_call_slots.AcquireAsync(token);
          if (!self->scope.Start(
                  self->pool,
                  RespondWhenDoneAsync(self, session, *message->RequestId, *message->ToolId,
                                       message->Arguments, session->source),
                  "MCP long-running call")) {
            session->long_call_slots.Release();
          }
        } else {
          const ToolResult result =
              co_await InvokeOnUiAsync(self, *message->ToolId, message->Arguments, session->source);
          co_await session->QueueResponseAsync(
              McpWire::BuildInvokeResult(*message->RequestId, result.Success, result.Text), token);
        }
      } else if (event == "subscribeLights") {
        session->source = core::LightChangeSource::StreamDeck;
        self->AddSubscriber(session);
        session->QueueBroadcast(co_await BuildLightsChangedAsync(self));
      }
      // "registerMcpClient" and unknown events need nothing.
    }
  }

  static core::Task<ToolResult> InvokeOnUiAsync(std::shared_ptr<Impl> self, std::string tool_id,
                                                std::optional<json::JsonValue> arguments,
                                                core::LightChangeSource source) {
    core::Completion<ToolResult> done;
    // Work that run_on_ui runs at once, on this thread, leaves the call to this coroutine: a task
    // of its own would cost two hops between the pool's threads for every call.
    auto handoff = std::make_shared<Handoff>();
    handoff->caller = std::this_thread::get_id();
    handoff->arguments = std::move(arguments);
    self->options.run_on_ui([self, done, handoff, tool_id, source] {
      if (handoff->in_call.load() && std::this_thread::get_id() == handoff->caller) {
        handoff->here = true;
        return;
      }
      if (!self->scope.Start(
              self->pool,
              CompleteInvocationAsync(self, done, tool_id, std::move(handoff->arguments), source),
              "MCP tool call")) {
        done.TrySetResult({std::string(kClosingText), false});
      }
    });
    handoff->in_call.store(false);
    if (handoff->here) {
      // As a task would not start once disposal began.
      if (self->scope.IsDisposing()) co_return ToolResult{std::string(kClosingText), false};
      ToolResult result =
          co_await CallAsync(self, std::move(tool_id), std::move(handoff->arguments), source);
      // As the wait below, which disposal cancels.
      self->scope.Token().ThrowIfCancellationRequested();
      co_return result;
    }
    // Cancelling stops the wait, not the call.
    co_return co_await done.Wait(self->scope.Token());
  }

  // Whether run_on_ui ran the work inside its own call, on the thread that made it.
  struct Handoff {
    std::thread::id caller;
    std::atomic<bool> in_call{true};
    bool here = false;  // written and read only on the caller's thread
    std::optional<json::JsonValue> arguments;
  };

  static core::Task<void> CompleteInvocationAsync(std::shared_ptr<Impl> self,
                                                  core::Completion<ToolResult> done,
                                                  std::string tool_id,
                                                  std::optional<json::JsonValue> arguments,
                                                  core::LightChangeSource source) {
    done.TrySetResult(co_await CallAsync(self, std::move(tool_id), std::move(arguments), source));
  }

  // The tool's result; its failures, and the host's disposal, as failed results.
  static core::Task<ToolResult> CallAsync(std::shared_ptr<Impl> self, std::string tool_id,
                                          std::optional<json::JsonValue> arguments,
                                          core::LightChangeSource source) {
    // Every light change the tool makes is this session's.
    auto attributed = core::LightChangeContext::From(source);
    {
      std::lock_guard lock(self->state_mu);
      if (self->disposed) co_return ToolResult{std::string(kClosingText), false};
    }
    const auto token = self->scope.Token();
    try {
      co_return co_await self->tool_service->InvokeAsync(tool_id, std::move(arguments), token);
    } catch (const core::OperationCanceled& e) {
      if (token.IsCancellationRequested()) co_return ToolResult{std::string(kClosingText), false};
      self->Log("MCP tool '" + tool_id +
                "' threw: " + core::ExceptionText(std::current_exception()));
      co_return ToolResult{"Internal error executing " + tool_id + ": " + e.what(), false};
    } catch (const std::exception& e) {
      self->Log("MCP tool '" + tool_id +
                "' threw: " + core::ExceptionText(std::current_exception()));
      co_return ToolResult{"Internal error executing " + tool_id + ": " + e.what(), false};
    }
  }

  static core::Task<void> RespondWhenDoneAsync(std::shared_ptr<Impl> self,
                                               std::shared_ptr<Session> session,
                                               std::string request_id, std::string tool_id,
                                               std::optional<json::JsonValue> arguments,
                                               core::LightChangeSource source) {
    struct SlotRelease {
      Session& s;
      ~SlotRelease() { s.long_call_slots.Release(); }
    } release{*session};
    try {
      const ToolResult result =
          co_await InvokeOnUiAsync(self, tool_id, std::move(arguments), source);
      co_await session->QueueResponseAsync(
          McpWire::BuildInvokeResult(request_id, result.Success, result.Text), self->scope.Token());
    } catch (const core::OperationCanceled&) {
    } catch (const McpOutbound::Closed&) {
      // the session has ended: nobody to answer
    }
  }

  static core::Task<void> PumpOutboundAsync(std::shared_ptr<Impl> self,
                                            std::shared_ptr<Session> session,
                                            core::Completion<> done) {
    const auto token = self->scope.Token();
    try {
      for (;;) {
        std::optional<std::string> text;
        bool idle = false;
        bool ended = false;
        {
          auto keep_alive = core::CancellationSource::Linked({token});
          keep_alive.CancelAfter(self->Clock(), kKeepAlive);
          try {
            auto next = co_await session->outbound.NextAsync(keep_alive.Token());
            ended = !next;
            if (next) text = std::move(*next);
          } catch (const core::OperationCanceled&) {
            if (token.IsCancellationRequested()) throw;
            idle = true;
          }
        }
        if (idle) {
          co_await session->ws.async_ping({}, use_awaitable);
          continue;
        }
        if (ended) break;
        if (!text) continue;
        session->ws.text(true);
        co_await session->ws.async_write(asio::buffer(*text), use_awaitable);
      }
    } catch (const core::OperationCanceled&) {
    } catch (const std::exception& e) {
      if (!token.IsCancellationRequested()) {
        self->Log(std::string("MCP outbound pump ended: ") + e.what());
      }
    }
    session->outbound.Complete();
    done.TrySetResult();
  }

  static core::Task<std::string> BuildLightsChangedAsync(std::shared_ptr<Impl> self) {
    if (!self->CanControlLights()) co_return McpWire::BuildLightsChanged(R"({"lights":[]})");
    core::Completion<std::string> done;
    self->options.run_on_ui([self, done] {
      try {
        done.TrySetResult(McpWire::BuildLightsChanged(self->tool_service->BuildLightsListJson()));
      } catch (...) {
        done.TrySetException(std::current_exception());
      }
    });
    co_return co_await done.Wait(self->scope.Token());
  }

  void OnLightsChanged() {
    {
      std::lock_guard lock(subscribers_mu);
      if (subscribers.empty()) return;
    }
    if (broadcast_scheduled.exchange(true)) return;
    if (!scope.Start(pool, BroadcastSoonAsync(shared_from_this()), "MCP lightsChanged broadcast")) {
      broadcast_scheduled.exchange(false);
    }
  }

  static core::Task<void> BroadcastSoonAsync(std::shared_ptr<Impl> self) {
    const auto token = self->scope.Token();
    try {
      const std::int64_t last = self->last_broadcast.load();
      if (last != kNever) {
        const auto since = std::chrono::nanoseconds(Ticks(self->Clock().Now()) - last);
        const auto delay = std::clamp<core::Duration>(kBroadcastInterval - since,
                                                      core::Duration::zero(), kBroadcastInterval);
        if (delay >= std::chrono::milliseconds(1))
          co_await core::Delay(self->Clock(), delay, token);
      }
      // A change from here on schedules the next broadcast, 100 ms after this one.
      self->broadcast_scheduled.exchange(false);
      self->last_broadcast.store(Ticks(self->Clock().Now()));
      if (self->Subscribers().empty()) co_return;
      const std::string message = co_await BuildLightsChangedAsync(self);
      for (const auto& session : self->Subscribers()) session->QueueBroadcast(message);
    } catch (const core::OperationCanceled&) {
    } catch (const std::exception& e) {
      self->broadcast_scheduled.exchange(false);
      self->Log(std::string("MCP lightsChanged broadcast failed: ") + e.what());
    }
  }
};

McpSocketHost::McpSocketHost(LightMcpToolService* tool_service, Options options) {
  if (tool_service == nullptr) throw core::ArgumentNullError("toolService");
  if (!options.run_on_ui) throw core::ArgumentNullError("runOnUi");
  if (!options.executor) throw core::ArgumentNullError("executor");
  if (options.clock == nullptr) throw core::ArgumentNullError("clock");
  const auto out_of_range = [](const char* name) {
    return core::ArgumentError(name, "Specified argument was out of the range of valid values.");
  };
  if (options.max_concurrent_long_calls < 1) throw out_of_range("maxConcurrentLongCalls");
  if (options.max_waiting_handshakes < 1) throw out_of_range("maxWaitingHandshakes");
  if (options.max_connections < 1) throw out_of_range("maxConnections");
  if (options.large_message_allowance < kMaxMessageBytes) {
    throw out_of_range("largeMessageAllowance");
  }
  impl_ = std::make_shared<Impl>(tool_service, std::move(options));
}

McpSocketHost::~McpSocketHost() = default;

void McpSocketHost::Start() {
  std::weak_ptr<Impl> weak = impl_;
  lights_changed_ = impl_->tool_service->LightsChanged().Subscribe([weak] {
    if (auto impl = weak.lock()) impl->OnLightsChanged();
  });
  if (!impl_->Bind()) {
    impl_->Log("MCP host could not bind any port in 28120-28130; MCP is unavailable this run.");
    return;
  }
  impl_->Log(fmt::format("MCP host listening on 127.0.0.1:{}", impl_->port.load()));
  impl_->scope.Start(impl_->acceptor_strand, Impl::AcceptLoopAsync(impl_), "MCP accept loop");
}

std::optional<std::uint16_t> McpSocketHost::Port() const {
  const int port = impl_->port.load();
  if (port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

void McpSocketHost::OnLightsChanged() { impl_->OnLightsChanged(); }

core::Task<void> McpSocketHost::DisposeAsync() {
  {
    std::lock_guard lock(impl_->state_mu);
    if (impl_->disposed) co_return;
    impl_->disposed = true;
  }
  lights_changed_.Reset();
  {
    std::lock_guard lock(impl_->subscribers_mu);
    impl_->subscribers.clear();
  }
  impl_->CloseAcceptor();
  co_await impl_->scope.DisposeAsync();
}

}  // namespace lumora::agent
