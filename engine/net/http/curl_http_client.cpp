#include "engine/net/http/curl_http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/runtime/completion.h"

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

}  // namespace

struct Transfer {
  std::uint64_t id = 0;
  HttpRequest request;
  HttpResponse response;
  std::size_t max_bytes = 0;
  bool too_large = false;
  curl_slist* headers = nullptr;
  CURL* easy = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  core::Completion<HttpResponse> done;

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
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
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                       std::string(Trim(line.substr(colon + 1))));
    }
    return n;
  }
};

struct CurlHttpClient::Impl {
  Options options;
  CURLM* multi = nullptr;
  std::mutex mu;
  std::deque<std::shared_ptr<Transfer>> incoming;
  std::vector<std::uint64_t> cancels;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> next_id{0};
  std::thread worker;
  // Worker-thread only.
  std::map<std::uint64_t, std::shared_ptr<Transfer>> running;
  std::vector<CURL*> spare;

  explicit Impl(Options o) : options(o) {
    GlobalInitOnce();
    multi = curl_multi_init();
    if (multi == nullptr) throw HttpError("curl_multi_init failed", 0);
    if (options.max_connections_per_host > 0) {
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, options.max_connections_per_host);
    }
  }

  ~Impl() {
    for (CURL* e : spare) curl_easy_cleanup(e);
    curl_multi_cleanup(multi);
  }

  void Submit(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mu);
      incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(multi);
  }

  void Cancel(std::uint64_t id) {
    {
      std::lock_guard lock(mu);
      cancels.push_back(id);
    }
    curl_multi_wakeup(multi);
  }

  CURL* TakeEasy() {
    if (!spare.empty()) {
      CURL* e = spare.back();
      spare.pop_back();
      curl_easy_reset(e);
      return e;
    }
    return curl_easy_init();
  }

  void Release(Transfer& t) {
    if (t.easy != nullptr) {
      curl_multi_remove_handle(multi, t.easy);
      if (spare.size() < 16) {
        spare.push_back(t.easy);
      } else {
        curl_easy_cleanup(t.easy);
      }
      t.easy = nullptr;
    }
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }

  void Start(const std::shared_ptr<Transfer>& t) {
    CURL* e = TakeEasy();
    if (e == nullptr) {
      t->done.TrySetException(std::make_exception_ptr(HttpError("curl_easy_init failed", 0)));
      return;
    }
    t->easy = e;
    const HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMillis(r.timeout.value_or(options.timeout)));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    if (options.follow_redirects) {
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" || !r.body.empty()) {
      if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    bool has_content_type = false;
    for (const auto& [name, value] : r.headers) {
      const std::string line = name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      has_content_type = has_content_type || lower == "content-type";
    }
    // A body without a declared type goes out untyped, not as a form; never wait for
    // 100 Continue.
    if (!has_content_type) t->headers = curl_slist_append(t->headers, "Content-Type:");
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      Release(*t);
      t->done.TrySetException(
          std::make_exception_ptr(HttpError("curl_multi_add_handle failed", 0)));
      return;
    }
    running.emplace(t->id, t);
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
    Release(*t);
    if (code == CURLE_OK) {
      t->response.status = static_cast<int>(status);
      t->done.TrySetResult(std::move(t->response));
      return;
    }
    const std::string detail = t->error[0] != '\0' ? t->error : curl_easy_strerror(code);
    const std::string message =
        t->too_large
            ? fmt::format("{} {}: response body too large", t->request.method, t->request.url)
            : fmt::format("{} {}: {}", t->request.method, t->request.url, detail);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      t->done.TrySetException(std::make_exception_ptr(HttpTimeoutError(message, code)));
    } else {
      t->done.TrySetException(std::make_exception_ptr(HttpError(message, code)));
    }
  }

  void Run() {
    while (!stop.load()) {
      std::deque<std::shared_ptr<Transfer>> starts;
      std::vector<std::uint64_t> stops;
      {
        std::lock_guard lock(mu);
        starts.swap(incoming);
        stops.swap(cancels);
      }
      for (auto& t : starts) Start(t);
      for (std::uint64_t id : stops) {
        auto it = running.find(id);
        if (it == running.end()) continue;
        std::shared_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        Release(*t);
        t->done.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
      }
      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, t] : running) {
      Release(*t);
      t->done.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
    }
    running.clear();
    std::lock_guard lock(mu);
    for (auto& t : incoming) {
      t->done.TrySetException(std::make_exception_ptr(core::OperationCanceled()));
    }
    incoming.clear();
  }
};

CurlHttpClient::CurlHttpClient(Options options) : impl_(std::make_shared<Impl>(options)) {
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

CurlHttpClient::~CurlHttpClient() {
  impl_->stop.store(true);
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
}

core::Task<HttpResponse> CurlHttpClient::SendAsync(HttpRequest request,
                                                   core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  auto transfer = std::make_shared<Transfer>();
  transfer->id = ++impl_->next_id;
  transfer->request = std::move(request);
  transfer->max_bytes = impl_->options.max_response_bytes;
  core::Completion<HttpResponse> done = transfer->done;
  const std::uint64_t id = transfer->id;
  std::weak_ptr<Impl> weak = impl_;
  impl_->Submit(std::move(transfer));
  core::CancellationRegistration registration = token.Register([weak, id] {
    if (auto impl = weak.lock()) impl->Cancel(id);
  });
  co_return co_await done.Wait();
}

}  // namespace lumora::http
