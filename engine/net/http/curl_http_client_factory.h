// The engine's HTTP client factory: each client is a CurlHttpClient of its own.
#pragma once

#include <memory>

#include "engine/net/http/http_client_factory.h"

namespace lumora::http {

class CurlHttpClientFactory final : public IHttpClientFactory {
 public:
  std::shared_ptr<IHttpClient> Make(HttpClientOptions options) override;
};

}  // namespace lumora::http
