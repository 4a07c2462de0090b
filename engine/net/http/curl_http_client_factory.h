// The engine's HTTP client factory: each client is a CurlHttpClient of its own, driven from the
// loop the factory was given.
#pragma once

#include <memory>
#include <optional>

#include "engine/base/runtime/task.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::http {

class CurlHttpClientFactory final : public IHttpClientFactory {
 public:
  // Each client on a loop thread of its own.
  CurlHttpClientFactory() = default;
  // Every client on `loop` (the engine's I/O pool), which must outlive them.
  explicit CurlHttpClientFactory(core::Executor loop) : loop_(std::move(loop)) {}

  std::shared_ptr<IHttpClient> Make(HttpClientOptions options) override;

 private:
  std::optional<core::Executor> loop_;
};

}  // namespace lumora::http
