#include "engine/net/http/curl_http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/stage_trace.h"

namespace lumora::http {

namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long ToMillis(core::Duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<long>(std::clamp<std::int64_t>(ms, 1, 0x7fffffff));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::vector<std::uint8_t> Der(X509* certificate) {
  const int size = i2d_X509(certificate, nullptr);
  if (size <= 0) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  unsigned char* cursor = out.data();
  i2d_X509(certificate, &cursor);
  return out;
}

// Takes the place of OpenSSL's chain check: asks it for the trust store's verdict, then lets the
// client's check decide. A throwing check refuses.
int VerifyPeer(X509_STORE_CTX* store, void* arg) {
  const auto& check = *static_cast<const CertificateCheck*>(arg);
  PeerCertificates peer;
  peer.trusted = X509_verify_cert(store) == 1;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (leaf != nullptr) peer.chain.push_back(Der(leaf));
  if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(store)) {
    for (int i = 0; i < sk_X509_num(sent); ++i) {
      X509* certificate = sk_X509_value(sent, i);
      if (leaf == nullptr || X509_cmp(certificate, leaf) != 0)
        peer.chain.push_back(Der(certificate));
    }
  }
  bool accepted = false;
  try {
    accepted = check(peer);
  } catch (const std::exception&) {
    accepted = false;
  }
  X509_STORE_CTX_set_error(store, accepted ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
  return accepted ? 1 : 0;
}

CURLcode OnSslContext(CURL*, void* ssl_context, void* check) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_context), &VerifyPeer, check);
  return CURLE_OK;
}

// Runs after libcurl loaded the trust store, so the anchor joins it; the host-name check stays.
CURLcode OnSslContextAddAnchor(CURL*, void* ssl_context, void* pem) {
  const auto& text = *static_cast<const std::string*>(pem);
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (bio == nullptr) return CURLE_SSL_CERTPROBLEM;
  X509* anchor = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (anchor == nullptr) return CURLE_SSL_CERTPROBLEM;
  // Already present (a cached store) is no failure.
  X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context)), anchor);
  X509_free(anchor);
  ERR_clear_error();
  return CURLE_OK;
}

// libcurl sets idle time and interval itself; the probe count only through the socket.
int OnSocketOpened(void* probes, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    const int count = *static_cast<const int*>(probes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  }
  return CURL_SOCKOPT_OK;
}

}  // namespace

struct Transfer;

// A request's header lines as libcurl takes them, with the headers they were made from.
// Requests with the same headers share one, so a light's writes build none.
struct HeaderLines {
  HttpHeaders source;
  curl_slist* list = nullptr;

  HeaderLines() = default;
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;
  ~HeaderLines() { curl_slist_free_all(list); }
};

// The reading side of a streamed body; the worker fills it.
struct StreamState {
  std::mutex mu;
  std::string pending;
  bool has_line_end = false;
  std::size_t open_line = 0;  // bytes after the last line end
  bool paused = false;
  bool ended = false;
  std::exception_ptr failure;
  std::optional<core::Completion<>> waiter;
  std::size_t pause_bytes = 0;
  std::size_t max_line = 0;

  void Wake(std::unique_lock<std::mutex>& lock) {
    std::optional<core::Completion<>> w = std::exchange(waiter, std::nullopt);
    lock.unlock();
    if (w) w->TrySetResult();
  }
  void End(std::exception_ptr error) {
    std::unique_lock lock(mu);
    if (ended) return;
    ended = true;
    failure = std::move(error);
    Wake(lock);
  }
};

struct Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  HttpResponse response;
  std::size_t max_bytes = 0;
  bool too_large = false;
  std::shared_ptr<const HeaderLines> headers;  // kept while libcurl may read them
  CURL* easy = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  // Completed once `response` is whole (or with the failure); the waiter then moves it out.
  core::Completion<> done;
  // Streamed transfers only: the head's completion and the body's reader.
  std::shared_ptr<StreamState> stream;
  std::optional<core::Completion<HttpStreamResponse>> head;
  std::shared_ptr<IHttpBodyStream> body_reader;
  bool follow_redirects = false;

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->stream) {
      StreamState& s = *t->stream;
      std::unique_lock lock(s.mu);
      // Paused only while a whole line waits, so a long line is read until its bound.
      if (s.has_line_end && s.pending.size() >= s.pause_bytes) {
        s.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl hands the same bytes again after the resume
      }
      const std::string_view added(data, n);
      // Only the line still open is bounded; whole lines wait for the reader.
      const std::size_t last_end = added.find_last_of("\r\n");
      const std::size_t open_line =
          last_end == std::string_view::npos ? s.open_line + n : n - last_end - 1;
      if (open_line > s.max_line) {
        t->too_large = true;
        return 0;
      }
      s.open_line = open_line;
      s.has_line_end = s.has_line_end || last_end != std::string_view::npos;
      s.pending.append(added);
      s.Wake(lock);
      return n;
    }
    if (t->response.body.size() + n > t->max_bytes) {
      t->too_large = true;
      return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    t->response.body.append(data, n);
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      t->response.headers.clear();  // a new response (after 100 Continue or a redirect)
      t->response.headers.reserve(8);  // once: a device's few headers without regrowing
      // "HTTP/1.1 403 Forbidden": the reason is what follows the code.
      const std::size_t code = line.find(' ');
      const std::size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
      t->response.reason = reason == std::string_view::npos
                               ? std::string()
                               : std::string(Trim(line.substr(reason + 1)));
    } else if (t->head && (line == "\r\n" || line == "\n")) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      const bool redirected = t->follow_redirects && status >= 300 && status < 400 &&
                              t->response.Header("Location").has_value();
      if (status >= 200 && !redirected) {
        t->head->TrySetResult(HttpStreamResponse{.status = static_cast<int>(status),
                                                 .headers = t->response.headers,
                                                 .body = std::exchange(t->body_reader, nullptr)});
      }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    }
    return n;
  }
};

// A socket libcurl asked to watch. Once only reads were waited for, it stays registered while
// libcurl keeps the connection, also between transfers (`wanted` 0), and goes when libcurl closes
// the socket through the client's close hook, before the number can be reused. Its waits may
// still be queued after that, so they check `removed` before acting.
struct Watch {
  explicit Watch(const core::Executor& ex, curl_socket_t fd) : descriptor(ex, fd) {}
  boost::asio::posix::stream_descriptor descriptor;
  int wanted = 0;
  bool reading = false;
  bool writing = false;
  bool removed = false;
  // The reactor reports writability from the first write wait on, with or without a wait.
  bool waited_for_write = false;
};

// Everything below runs on `strand`: libcurl's multi handle is never touched from two threads.
struct CurlHttpClient::Impl : std::enable_shared_from_this<CurlHttpClient::Impl> {
  Options options;
  boost::asio::strand<core::Executor> strand;
  boost::asio::steady_timer timer;
  // When libcurl wants its timeout call, and what the timer's outstanding wait expires at. A
  // later wish leaves the wait alone (it wakes early and waits again), so libcurl moving its
  // deadline on every transfer costs no cancelled wait, each of which would wake a pool thread.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::optional<std::chrono::steady_clock::time_point> armed;
  std::uint64_t timer_waits = 0;  // tells a wait that was replaced from the current one
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;  // the TLS sessions of this client's connections
  std::atomic<std::uint64_t> next_id{0};
  std::map<std::uint64_t, std::shared_ptr<Transfer>> running;
  std::map<curl_socket_t, std::shared_ptr<Watch>> sockets;
  std::vector<CURL*> spare;
  std::shared_ptr<const HeaderLines> last_headers;  // the latest request's, for the next
  bool closed = false;
  // libcurl asked for an immediate timeout from inside a call that may not re-enter it.
  bool timeout_due = false;
  bool in_curl = false;

  Impl(Options o, const core::Executor& loop)
      : options(std::move(o)), strand(boost::asio::make_strand(loop)), timer(strand) {
    GlobalInitOnce();
    multi = curl_multi_init();
    if (multi == nullptr) throw HttpError("curl_multi_init failed", 0);
    if (options.reuse_tls_sessions) {
      share = curl_share_init();
      if (share == nullptr ||
          curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
        if (share != nullptr) curl_share_cleanup(share);
        curl_multi_cleanup(multi);
        throw HttpError("curl_share_init failed", 0);
      }
    }
    if (options.max_connections_per_host > 0) {
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, options.max_connections_per_host);
    }
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  }

  // A transfer that ends without its full response: the waiter of the head or of the whole
  // response, and a body reader, learn why.
  static void Fail(Transfer& t, std::exception_ptr error) {
    if (t.head) t.head->TrySetException(error);
    if (t.stream) t.stream->End(error);
    t.done.TrySetException(error);
  }

  // Runs after Close, or when the loop was torn down with work still queued.
  ~Impl() {
    closed = true;
    for (auto& [fd, w] : sockets) {
      w->removed = true;
      w->descriptor.release();
    }
    sockets.clear();
    for (auto& [id, t] : running) Release(*t);
    running.clear();
    for (CURL* e : spare) curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
    if (share != nullptr) curl_share_cleanup(share);
  }

  static int OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    static_cast<Impl*>(self)->Socket(fd, what);
    return 0;
  }

  // libcurl closes its sockets through here, on the strand or while the client is torn down.
  static int OnCloseSocket(void* self, curl_socket_t fd) {
    static_cast<Impl*>(self)->Forget(fd);
    return ::close(fd) == 0 ? 0 : 1;
  }

  void Forget(curl_socket_t fd) {
    auto it = sockets.find(fd);
    if (it == sockets.end()) return;
    it->second->removed = true;
    it->second->descriptor.cancel();
    it->second->descriptor.release();
    sockets.erase(it);
  }

  static int OnTimer(CURLM*, long timeout_ms, void* self) {
    static_cast<Impl*>(self)->Timer(timeout_ms);
    return 0;
  }

  void Socket(curl_socket_t fd, int what) {
    auto it = sockets.find(fd);
    if (what == CURL_POLL_REMOVE) {
      if (it == sockets.end()) return;
      // A registration that waited for writes (the connect) would wake the loop at every
      // acknowledgement between transfers: registered anew, reads only, by the next transfer.
      if (it->second->waited_for_write) {
        Forget(fd);
        return;
      }
      // Kept for the connection's next transfer; a wait still queued finds nothing wanted and
      // lapses without a call into libcurl.
      it->second->wanted = 0;
      return;
    }
    if (closed) return;
    if (it == sockets.end()) {
      it = sockets.emplace(fd, std::make_shared<Watch>(strand, fd)).first;
    }
    it->second->wanted = what;
    Arm(fd, it->second);
  }

  void Arm(curl_socket_t fd, const std::shared_ptr<Watch>& w) {
    if (w->removed) return;
    if ((w->wanted & CURL_POLL_IN) != 0 && !w->reading) {
      w->reading = true;
      w->descriptor.async_wait(
          boost::asio::posix::descriptor_base::wait_read,
          boost::asio::bind_executor(
              strand, [self = shared_from_this(), fd, w](const boost::system::error_code& ec) {
                w->reading = false;
                if (ec || w->removed || (w->wanted & CURL_POLL_IN) == 0) return;
                self->Act(fd, CURL_CSELECT_IN);
                self->Arm(fd, w);
              }));
    }
    if ((w->wanted & CURL_POLL_OUT) != 0 && !w->writing) {
      w->writing = true;
      w->waited_for_write = true;
      w->descriptor.async_wait(
          boost::asio::posix::descriptor_base::wait_write,
          boost::asio::bind_executor(
              strand, [self = shared_from_this(), fd, w](const boost::system::error_code& ec) {
                w->writing = false;
                if (ec || w->removed || (w->wanted & CURL_POLL_OUT) == 0) return;
                self->Act(fd, CURL_CSELECT_OUT);
                self->Arm(fd, w);
              }));
    }
  }

  void Timer(long timeout_ms) {
    deadline.reset();
    if (timeout_ms < 0) return;
    if (timeout_ms == 0 && in_curl) {
      // Run as soon as the current call returns, on this same turn of the loop.
      timeout_due = true;
      return;
    }
    const auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    deadline = when;
    if (armed && *armed <= when) return;
    ArmTimer(when);
  }

  void ArmTimer(std::chrono::steady_clock::time_point when) {
    armed = when;
    const std::uint64_t wait = ++timer_waits;
    timer.expires_at(when);  // a wait still outstanding ends as cancelled
    timer.async_wait([weak = weak_from_this(), wait](const boost::system::error_code& ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->TimerExpired(wait);
    });
  }

  void TimerExpired(std::uint64_t wait) {
    if (wait != timer_waits || closed) return;  // expired just before it was replaced
    armed.reset();
    if (!deadline) return;
    if (*deadline > std::chrono::steady_clock::now()) {
      ArmTimer(*deadline);
      return;
    }
    deadline.reset();
    Act(CURL_SOCKET_TIMEOUT, 0);
  }

  // One call into libcurl for a ready socket or the timeout, then the transfers it finished.
  void Act(curl_socket_t fd, int events) {
    if (closed) return;
    int still_running = 0;
    in_curl = true;
    curl_multi_socket_action(multi, fd, events, &still_running);
    in_curl = false;
    Collect();
    RunDueTimeout();
  }

  void RunDueTimeout() {
    while (timeout_due && !closed) {
      timeout_due = false;
      int still_running = 0;
      in_curl = true;
      curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &still_running);
      in_curl = false;
      Collect();
    }
  }

  void Collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
    }
  }

  // A handle with this client's own options; a spare keeps them, so only what a request sets
  // is set again. Null, with the reason in `error`, when the options cannot be met.
  CURL* TakeEasy(std::exception_ptr& error) {
    if (!spare.empty()) {
      CURL* e = spare.back();
      spare.pop_back();
      return e;
    }
    CURL* e = curl_easy_init();
    if (e == nullptr) {
      error = std::make_exception_ptr(HttpError("curl_easy_init failed", 0));
      return nullptr;
    }
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    if (options.keepalive_idle.count() > 0) {
      curl_easy_setopt(
          e, CURLOPT_TCP_KEEPIDLE,
          static_cast<long>(
              std::chrono::ceil<std::chrono::seconds>(options.keepalive_idle).count()));
    }
    if (options.keepalive_interval.count() > 0) {
      curl_easy_setopt(
          e, CURLOPT_TCP_KEEPINTVL,
          static_cast<long>(
              std::chrono::ceil<std::chrono::seconds>(options.keepalive_interval).count()));
    }
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Impl::OnCloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
    if (options.keepalive_probes > 0) {
      curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
      curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &options.keepalive_probes);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    // Only this client's strand uses the share, so it needs no lock functions.
    if (share != nullptr) {
      curl_easy_setopt(e, CURLOPT_SHARE, share);
    } else {
      curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    if (options.certificate_check) {
      // The check decides on the server's identity too: a bridge's certificate names the
      // bridge, not the address it was reached at. A TLS library without the hook never runs
      // unchecked.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
      if (!options.load_trust_store) {
        curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
      }
      if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext) != CURLE_OK ||
          curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &options.certificate_check) != CURLE_OK) {
        curl_easy_cleanup(e);
        error = std::make_exception_ptr(
            HttpError("this TLS library cannot run a certificate check", 0));
        return nullptr;
      }
    } else if (!options.extra_trust_anchor_pem.empty()) {
      if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &OnSslContextAddAnchor) != CURLE_OK ||
          curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &options.extra_trust_anchor_pem) != CURLE_OK) {
        curl_easy_cleanup(e);
        error = std::make_exception_ptr(
            HttpError("this TLS library cannot take another trust anchor", 0));
        return nullptr;
      }
    }
    if (options.follow_redirects) {
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    return e;
  }

  void Release(Transfer& t) {
    if (t.easy != nullptr) {
      in_curl = true;
      curl_multi_remove_handle(multi, t.easy);
      in_curl = false;
      if (spare.size() < 16) {
        spare.push_back(t.easy);
      } else {
        curl_easy_cleanup(t.easy);
      }
      t.easy = nullptr;
    }
    t.headers.reset();
  }

  // The lines for `headers`: the latest request's again when they are the same.
  std::shared_ptr<const HeaderLines> LinesFor(const HttpHeaders& headers) {
    if (last_headers && last_headers->source == headers) return last_headers;
    auto lines = std::make_shared<HeaderLines>();
    lines->source = headers;
    bool has_content_type = false;
    for (const auto& [name, value] : headers) {
      const std::string line = name + ": " + value;
      lines->list = curl_slist_append(lines->list, line.c_str());
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      has_content_type = has_content_type || lower == "content-type";
    }
    // A body without a declared type goes out untyped, not as a form; never wait for
    // 100 Continue.
    if (!has_content_type) lines->list = curl_slist_append(lines->list, "Content-Type:");
    lines->list = curl_slist_append(lines->list, "Expect:");
    last_headers = lines;
    return lines;
  }

  void Start(const std::shared_ptr<Transfer>& t) {
    LUMORA_TRACE_STAGE(kHttpStart);
    if (closed) {
      Fail(*t, std::make_exception_ptr(core::OperationCanceled()));
      return;
    }
    std::exception_ptr refused;
    CURL* e = TakeEasy(refused);
    if (e == nullptr) {
      Fail(*t, refused);
      return;
    }
    t->easy = e;
    const HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    if (t->stream) {
      // An open stream has no overall limit; the caller bounds the wait for the head.
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 0L);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMillis(r.timeout.value_or(options.timeout)));
    } else {
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMillis(r.timeout.value_or(options.timeout)));
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 0L);
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // A spare still carries the last request's method and body: back to a plain GET first.
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" || !r.body.empty()) {
      if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    t->headers = LinesFor(r.headers);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers->list);
    in_curl = true;
    const CURLMcode added = curl_multi_add_handle(multi, e);
    in_curl = false;
    if (added != CURLM_OK) {
      Release(*t);
      Fail(*t, std::make_exception_ptr(HttpError("curl_multi_add_handle failed", 0)));
      return;
    }
    running.emplace(t->id, t);
    // Adding asks for an immediate timeout: the request goes out from here, without a turn of
    // the loop in between.
    RunDueTimeout();
    LUMORA_TRACE_STAGE(kHttpWritten);
  }

  void Cancel(std::uint64_t id) {
    auto it = running.find(id);
    if (it == running.end()) return;
    std::shared_ptr<Transfer> t = std::move(it->second);
    running.erase(it);
    Release(*t);
    Fail(*t, std::make_exception_ptr(core::OperationCanceled()));
  }

  // A reader took lines from a paused stream: libcurl may hand over the rest.
  void Resume(std::uint64_t id) {
    auto it = running.find(id);
    if (it == running.end() || it->second->easy == nullptr || closed) return;
    in_curl = true;
    curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
    in_curl = false;
    Collect();
    RunDueTimeout();
  }

  void Finish(CURL* e, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(e, CURLINFO_PRIVATE, &raw);
    if (raw == nullptr) return;
    auto it = running.find(raw->id);
    if (it == running.end()) return;
    std::shared_ptr<Transfer> t = std::move(it->second);
    running.erase(it);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    // Read before the handle goes back to the spares.
    if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
        effective != nullptr) {
      t->response.url = effective;
    }
    Release(*t);
    if (code == CURLE_OK) {
      t->response.status = static_cast<int>(status);
      if (t->head) {
        t->head->TrySetResult(HttpStreamResponse{.status = static_cast<int>(status),
                                                 .headers = t->response.headers,
                                                 .body = std::exchange(t->body_reader, nullptr)});
        t->stream->End(nullptr);
      }
      t->done.TrySetResult();
      return;
    }
    const std::string detail = t->error[0] != '\0' ? t->error : curl_easy_strerror(code);
    const std::string message =
        t->too_large
            ? fmt::format("{} {}: response body too large", t->request.method, t->request.url)
            : fmt::format("{} {}: {}", t->request.method, t->request.url, detail);
    if (t->too_large && t->stream) {
      Fail(*t, std::make_exception_ptr(HttpError(fmt::format("{} {}: a streamed line is too long",
                                                             t->request.method, t->request.url),
                                                 code)));
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      Fail(*t, std::make_exception_ptr(HttpTimeoutError(message, code)));
    } else {
      Fail(*t, std::make_exception_ptr(HttpError(message, code)));
    }
  }

  // Fails what is running and lets go of every socket; later requests fail at once.
  void Close() {
    if (closed) return;
    std::map<std::uint64_t, std::shared_ptr<Transfer>> ending;
    ending.swap(running);
    for (auto& [id, t] : ending) Release(*t);
    closed = true;
    deadline.reset();
    timer.cancel();
    for (auto& [fd, w] : sockets) {
      w->removed = true;
      w->descriptor.cancel();
      w->descriptor.release();
    }
    sockets.clear();
    for (auto& [id, t] : ending) Fail(*t, std::make_exception_ptr(core::OperationCanceled()));
  }
};

// The loop of a client made without the engine's: one thread of its own.
struct CurlHttpClient::OwnLoop {
  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work =
      boost::asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
};

CurlHttpClient::CurlHttpClient(Options options) : own_loop_(std::make_unique<OwnLoop>()) {
  impl_ = std::make_shared<Impl>(std::move(options), own_loop_->io.get_executor());
}

CurlHttpClient::CurlHttpClient(Options options, const core::Executor& loop)
    : impl_(std::make_shared<Impl>(std::move(options), loop)) {}

CurlHttpClient::~CurlHttpClient() {
  boost::asio::dispatch(impl_->strand, [impl = impl_] { impl->Close(); });
  impl_.reset();
  if (own_loop_) {
    own_loop_->work.reset();
    own_loop_->thread.join();
  }
}

core::Task<HttpResponse> CurlHttpClient::SendAsync(HttpRequest request,
                                                   core::CancellationToken token) {
  LUMORA_TRACE_STAGE(kHttpSubmit);
  token.ThrowIfCancellationRequested();
  auto transfer = std::make_shared<Transfer>();
  transfer->id = ++impl_->next_id;
  transfer->request = std::move(request);
  transfer->max_bytes = impl_->options.max_response_bytes;
  const core::Completion<> done = transfer->done;
  const std::uint64_t id = transfer->id;
  std::weak_ptr<Impl> weak = impl_;
  // Dispatched: from an idle strand the request starts on this thread.
  boost::asio::dispatch(impl_->strand, [impl = impl_, transfer] { impl->Start(transfer); });
  core::CancellationRegistration registration = token.Register([weak, id] {
    if (auto impl = weak.lock()) {
      boost::asio::dispatch(impl->strand, [impl, id] { impl->Cancel(id); });
    }
  });
  co_await done.Wait();
  // The strand is done with the transfer once it completed.
  co_return std::move(transfer->response);
}

namespace {

// The reader of one streamed body; dropping it ends the transfer.
class CurlBodyStream final : public IHttpBodyStream {
 public:
  CurlBodyStream(std::shared_ptr<StreamState> state, std::weak_ptr<CurlHttpClient::Impl> impl,
                 std::uint64_t id)
      : state_(std::move(state)), impl_(std::move(impl)), id_(id) {}
  ~CurlBodyStream() override;

  core::Task<std::optional<std::string>> ReadLineAsync(core::CancellationToken token) override;

 private:
  std::shared_ptr<StreamState> state_;
  std::weak_ptr<CurlHttpClient::Impl> impl_;
  std::uint64_t id_;
};

}  // namespace

CurlBodyStream::~CurlBodyStream() {
  if (auto impl = impl_.lock()) {
    boost::asio::dispatch(impl->strand, [impl, id = id_] { impl->Cancel(id); });
  }
}

core::Task<std::optional<std::string>> CurlBodyStream::ReadLineAsync(
    core::CancellationToken token) {
  for (;;) {
    token.ThrowIfCancellationRequested();
    core::Completion<> wait;
    std::optional<std::string> line;
    bool resume = false;
    {
      std::lock_guard lock(state_->mu);
      StreamState& s = *state_;
      if (s.ended && s.failure && s.pending.empty()) std::rethrow_exception(s.failure);
      line = detail::TakeLine(s.pending, s.ended && !s.failure);
      if (line) {
        s.has_line_end = s.pending.find_first_of("\r\n") != std::string::npos;
        resume = std::exchange(s.paused, false);
      } else if (s.pending.size() > s.max_line) {
        throw HttpError("a streamed line is too long", 0);
      } else if (s.ended) {
        if (s.failure) std::rethrow_exception(s.failure);
        co_return std::nullopt;
      } else {
        s.waiter = wait;
      }
    }
    if (line) {
      // Outside the stream's lock: the resumed transfer may hand over bytes on this thread.
      if (resume) {
        if (auto impl = impl_.lock()) {
          boost::asio::dispatch(impl->strand, [impl, id = id_] { impl->Resume(id); });
        }
      }
      co_return line;
    }
    co_await wait.Wait(token);
  }
}

core::Task<HttpStreamResponse> CurlHttpClient::OpenStreamAsync(HttpRequest request,
                                                               core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  auto transfer = std::make_shared<Transfer>();
  transfer->id = ++impl_->next_id;
  transfer->request = std::move(request);
  transfer->max_bytes = impl_->options.max_response_bytes;
  transfer->follow_redirects = impl_->options.follow_redirects;
  transfer->stream = std::make_shared<StreamState>();
  transfer->stream->pause_bytes = impl_->options.stream_buffer_bytes;
  transfer->stream->max_line = impl_->options.max_stream_line_bytes;
  transfer->head.emplace();
  core::Completion<HttpStreamResponse> head = *transfer->head;
  const std::uint64_t id = transfer->id;
  std::weak_ptr<Impl> weak = impl_;
  transfer->body_reader = std::make_shared<CurlBodyStream>(transfer->stream, weak, id);
  boost::asio::dispatch(impl_->strand,
                        [impl = impl_, transfer = std::move(transfer)] { impl->Start(transfer); });
  core::CancellationRegistration registration = token.Register([weak, id] {
    if (auto impl = weak.lock()) {
      boost::asio::dispatch(impl->strand, [impl, id] { impl->Cancel(id); });
    }
  });
  co_return co_await head.Wait();
}

}  // namespace lumora::http
