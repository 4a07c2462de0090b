/*
 * Runs the server on one thread of its own, where an accept coroutine starts another coroutine for
 * each connection. That one reads a request, has it recorded, asks the handler for a reply and
 * writes it, or hands the connection to a push stream that the test feeds. Tests call in from
 * other threads, so the handler, the requests and the TLS context are guarded by one mutex, and
 * the counters are atomic. Because handlers run on the server's thread, one that blocks holds up
 * all connections.
 */
#include "testing/http/fake_http_server.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <future>
#include <thread>

namespace lumora::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The size check comes first because this form of std::equal reads as many characters from
    // name as key has. The casts are needed since std::tolower is undefined for negative char
    // values.
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return std::nullopt;
}

void FakePushStream::Push(std::string text) {
  std::lock_guard lock(mu_);
  pushed_ += text;
}

void FakePushStream::End() {
  std::lock_guard lock(mu_);
  end_ = true;
}

void FakePushStream::Drop() {
  std::lock_guard lock(mu_);
  drop_ = true;
}

bool FakePushStream::Open() const {
  std::lock_guard lock(mu_);
  return open_;
}

void FakePushStream::SetOpen(bool open) {
  std::lock_guard lock(mu_);
  open_ = open;
}

// Takes the text away but leaves the end and drop flags set. As all three are read under one lock,
// text pushed before End is returned no later than the end flag.
FakePushStream::Take FakePushStream::TakePushed() {
  std::lock_guard lock(mu_);
  return {std::exchange(pushed_, std::string()), end_, drop_};
}

namespace {

std::shared_ptr<asio::ssl::context> TlsContext(const TestCertificate& tls) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  context->use_certificate_chain(asio::buffer(tls.certificate_pem));
  context->use_private_key(asio::buffer(tls.key_pem), asio::ssl::context::pem);
  return context;
}

}  // namespace

// The coroutines hold plain pointers to this object, which works because the destructor joins the
// thread before releasing it. io is declared first: the acceptor is built from it and has to be
// destroyed before it.
struct FakeHttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Handler handler;
  std::vector<RecordedRequest> requests;
  std::atomic<std::size_t> connections{0};
  std::shared_ptr<asio::ssl::context> tls;  // under mu once serving
  std::atomic<std::size_t> handshakes{0};
  std::atomic<std::size_t> resumed{0};

  // The request is recorded and waiters are woken before the handler runs, so WaitForRequests can
  // return before the reply is sent. The handler is called from a copy without the lock, so it may
  // use SetHandler or Requests itself. Without a handler the answer is 404.
  FakeReply Handle(RecordedRequest request) {
    Handler h;
    {
      std::lock_guard lock(mu);
      requests.push_back(request);
      h = handler;
    }
    cv.notify_all();
    if (!h) return FakeReply::Status(404);
    return h(request);
  }

  template <class Stream>
  static asio::awaitable<void> Serve(Impl* self, Stream& socket) {
    // Lives across the loop because a read can take in bytes of the next request, which the next
    // round then needs.
    beast::flat_buffer buffer;
    try {
      for (;;) {
        bhttp::request<bhttp::string_body> req;
        co_await bhttp::async_read(socket, buffer, req, asio::use_awaitable);
        RecordedRequest recorded;
        recorded.method = std::string(req.method_string());
        recorded.target = std::string(req.target());
        for (const auto& field : req) {
          recorded.headers.emplace_back(std::string(field.name_string()),
                                        std::string(field.value()));
        }
        recorded.body = req.body();
        recorded.received = std::chrono::steady_clock::now();
        // A standard exception thrown by the handler lands in the catch below and ends the
        // connection without a reply.
        FakeReply reply = self->Handle(std::move(recorded));
        if (reply.delay.count() > 0) {
          asio::steady_timer timer(socket.get_executor(), reply.delay);
          co_await timer.async_wait(asio::use_awaitable);
        }
        // Closes the TCP socket under any TLS layer, so an HTTPS client gets neither a response
        // nor a TLS close message.
        if (reply.drop) {
          beast::error_code ignored;
          beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ignored);
          beast::get_lowest_layer(socket).close(ignored);
          co_return;
        }
        if (reply.stream) {
          co_await ServeStream(socket, reply);
          co_return;
        }
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(reply.status),
                                                req.version()};
        if (reply.reason) res.reason(*reply.reason);
        res.set(bhttp::field::server, "fake");
        if (!reply.content_type.empty()) res.set(bhttp::field::content_type, reply.content_type);
        // set replaces an earlier field of that name, so a reply's own headers override the two
        // set above, and of two with the same name the last one is sent. ServeStream writes out
        // all of them instead.
        for (const auto& [name, value] : reply.headers) res.set(name, value);
        res.body() = std::move(reply.body);
        res.keep_alive(req.keep_alive());
        // Derives the Content-Length from the body, so it has to follow the body's assignment.
        res.prepare_payload();
        co_await bhttp::async_write(socket, res, asio::use_awaitable);
        if (!res.keep_alive()) break;
      }
    } catch (const std::exception&) {
      // The client closed or sent garbage: this connection is done.
    }
    beast::error_code ignored;
    beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ignored);
  }

  // Head without a length, then the pushed text until the stream ends; the close ends the body.
  template <class Stream>
  static asio::awaitable<void> ServeStream(Stream& socket, FakeReply& reply) {
    FakePushStream& stream = *reply.stream;
    stream.SetOpen(true);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\n";
    if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    beast::error_code ignored;
    try {
      co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);
      asio::steady_timer timer(socket.get_executor());
      for (;;) {
        FakePushStream::Take take = stream.TakePushed();
        // The order decides what the client gets. Push("a") then Drop() between two polls breaks
        // here and "a" is lost; Push("a") then End() writes "a" first and closes afterwards.
        if (take.drop) break;
        if (!take.text.empty()) {
          co_await asio::async_write(socket, asio::buffer(take.text), asio::use_awaitable);
        }
        if (take.end) {
          // Over TLS a proper shutdown tells the client that the body is complete and not cut off.
          // A plain socket has no async_shutdown, so the branch must be left out at compile time.
          if constexpr (!std::is_same_v<Stream, tcp::socket>) {
            co_await socket.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
          }
          break;
        }
        // Pushing does not wake this coroutine, so it polls every 2 ms. Nothing is read from the
        // socket meanwhile: a client that leaves a silent stream is noticed at a later write, and
        // Open() stays true until then.
        timer.expires_after(std::chrono::milliseconds(2));
        co_await timer.async_wait(asio::use_awaitable);
      }
    } catch (const std::exception&) {
      // The client went away.
    }
    stream.SetOpen(false);
    beast::get_lowest_layer(socket).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket).close(ignored);
  }

  // Takes the socket by value so that the coroutine owns it, as Serve only holds a reference.
  static asio::awaitable<void> ServePlain(Impl* self, tcp::socket socket) {
    co_await Serve(self, socket);
  }

  static asio::awaitable<void> ServeTls(Impl* self, tcp::socket socket) {
    // The connection keeps its own reference to the context, so SetCertificate can replace the
    // shared one while this connection goes on with the old.
    std::shared_ptr<asio::ssl::context> context;
    {
      std::lock_guard lock(self->mu);
      context = self->tls;
    }
    beast::ssl_stream<tcp::socket> stream(std::move(socket), *context);
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    } catch (const std::exception&) {
      // The client refused the certificate or spoke no TLS.
      co_return;
    }
    // Counted after success only. A full handshake followed by a resumed one gives 2 handshakes
    // and 1 resumed; a failed one shows only in the connection count.
    ++self->handshakes;
    if (SSL_session_reused(stream.native_handle()) == 1) ++self->resumed;
    co_await Serve(self, stream);
  }

  static asio::awaitable<void> Accept(Impl* self) {
    for (;;) {
      tcp::socket socket = co_await self->acceptor.async_accept(asio::use_awaitable);
      // Sends small writes at once instead of holding them back to be joined, which would distort
      // timing in tests.
      socket.set_option(tcp::no_delay(true));
      ++self->connections;
      bool tls = false;
      {
        std::lock_guard lock(self->mu);
        tls = self->tls != nullptr;
      }
      if (tls) {
        asio::co_spawn(self->io, ServeTls(self, std::move(socket)), asio::detached);
      } else {
        asio::co_spawn(self->io, ServePlain(self, std::move(socket)), asio::detached);
      }
    }
  }
};

FakeHttpServer::FakeHttpServer(const std::string& address, std::uint16_t port)
    : address_(address), impl_(std::make_shared<Impl>()) {
  Listen(port);
}

FakeHttpServer::FakeHttpServer(const std::string& address, std::uint16_t port,
                               const TestCertificate& tls)
    : address_(address), tls_(true), impl_(std::make_shared<Impl>()) {
  impl_->tls = TlsContext(tls);
  Listen(port);
}

// Opening and binding happen on the caller's thread, so a failure is thrown from the constructor
// before any thread exists. The port is read back after binding because port 0 is replaced by a
// free one. The accept coroutine is queued before the thread starts, as run() returns at once when
// there is no work.
void FakeHttpServer::Listen(std::uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address_), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->io, Impl::Accept(impl_.get()), [](std::exception_ptr) {});
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

// join waits for a handler that is still running, so the server must not be destroyed from inside
// its own handler.
FakeHttpServer::~FakeHttpServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void FakeHttpServer::SetCertificate(const TestCertificate& tls) {
  // Built before locking: if the PEM text cannot be loaded this throws and the current certificate
  // stays in use.
  auto context = TlsContext(tls);
  std::lock_guard lock(impl_->mu);
  impl_->tls = std::move(context);
}

void FakeHttpServer::SetHandler(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->handler = std::move(handler);
}

std::string FakeHttpServer::BaseUrl() const {
  const bool v6 = address_.find(':') != std::string::npos;
  return std::string(tls_ ? "https://" : "http://") + (v6 ? "[" + address_ + "]" : address_) + ":" +
         std::to_string(port_);
}

std::vector<RecordedRequest> FakeHttpServer::Requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::size_t FakeHttpServer::RequestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests.size();
}

// WaitForRequests looks at the list's size, so after this its count starts from zero again.
void FakeHttpServer::ClearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->requests.clear();
}

bool FakeHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

std::size_t FakeHttpServer::ConnectionsAccepted() const { return impl_->connections.load(); }

std::size_t FakeHttpServer::TlsHandshakes() const { return impl_->handshakes.load(); }

std::size_t FakeHttpServer::ResumedTlsHandshakes() const { return impl_->resumed.load(); }

}  // namespace lumora::testing

namespace lumora::testing {

// The clock used measures the calling thread, so the reading is posted to the server's thread and
// this call blocks for it. Calling it from a handler would wait for itself forever. Capturing the
// promise by reference works because get() returns only once the value is set.
std::chrono::nanoseconds FakeHttpServer::ServerCpuTime() const {
  std::promise<std::chrono::nanoseconds> result;
  auto future = result.get_future();
  asio::post(impl_->io, [&result] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    result.set_value(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  });
  return future.get();
}

}  // namespace lumora::testing
