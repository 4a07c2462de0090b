/*
 * Opens a WebSocket connection over TCP or TLS and turns its end, whatever the cause, into one
 * recorded failure. The public methods spawn the static coroutines of Impl on a strand, which
 * serializes the work on the resolver and the streams. Whichever operation, timer or cancellation
 * ends the connection goes through Impl::Fail, which keeps the first error, stops the keep-alive
 * loop and posts the closing of the socket. Operations still in progress then complete with an
 * error, and MapFailure swaps that error for the recorded one. ConnectAsync must finish before the
 * other methods can run, because it chooses the stream they use.
 */
#include "engine/net/websocket/web_socket_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <charconv>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task_scope.h"

namespace lumora::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Completion errors come back as the first element of a tuple instead of being thrown, so each
// call below tests std::get<0> and picks its own error kind.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

struct Address {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;
  std::string host_header;
};

// Splits the URL by hand and throws std::invalid_argument on a bad scheme, an empty host or a bad
// port. The scheme match is case-sensitive.
Address ParseAddress(const std::string& url) {
  Address a;
  std::string_view rest(url);
  if (rest.starts_with("wss://")) {
    a.secure = true;
    rest.remove_prefix(6);
  } else if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else {
    throw std::invalid_argument("Not a WebSocket address: " + url);
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  a.host_header = std::string(authority);
  std::string_view port;
  // An IPv6 address contains colons itself, so the port is looked for only after the closing
  // bracket. "[::1]:9000" has its bracket at index 4, which gives host "::1" and port "9000".
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      throw std::invalid_argument("Not a WebSocket address: " + url);
    a.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (after.starts_with(":")) port = after.substr(1);
  } else {
    const std::size_t colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (a.host.empty()) throw std::invalid_argument("Not a WebSocket address: " + url);
  // A missing port and an empty one, as in "example.test:", both get the scheme's default.
  if (port.empty()) {
    a.port = a.secure ? "443" : "80";
  } else {
    int value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is not a digit, so "80a" parses as 80 and is
    // caught by the end check. A number too large for int sets ec, and "0" or "65536" fails the
    // range check.
    if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      throw std::invalid_argument("Not a WebSocket address: " + url);
    }
    a.port = std::string(port);
  }
  return a;
}

// Decides how the peer's certificate is matched in ConnectOn: against an address or against a host
// name.
bool IsIpLiteral(const std::string& host) {
  boost::system::error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

// Builds the error without throwing it, so it can be stored as the failure and rethrown later by
// several callers.
std::exception_ptr Error(WebSocketErrorKind kind, const std::string& message,
                         std::optional<std::uint16_t> code = std::nullopt,
                         std::string reason = {}) {
  return std::make_exception_ptr(WebSocketError(kind, message, code, std::move(reason)));
}

// What the peer's close frame said. The code is empty when the frame carried none.
struct PeerClose {
  std::optional<std::uint16_t> code;
  std::string reason;
};

}  // namespace

// State shared by the client and its running coroutines. Those coroutines take a shared_ptr to it
// by value, so the streams outlive an operation even if the client is destroyed meanwhile.
struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  using PlainStream = websocket::stream<beast::tcp_stream>;
  using SecureStream = websocket::stream<ssl::stream<beast::tcp_stream>>;

  Impl(core::Executor ex, core::IClock& c, WebSocketOptions o)
      : strand(asio::make_strand(ex)), clock(c), options(std::move(o)), scope(strand) {}

  core::Executor strand;
  core::IClock& clock;
  WebSocketOptions options;
  // Declared before the secure stream, which is built on it, so it is destroyed after that stream.
  std::unique_ptr<ssl::context> tls;
  std::optional<tcp::resolver> resolver;
  // ConnectOn fills one of these two, and the other stays empty for the life of the connection.
  // The dispatching methods test plain and otherwise dereference secure.
  std::optional<PlainStream> plain;
  std::optional<SecureStream> secure;
  core::TaskScope scope;
  core::CancellationSource stop;  // ends the keep-alive loop once the connection ends
  // Held for the whole of a send or a close. Beast allows one outstanding write per stream, so a
  // second sender has to wait its turn.
  core::AsyncGate send_gate;
  // Counts pong frames as they are read. KeepAlive compares two readings instead of matching a
  // pong to its ping.
  std::atomic<std::uint64_t> pongs{0};
  bool connecting = false;  // strand only

  // Guards failure and peer_close, which are reached from the strand and from callers' threads.
  mutable std::mutex mu;
  // Set once by Fail and not replaced afterwards, so a caller that sees it empty may still lose a
  // race, but one that sees it set has the final answer.
  std::exception_ptr failure;
  // The peer's close frame once one was read. Servers often drop the socket right after it, so
  // the read that carried it may still end in a reset or an EOF.
  std::optional<PeerClose> peer_close;

  beast::tcp_stream& Lowest() {
    // Needs one of the streams to exist, which is why CloseSocket tests for both first.
    return plain ? beast::get_lowest_layer(*plain) : beast::get_lowest_layer(*secure);
  }

  // Strand only: closes the socket so that every operation in progress completes.
  void CloseSocket() {
    boost::system::error_code ignored;
    // During name resolution no socket is open yet, so closing alone would leave the lookup
    // running.
    if (resolver) resolver->cancel();
    if (plain || secure) Lowest().socket().close(ignored);
  }

  std::exception_ptr CurrentFailure() const {
    std::lock_guard lock(mu);
    return failure;
  }

  // Records the end (the first failure wins) and tears the socket down.
  std::exception_ptr Fail(std::exception_ptr error) {
    {
      // Hands back the recorded failure rather than the argument, so callers that fail at the same
      // time rethrow the same cause.
      std::lock_guard lock(mu);
      if (!failure) failure = std::move(error);
      error = failure;
    }
    stop.Cancel();
    // Fail may run on any thread, for example from Abort or a cancellation callback, while the
    // socket belongs to the strand. The captured shared_ptr keeps Impl alive until the posted work
    // has run.
    asio::post(strand, [self = shared_from_this()] { self->CloseSocket(); });
    return error;
  }

  std::optional<PeerClose> CurrentPeerClose() const {
    std::lock_guard lock(mu);
    return peer_close;
  }

  void NotePeerClose(const websocket::close_reason& reason) {
    PeerClose close;
    // A close frame may carry no code. The optional then stays empty instead of reporting zero.
    if (reason.code != websocket::close_code::none) close.code = reason.code;
    close.reason = std::string(reason.reason.data(), reason.reason.size());
    std::lock_guard lock(mu);
    // The control callback and MapFailure can both report the same frame, and the first report is
    // kept.
    if (!peer_close) peer_close = std::move(close);
  }

  // Turns a stream error into the failure to throw. The order decides the result: a recorded
  // failure, then the peer's close, then the size limit, then a lost connection.
  template <class Stream>
  std::exception_ptr MapFailure(Stream& ws, const boost::system::error_code& ec) {
    // When Fail closed the socket, the error seen here is only the consequence of that. Without
    // this check an abort or a keep-alive timeout would be reported as a lost connection.
    if (auto f = CurrentFailure()) return Fail(f);
    if (ec == websocket::error::closed) NotePeerClose(ws.reason());
    if (auto close = CurrentPeerClose()) {
      std::string what = "The peer closed the WebSocket connection";
      // Code 4001 gives "The peer closed the WebSocket connection (code 4001)."
      if (close->code) what += " (code " + std::to_string(*close->code) + ")";
      return Fail(
          Error(WebSocketErrorKind::kClosed, what + ".", close->code, std::move(close->reason)));
    }
    if (ec == websocket::error::message_too_big) {
      return Fail(Error(WebSocketErrorKind::kMessageTooLarge,
                        "A WebSocket message was longer than " +
                            std::to_string(options.max_message_bytes) + " bytes."));
    }
    return Fail(Error(WebSocketErrorKind::kConnectionLost,
                      "The WebSocket connection was lost: " + ec.message()));
  }

  // Must run before the WebSocket handshake, since the decorator changes the upgrade request.
  template <class Stream>
  void Configure(Stream& ws) {
    ws.read_message_max(options.max_message_bytes);
    // Sends each message as a single frame instead of letting Beast split it at its write buffer
    // size.
    ws.auto_fragment(false);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "Lumora"); }));
    std::weak_ptr<Impl> weak = weak_from_this();
    // Beast invokes this while a read is handling control frames. The stream is a member of Impl,
    // so a shared_ptr here would form a cycle; the weak one also guards ws, which exists as long
    // as the lock succeeds.
    ws.control_callback([weak, &ws](websocket::frame_type kind, beast::string_view) {
      auto self = weak.lock();
      if (!self) return;
      if (kind == websocket::frame_type::pong) self->pongs.fetch_add(1);
      if (kind == websocket::frame_type::close) self->NotePeerClose(ws.reason());
    });
  }

  // Resolves, connects, performs the TLS handshake if needed and upgrades, in that order.
  // Cancellation is tested after each wait as well as through the closed socket, because it can
  // arrive just as a step succeeds or before there is anything to close.
  static core::Task<void> ConnectOn(std::shared_ptr<Impl> self, Address address,
                                    core::CancellationToken cancelled) {
    self->connecting = true;
    auto& io = self->strand;
    self->resolver.emplace(io);
    if (address.secure) {
      self->tls = std::make_unique<ssl::context>(ssl::context::tls_client);
      self->tls->set_default_verify_paths();
      if (self->options.extra_trust_pem) {
        self->tls->add_certificate_authority(asio::buffer(*self->options.extra_trust_pem));
      }
      self->tls->set_verify_mode(ssl::verify_peer);
      self->secure.emplace(io, *self->tls);
    } else {
      self->plain.emplace(io);
    }
    // Always throws, so the code after a call to it is not reached. A cancellation takes
    // precedence over the error it caused.
    auto fail = [&](WebSocketErrorKind kind, const std::string& what) {
      self->connecting = false;
      if (cancelled.IsCancellationRequested()) throw core::OperationCanceled();
      std::rethrow_exception(Error(kind, what));
    };
    const auto resolved =
        co_await self->resolver->async_resolve(address.host, address.port, kAwait);
    if (std::get<0>(resolved) || cancelled.IsCancellationRequested()) {
      fail(WebSocketErrorKind::kConnectFailed,
           "Could not resolve " + address.host + ": " + std::get<0>(resolved).message());
    }
    const auto connected = co_await self->Lowest().async_connect(std::get<1>(resolved), kAwait);
    if (std::get<0>(connected) || cancelled.IsCancellationRequested()) {
      fail(WebSocketErrorKind::kConnectFailed,
           "Could not connect to " + address.host_header + ": " + std::get<0>(connected).message());
    }
    boost::system::error_code ignored;
    // Turns off Nagle's algorithm so small messages are not held back. The connection works
    // without it, so an error is ignored.
    self->Lowest().socket().set_option(tcp::no_delay(true), ignored);
    if (self->secure) {
      SSL* native = self->secure->next_layer().native_handle();
      // The expected identity has to be set before the handshake, which is when OpenSSL checks it.
      // An IP address is matched against the certificate's address entries and gets no SNI, since
      // SNI carries only host names.
      if (IsIpLiteral(address.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), address.host.c_str());
      } else {
        SSL_set_tlsext_host_name(native, address.host.c_str());
        SSL_set1_host(native, address.host.c_str());
      }
      const auto shaken =
          co_await self->secure->next_layer().async_handshake(ssl::stream_base::client, kAwait);
      if (std::get<0>(shaken) || cancelled.IsCancellationRequested()) {
        // Tells a rejected certificate apart from other TLS failures. When cancelled, this branch
        // is skipped and the call below throws OperationCanceled.
        const long verify = SSL_get_verify_result(native);
        if (verify != X509_V_OK && !cancelled.IsCancellationRequested()) {
          fail(WebSocketErrorKind::kCertificateUntrusted,
               std::string("The certificate of ") + address.host +
                   " is not trusted: " + X509_verify_cert_error_string(verify));
        }
        fail(WebSocketErrorKind::kConnectFailed,
             "TLS with " + address.host_header + " failed: " + std::get<0>(shaken).message());
      }
      self->Configure(*self->secure);
      const auto upgraded =
          co_await self->secure->async_handshake(address.host_header, address.target, kAwait);
      if (std::get<0>(upgraded) || cancelled.IsCancellationRequested()) {
        fail(WebSocketErrorKind::kConnectFailed, "The WebSocket upgrade at " + address.host_header +
                                                     " failed: " + std::get<0>(upgraded).message());
      }
    } else {
      self->Configure(*self->plain);
      const auto upgraded =
          co_await self->plain->async_handshake(address.host_header, address.target, kAwait);
      if (std::get<0>(upgraded) || cancelled.IsCancellationRequested()) {
        fail(WebSocketErrorKind::kConnectFailed, "The WebSocket upgrade at " + address.host_header +
                                                     " failed: " + std::get<0>(upgraded).message());
      }
    }
    // From here on a late cancellation of the connect token no longer closes the socket, because
    // the posted handler tests this flag.
    self->connecting = false;
    self->resolver.reset();
  }

  template <class Stream>
  static core::Task<WebSocketMessage> ReadOn(std::shared_ptr<Impl> self, Stream& ws) {
    if (auto f = self->CurrentFailure()) std::rethrow_exception(f);
    WebSocketMessage message;
    // The buffer appends to the string inside message, so the payload is read in place. Both live
    // in the coroutine frame across the wait.
    auto buffer = asio::dynamic_buffer(message.data);
    const auto read = co_await ws.async_read(buffer, kAwait);
    if (std::get<0>(read)) std::rethrow_exception(self->MapFailure(ws, std::get<0>(read)));
    // Describes the message just read, so it has to be taken before another read starts.
    message.text = ws.got_text();
    co_return message;
  }

  static core::Task<WebSocketMessage> Read(std::shared_ptr<Impl> self) {
    if (self->plain) co_return co_await ReadOn(self, *self->plain);
    co_return co_await ReadOn(self, *self->secure);
  }

  template <class Stream>
  static core::Task<void> WriteOn(std::shared_ptr<Impl> self, Stream& ws, std::string data,
                                  bool text) {
    // Checked again although SendAsync already did: the connection may have ended while this send
    // waited for its turn.
    if (auto f = self->CurrentFailure()) std::rethrow_exception(f);
    ws.text(text);
    // The buffer only refers to data. Taking the string by value keeps the bytes in this
    // coroutine's frame until the write completes.
    const auto written = co_await ws.async_write(asio::buffer(data), kAwait);
    if (std::get<0>(written)) std::rethrow_exception(self->MapFailure(ws, std::get<0>(written)));
  }

  static core::Task<void> Write(std::shared_ptr<Impl> self, std::string data, bool text) {
    if (self->plain) {
      co_await WriteOn(self, *self->plain, std::move(data), text);
    } else {
      co_await WriteOn(self, *self->secure, std::move(data), text);
    }
  }

  template <class Stream>
  static core::Task<void> PingOn(std::shared_ptr<Impl> self, Stream& ws) {
    if (auto f = self->CurrentFailure()) std::rethrow_exception(f);
    const auto pinged = co_await ws.async_ping({}, kAwait);
    if (std::get<0>(pinged)) std::rethrow_exception(self->MapFailure(ws, std::get<0>(pinged)));
  }

  static core::Task<void> Ping(std::shared_ptr<Impl> self) {
    if (self->plain) {
      co_await PingOn(self, *self->plain);
    } else {
      co_await PingOn(self, *self->secure);
    }
  }

  template <class Stream>
  static core::Task<void> CloseOn(std::shared_ptr<Impl> self, Stream& ws, std::uint16_t code) {
    if (auto f = self->CurrentFailure()) co_return;
    const auto closed = co_await ws.async_close(websocket::close_reason(code), kAwait);
    // The failure is recorded but not thrown, since closing a connection that is already breaking
    // is not an error for the caller.
    if (std::get<0>(closed)) (void)self->MapFailure(ws, std::get<0>(closed));
  }

  static core::Task<void> Close(std::shared_ptr<Impl> self, std::uint16_t code) {
    if (self->plain) {
      co_await CloseOn(self, *self->plain, code);
    } else {
      co_await CloseOn(self, *self->secure, code);
    }
  }

  // Alternates between waiting to ping and waiting for the answer. With 30 s and 20 s it pings at
  // 30 s, checks at 50 s, waits the remaining 10 s and pings again at 60 s.
  static core::Task<void> KeepAlive(std::shared_ptr<Impl> self) {
    const auto end = core::CancellationSource::Linked({self->scope.Token(), self->stop.Token()});
    const core::CancellationToken token = end.Token();
    // Capped at the interval so that the wait computed below cannot go negative. With a 40 s
    // timeout and a 30 s interval, the answer is due after 30 s and the next ping follows at once.
    const core::Duration answer = std::min(self->options.pong_timeout, self->options.ping_interval);
    core::Duration wait = self->options.ping_interval;
    for (;;) {
      if (!co_await core::TryDelay(self->clock, wait, token)) co_return;
      wait = self->options.ping_interval - answer;
      // Read before the ping goes out, so that a pong arriving before the write has completed
      // still counts.
      const std::uint64_t before = self->pongs.load();
      try {
        co_await core::Spawn(self->strand, Ping(self), asio::use_awaitable);
      } catch (const std::exception&) {
        co_return;  // the connection already ended with its own failure
      }
      if (!co_await core::TryDelay(self->clock, answer, token)) co_return;
      if (self->pongs.load() == before) {
        // Closing the socket through Fail is what wakes a pending receive, which then throws this
        // error.
        self->Fail(Error(WebSocketErrorKind::kKeepAliveTimeout,
                         "A keep-alive ping went unanswered for " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                self->options.pong_timeout)
                                                .count()) +
                             " s."));
        co_return;
      }
    }
  }
};

WebSocketClient::WebSocketClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A destructor cannot await, so it only starts the teardown. The work posted by Fail holds its own
// reference to Impl.
WebSocketClient::~WebSocketClient() {
  // The keep-alive loop ends with the connection; DisposeAsync also waits for it.
  Abort();
}

core::Task<std::shared_ptr<WebSocketClient>> WebSocketClient::ConnectAsync(
    std::string url, WebSocketOptions options, core::Executor executor, core::IClock& clock,
    core::CancellationToken token) {
  Address address = ParseAddress(url);
  token.ThrowIfCancellationRequested();
  const core::Duration limit = options.connect_timeout;
  auto impl = std::make_shared<Impl>(std::move(executor), clock, std::move(options));
  // Fires for the caller's token and for the time limit alike, so ConnectOn needs to watch only
  // one token.
  auto linked = core::CancellationSource::Linked({token});
  auto timed_out = std::make_shared<std::atomic<bool>>(false);
  core::TimerHandle timer;
  if (limit != core::kInfinite) {
    timer = clock.ScheduleAfter(limit, [linked, timed_out] {
      // Stored before cancelling, so whoever sees the cancellation can already tell that the limit
      // caused it.
      timed_out->store(true);
      linked.Cancel();
    });
  }
  std::weak_ptr<Impl> weak = impl;
  auto registration = linked.Token().Register([weak] {
    if (auto self = weak.lock()) {
      // The flag and the socket belong to the strand, while cancellation may come from another
      // thread.
      asio::post(self->strand, [self] {
        if (self->connecting) self->CloseSocket();
      });
    }
  });
  std::exception_ptr failure;
  try {
    co_await core::Spawn(impl->strand, Impl::ConnectOn(impl, address, linked.Token()),
                         asio::use_awaitable);
  } catch (...) {
    failure = std::current_exception();
  }
  // Both are released before the outcome is handled, so the limit does not stay armed on an open
  // connection.
  timer.Cancel();
  registration.Reset();
  if (failure) {
    impl->stop.Cancel();
    co_await impl->scope.DisposeAsync();
    // ConnectOn reports the limit as a cancellation. It becomes kConnectFailed here unless the
    // caller cancelled too, in which case the original exception goes through.
    if (timed_out->load() && !token.IsCancellationRequested()) {
      throw WebSocketError(WebSocketErrorKind::kConnectFailed,
                           "Opening " + url + " took too long.");
    }
    std::rethrow_exception(failure);
  }
  // Started only after the upgrade, because pings need a stream that is open.
  if (impl->options.ping_interval != core::kInfinite) {
    impl->scope.Start(Impl::KeepAlive(impl), "WebSocket keep-alive");
  }
  // The constructor is private, so std::make_shared could not call it.
  co_return std::shared_ptr<WebSocketClient>(new WebSocketClient(std::move(impl)));
}

core::Task<WebSocketMessage> WebSocketClient::ReceiveAsync(core::CancellationToken token) {
  // A local reference keeps Impl alive across the wait even if the client is destroyed in the
  // meantime.
  std::shared_ptr<Impl> impl = impl_;
  token.ThrowIfCancellationRequested();
  auto registration = token.Register([weak = std::weak_ptr<Impl>(impl)] {
    if (auto self = weak.lock()) {
      self->Fail(Error(WebSocketErrorKind::kAborted, "The WebSocket receive was cancelled."));
    }
  });
  try {
    co_return co_await core::Spawn(impl->strand, Impl::Read(impl), asio::use_awaitable);
  } catch (const WebSocketError&) {
    // Cancelling makes the read fail with a WebSocketError from Fail. The caller asked for the
    // cancellation, so it gets OperationCanceled instead.
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    throw;
  }
}

core::Task<void> WebSocketClient::SendAsync(std::string data, bool text,
                                            core::CancellationToken token) {
  std::shared_ptr<Impl> impl = impl_;
  // Fails early, without queueing behind other senders.
  if (auto f = impl->CurrentFailure()) std::rethrow_exception(f);
  // The token covers only this wait. Once the turn is held, the message is written whole, and the
  // lease passes the turn on when the coroutine ends.
  core::AsyncGate::Lease turn = co_await impl->send_gate.AcquireAsync(token);
  co_await core::Spawn(impl->strand, Impl::Write(impl, std::move(data), text), asio::use_awaitable);
}

core::Task<void> WebSocketClient::CloseAsync(std::uint16_t code, core::Duration timeout) {
  std::shared_ptr<Impl> impl = impl_;
  // Waits for sends that are ahead in the queue, so the close frame does not overtake them.
  core::AsyncGate::Lease turn = co_await impl->send_gate.AcquireAsync();
  core::TimerHandle timer = impl->clock.ScheduleAfter(timeout, [weak = std::weak_ptr<Impl>(impl)] {
    if (auto self = weak.lock()) {
      self->Fail(Error(WebSocketErrorKind::kAborted, "The WebSocket close took too long."));
    }
  });
  try {
    co_await core::Spawn(impl->strand, Impl::Close(impl, code), asio::use_awaitable);
  } catch (const std::exception&) {
  }
  timer.Cancel();
  // Also runs after a clean close, so later calls have a failure to throw. If the connection had
  // already ended for another reason, that reason stays.
  impl->Fail(Error(WebSocketErrorKind::kAborted, "The WebSocket connection was closed."));
}

void WebSocketClient::Abort() {
  impl_->Fail(Error(WebSocketErrorKind::kAborted, "The WebSocket connection was aborted."));
}

core::Task<void> WebSocketClient::DisposeAsync() {
  std::shared_ptr<Impl> impl = impl_;
  // Has to come before the wait: it cancels the token the keep-alive loop sleeps on.
  Abort();
  co_await impl->scope.DisposeAsync();
}

std::exception_ptr WebSocketClient::Failure() const { return impl_->CurrentFailure(); }

}  // namespace lumora::net
