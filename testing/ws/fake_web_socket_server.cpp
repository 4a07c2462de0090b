/*
 * Runs a WebSocket server on one io_context driven by one thread. Accept starts a coroutine for
 * each socket, which performs the upgrade, announces the connection and stays in ReadLoop until
 * the stream fails or closes. Outgoing work takes the other way: calls from test threads are
 * posted to the server thread, queued on the connection and drained by WriteLoop. Connection state
 * therefore needs no lock, while the mutex guards what test threads touch directly: the handlers,
 * the upgrade targets and the list of open connections.
 */
#include "testing/ws/fake_web_socket_server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace lumora::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {
// Makes each awaited operation return a tuple with the error code first instead of throwing, hence
// the std::get<0> checks throughout.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

struct FakeWebSocketServer::Impl : std::enable_shared_from_this<Impl> {
  // Declared before the acceptor, which is built on it and must be destroyed before it.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<ssl::context> tls;
  std::thread thread;
  mutable std::mutex mu;
  Handlers handlers;
  std::vector<std::string> targets;
  // Weak, so the list keeps no connection alive; the coroutines and the test's own pointers do
  // that.
  std::vector<std::weak_ptr<FakeWsConnection>> open;
  std::atomic<std::size_t> accepted{0};
  std::atomic<std::uint64_t> next_id{0};

  // Returns a copy so that a handler runs with the mutex released and may itself call SetHandlers
  // or OpenConnections without deadlock.
  Handlers CurrentHandlers() {
    std::lock_guard lock(mu);
    return handlers;
  }

  // One accepted socket, with Next being the plain TCP socket or the TLS stream over it. The queue
  // and the writing and reading flags are touched only on the server thread; pings is atomic
  // because tests read it from their own.
  template <class Next>
  struct Connection final : FakeWsConnection, std::enable_shared_from_this<Connection<Next>> {
    // One queued action. data holds the message, or the close reason for kCloseAndDrop; sizes
    // matters only to kSplit, code only to the two closing kinds, and end only to kCloseAndDrop.
    struct Out {
      enum Kind { kText, kBinary, kSplit, kClose, kDrop, kCloseAndDrop } kind;
      std::string data;
      std::vector<std::size_t> sizes;
      std::uint16_t code = 1000;
      SocketEnd end = SocketEnd::kEof;
    };

    template <class... A>
    Connection(Impl* s, std::uint64_t i, A&&... a)
        : server(s), id(i), ws(std::forward<A>(a)...), resume(s->io) {}

    Impl* server;
    std::uint64_t id;
    websocket::stream<Next> ws;
    asio::steady_timer resume;
    std::deque<Out> queue;
    bool writing = false;
    bool reading = true;
    std::atomic<std::uint64_t> pings{0};

    std::uint64_t Id() const override { return id; }
    std::uint64_t PingsSeen() const override { return pings.load(); }

    // Posting keeps the order of calls and moves the work to the server thread. The captured
    // shared pointer keeps the connection alive until the work has run. From inside a handler this
    // still only posts, so the frame leaves after the handler has returned.
    void Enqueue(Out out) {
      asio::post(server->io, [self = this->shared_from_this(), out = std::move(out)]() mutable {
        self->queue.push_back(std::move(out));
        self->Pump();
      });
    }
    void Send(std::string text) override { Enqueue({Out::kText, std::move(text), {}, 0}); }
    void SendBinary(std::string data) override { Enqueue({Out::kBinary, std::move(data), {}, 0}); }
    void SendSplit(std::string text, std::vector<std::size_t> sizes) override {
      Enqueue({Out::kSplit, std::move(text), std::move(sizes), 0});
    }
    void SendAfter(std::chrono::milliseconds delay, std::string text) override {
      // The timer is captured by its own callback, because destroying it on return would cancel
      // the wait. The text joins the queue when the delay ends, so messages sent in the meantime
      // go out before it.
      auto timer = std::make_shared<asio::steady_timer>(server->io, delay);
      timer->async_wait([self = this->shared_from_this(), timer,
                         text = std::move(text)](const boost::system::error_code& ec) mutable {
        if (!ec) self->Send(std::move(text));
      });
    }
    void Close(std::uint16_t code) override { Enqueue({Out::kClose, {}, {}, code}); }
    void Drop() override { Enqueue({Out::kDrop, {}, {}, 0}); }
    void CloseAndDrop(std::uint16_t code, std::string reason, SocketEnd end) override {
      Enqueue({Out::kCloseAndDrop, std::move(reason), {}, code, end});
    }
    void SetReading(bool on) override {
      asio::post(server->io, [self = this->shared_from_this(), on] {
        self->reading = on;
        // Wakes ReadLoop from its pause; when it is not waiting there, the cancel has no effect.
        if (on) self->resume.cancel();
      });
    }

    // Keeps at most one WriteLoop per connection, since Beast does not allow two writes at once on
    // a stream. While a loop is running, new items simply wait for it in the queue.
    void Pump() {
      if (writing || queue.empty()) return;
      writing = true;
      asio::co_spawn(server->io, WriteLoop(this->shared_from_this()), asio::detached);
    }

    // Takes the shared pointer by value, so the coroutine frame owns the connection across each
    // suspension.
    static asio::awaitable<void> WriteLoop(std::shared_ptr<Connection> self) {
      while (!self->queue.empty()) {
        Out out = std::move(self->queue.front());
        self->queue.pop_front();
        boost::system::error_code ec;
        switch (out.kind) {
          case Out::kText:
          case Out::kBinary:
            self->ws.text(out.kind == Out::kText);
            ec = std::get<0>(co_await self->ws.async_write(asio::buffer(out.data), kAwait));
            break;
          case Out::kSplit: {
            self->ws.text(true);
            std::size_t at = 0;
            for (std::size_t size : out.sizes) {
              // Clamps to what is left, so sizes may add up to more than the text. For "hello",
              // sizes {2, 2} give "he", "ll" and a last "o", while {2, 10} give "he", "llo" and an
              // empty last frame.
              size = std::min(size, out.data.size() - at);
              ec = std::get<0>(co_await self->ws.async_write_some(
                  false, asio::buffer(out.data.data() + at, size), kAwait));
              at += size;
              if (ec) break;
            }
            // The frames above go out with fin false, so this one is needed to end the message,
            // even when no bytes remain.
            if (!ec) {
              ec = std::get<0>(co_await self->ws.async_write_some(
                  true, asio::buffer(out.data.data() + at, out.data.size() - at), kAwait));
            }
            break;
          }
          case Out::kClose:
            ec = std::get<0>(
                co_await self->ws.async_close(websocket::close_reason(out.code), kAwait));
            break;
          case Out::kDrop: {
            boost::system::error_code ignored;
            // Closing under the WebSocket layer makes a pending read fail, which ends ReadLoop and
            // leads to the closed handler.
            beast::get_lowest_layer(self->ws).close(ignored);
            self->queue.clear();
            break;
          }
          case Out::kCloseAndDrop: {
            // The frame by hand: Beast's own close would wait for the peer's answer.
            out.data.resize(std::min<std::size_t>(out.data.size(), 123));
            // 0x88 is a final frame with the close opcode; the length byte has no mask bit, as
            // servers send unmasked, and the code follows high byte first. Control payloads stop
            // at 125 bytes, which leaves 123 for the reason after the code. Code 1008 with reason
            // "no" gives 88 04 03 F0 6E 6F.
            std::string frame{'\x88', static_cast<char>(2 + out.data.size()),
                              static_cast<char>(out.code >> 8), static_cast<char>(out.code & 0xFF)};
            frame += out.data;
            // Written to the layer below the WebSocket stream, so Beast adds no framing of its
            // own, yet a TLS connection still encrypts it.
            ec = std::get<0>(
                co_await asio::async_write(self->ws.next_layer(), asio::buffer(frame), kAwait));
            auto& socket = beast::get_lowest_layer(self->ws);
            boost::system::error_code ignored;
            // Lingering for zero seconds makes the close below send a reset; otherwise the
            // shutdown sends a FIN.
            if (out.end == SocketEnd::kReset) {
              socket.set_option(asio::socket_base::linger(true, 0), ignored);
            } else {
              socket.shutdown(tcp::socket::shutdown_both, ignored);
            }
            socket.close(ignored);
            self->queue.clear();
            break;
          }
        }
        // After a failed write the stream is unusable, so whatever is still queued is discarded.
        if (ec) {
          self->queue.clear();
          break;
        }
      }
      // No suspension lies between finding the queue empty and this line, so an item posted
      // meanwhile runs its Pump afterwards and starts a new loop.
      self->writing = false;
    }

    static asio::awaitable<void> ReadLoop(std::shared_ptr<Connection> self) {
      for (;;) {
        while (!self->reading) {
          // The timer serves as a gate for the pause. Its length is not important: after an expiry
          // the loop checks reading again and waits once more.
          self->resume.expires_after(std::chrono::hours(1));
          (void)co_await self->resume.async_wait(kAwait);
        }
        beast::flat_buffer buffer;
        const auto read = co_await self->ws.async_read(buffer, kAwait);
        // A finished close handshake and a dropped socket both arrive here as errors.
        if (std::get<0>(read)) break;
        const std::string message = beast::buffers_to_string(buffer.data());
        if (auto h = self->server->CurrentHandlers().message) h(self, message);
      }
      // Comes before the closed handler, so a handler that asks for OpenConnections no longer
      // finds this one.
      self->server->Forget(self.get());
      if (auto h = self->server->CurrentHandlers().closed) h(self);
    }
  };

  void Forget(const FakeWsConnection* c) {
    std::lock_guard lock(mu);
    // Clears out entries whose connection is already gone along with the one named.
    std::erase_if(open, [c](const std::weak_ptr<FakeWsConnection>& w) {
      auto s = w.lock();
      return !s || s.get() == c;
    });
  }

  static asio::awaitable<void> Upgrade(Impl* self, std::shared_ptr<Connection<tcp::socket>> conn) {
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    // The request is read separately so that its target can be recorded, then handed to
    // async_accept to complete the upgrade. The target is thus kept even if the upgrade fails,
    // while opened and closed run only for connections that got through it.
    if (std::get<0>(
            co_await beast::http::async_read(conn->ws.next_layer(), buffer, request, kAwait))) {
      co_return;
    }
    {
      std::lock_guard lock(self->mu);
      self->targets.emplace_back(request.target());
    }
    // Captures a raw pointer because the callback is stored in the connection's own stream; a
    // shared one would keep the connection alive through itself.
    conn->ws.control_callback([raw = conn.get()](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) raw->pings.fetch_add(1);
    });
    if (std::get<0>(co_await conn->ws.async_accept(request, kAwait))) co_return;
    {
      std::lock_guard lock(self->mu);
      self->open.push_back(conn);
    }
    if (auto h = self->CurrentHandlers().opened) h(conn);
    co_await Connection<tcp::socket>::ReadLoop(conn);
  }

  static asio::awaitable<void> UpgradeTls(
      Impl* self, std::shared_ptr<Connection<ssl::stream<tcp::socket>>> conn) {
    // A client that refuses the certificate ends here: it counts as accepted but leaves no upgrade
    // target.
    if (std::get<0>(
            co_await conn->ws.next_layer().async_handshake(ssl::stream_base::server, kAwait))) {
      co_return;
    }
    beast::flat_buffer buffer;
    beast::http::request<beast::http::string_body> request;
    if (std::get<0>(
            co_await beast::http::async_read(conn->ws.next_layer(), buffer, request, kAwait))) {
      co_return;
    }
    {
      std::lock_guard lock(self->mu);
      self->targets.emplace_back(request.target());
    }
    conn->ws.control_callback([raw = conn.get()](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) raw->pings.fetch_add(1);
    });
    if (std::get<0>(co_await conn->ws.async_accept(request, kAwait))) co_return;
    {
      std::lock_guard lock(self->mu);
      self->open.push_back(conn);
    }
    if (auto h = self->CurrentHandlers().opened) h(conn);
    co_await Connection<ssl::stream<tcp::socket>>::ReadLoop(conn);
  }

  // A raw pointer: a shared one in a pending frame would keep the io_context, and so the frame,
  // alive for ever.
  static asio::awaitable<void> Accept(Impl* self) {
    for (;;) {
      const auto accepted = co_await self->acceptor.async_accept(kAwait);
      // Whatever the error, accepting ends for good.
      if (std::get<0>(accepted)) co_return;
      tcp::socket socket = std::move(const_cast<tcp::socket&>(std::get<1>(accepted)));
      // Turns off Nagle's algorithm, so small frames are not held back to be merged.
      socket.set_option(tcp::no_delay(true));
      // Counts TCP connections, before any TLS or WebSocket handshake. Ids start at 1.
      self->accepted.fetch_add(1);
      const std::uint64_t id = ++self->next_id;
      if (self->tls) {
        auto conn = std::make_shared<Connection<ssl::stream<tcp::socket>>>(
            self, id, std::move(socket), *self->tls);
        asio::co_spawn(self->io, UpgradeTls(self, conn), asio::detached);
      } else {
        auto conn = std::make_shared<Connection<tcp::socket>>(self, id, std::move(socket));
        asio::co_spawn(self->io, Upgrade(self, conn), asio::detached);
      }
    }
  }
};

FakeWebSocketServer::FakeWebSocketServer(std::string address, std::optional<Tls> tls,
                                         std::uint16_t port)
    : address_(std::move(address)), secure_(tls.has_value()), impl_(std::make_shared<Impl>()) {
  if (tls) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(tls->certificate_pem));
    impl_->tls->use_private_key(asio::buffer(tls->private_key_pem), ssl::context::pem);
  }
  const tcp::endpoint endpoint(asio::ip::make_address(address_), port);
  impl_->acceptor.open(endpoint.protocol());
  // Lets a fixed port be bound again while connections of an earlier server are still in
  // TIME_WAIT.
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Read back after binding, because with port 0 the system has only now chosen the number.
  port_ = impl_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, since run() returns at once when the io_context has no work.
  asio::co_spawn(impl_->io, Impl::Accept(impl_.get()), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// The thread must be joined before Impl goes, as it uses it through a raw pointer. Connections
// hold such a pointer too, so a test has to release its own before the server is destroyed.
FakeWebSocketServer::~FakeWebSocketServer() {
  impl_->io.stop();
  impl_->thread.join();
  // Destroys the pending frames with the io_context.
  impl_.reset();
}

void FakeWebSocketServer::SetHandlers(Handlers handlers) {
  std::lock_guard lock(impl_->mu);
  impl_->handlers = std::move(handlers);
}

std::string FakeWebSocketServer::Url(const std::string& path) const {
  const bool v6 = address_.find(':') != std::string::npos;
  return std::string(secure_ ? "wss://" : "ws://") + (v6 ? "[" + address_ + "]" : address_) + ":" +
         std::to_string(port_) + path;
}

std::vector<std::string> FakeWebSocketServer::UpgradeTargets() const {
  std::lock_guard lock(impl_->mu);
  return impl_->targets;
}

std::size_t FakeWebSocketServer::ConnectionsAccepted() const { return impl_->accepted.load(); }

std::vector<std::shared_ptr<FakeWsConnection>> FakeWebSocketServer::OpenConnections() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::shared_ptr<FakeWsConnection>> out;
  for (const auto& w : impl_->open) {
    if (auto s = w.lock()) out.push_back(s);
  }
  return out;
}

// Must not be called from a handler: the server thread would wait for work that only it can run.
// Capturing by reference works because the caller stays blocked until fn has finished.
void FakeWebSocketServer::RunOnServer(std::function<void()> fn) {
  std::promise<void> done;
  asio::post(impl_->io, [&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace lumora::testing
