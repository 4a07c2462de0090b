// What drivers see of HTTP: one asynchronous exchange. The engine's client is CurlHttpClient;
// tests hand drivers a fake or a client pointed at a fake server.
#pragma once

#include <memory>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/net/http/http_types.h"

namespace lumora::http {

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  // Completes with the response whatever its status; fails with HttpError (HttpTimeoutError past
  // the time-out) when no complete response came, and with OperationCanceled when the token fires.
  // Resumes on the awaiting coroutine's executor.
  virtual core::Task<HttpResponse> SendAsync(HttpRequest request,
                                             core::CancellationToken token = {}) = 0;

  // Completes as soon as the response head arrived; the body is then read line by line. This
  // form reads the whole body first; a client that can stream overrides it.
  virtual core::Task<HttpStreamResponse> OpenStreamAsync(HttpRequest request,
                                                         core::CancellationToken token = {});
};

}  // namespace lumora::http
