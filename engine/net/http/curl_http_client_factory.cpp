#include "engine/net/http/curl_http_client_factory.h"

#include <utility>

#include "engine/net/http/curl_http_client.h"

namespace lumora::http {

std::shared_ptr<IHttpClient> CurlHttpClientFactory::Make(HttpClientOptions options) {
  if (loop_) return std::make_shared<CurlHttpClient>(std::move(options), *loop_);
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace lumora::http
