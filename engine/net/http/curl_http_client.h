// The engine's HTTP client: one libcurl multi handle driven by a worker thread of its own, so
// requests of every driver share its connection cache (keep-alive) and no engine thread blocks.
// Each request completes through a Completion, resuming the awaiting coroutine on its executor.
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

  CurlHttpClient() : CurlHttpClient(Options{}) {}
  explicit CurlHttpClient(Options options);
  // Stops the worker; requests still running fail with OperationCanceled.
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
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumora::http
