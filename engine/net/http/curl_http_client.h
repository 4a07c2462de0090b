// The engine's HTTP client: one libcurl multi handle per client, driven from an Asio loop that
// watches the sockets libcurl asks for, so its requests share a connection cache (keep-alive) and
// no thread blocks or waits in between. Each request completes through a Completion, resuming the
// awaiting coroutine on its executor.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "engine/net/http/http_client_factory.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::http {

class CurlHttpClient final : public IHttpClient {
 public:
  using Options = HttpClientOptions;

  // On a loop thread of the client's own.
  CurlHttpClient() : CurlHttpClient(Options{}) {}
  explicit CurlHttpClient(Options options);
  // On `loop` (the engine's I/O pool), through a strand of its own. The loop must outlive the
  // client and its last request.
  CurlHttpClient(Options options, const core::Executor& loop);
  // Requests still running fail with OperationCanceled.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Only http and https URLs are fetched, also after a redirect.
  core::Task<HttpResponse> SendAsync(HttpRequest request,
                                     core::CancellationToken token = {}) override;
  // Completes at the response head; the body arrives as it comes, paused while the reader lags.
  // The request's time-out covers the head only.
  core::Task<HttpStreamResponse> OpenStreamAsync(HttpRequest request,
                                                 core::CancellationToken token = {}) override;

  // Shared with the readers of streamed bodies.
  struct Impl;

 private:
  struct OwnLoop;
  std::unique_ptr<OwnLoop> own_loop_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumora::http
