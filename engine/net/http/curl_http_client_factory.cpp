#include "engine/net/http/curl_http_client_factory.h"

#include <utility>

#include "engine/net/http/curl_http_client.h"

namespace lumora::http {

std::shared_ptr<IHttpClient> CurlHttpClientFactory::Make(HttpClientOptions options) {
  // A pinned or self-checked client decides on its own; only the trust store's clients widen.
  if (!options.certificate_check && options.extra_trust_anchor_pem.empty()) {
    options.extra_trust_anchor_pem = test_trust_anchor_pem_;
  }
  if (loop_) return std::make_shared<CurlHttpClient>(std::move(options), *loop_);
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace lumora::http
