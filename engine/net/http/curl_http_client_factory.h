// The engine's HTTP client factory: each client is a CurlHttpClient of its own, driven from the
// loop the factory was given.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/task.h"
#include "engine/net/http/http_client_factory.h"

namespace lumora::http {

// Tests only: names a PEM file whose certificate every client of the engine's factory trusts
// beside the system's trust store (read once, when the engine starts).
inline constexpr char kTestCaFileVariable[] = "LUMORA_TEST_CA_FILE";

class CurlHttpClientFactory final : public IHttpClientFactory {
 public:
  // Each client on a loop thread of its own.
  CurlHttpClientFactory() = default;
  // Every client on `loop` (the engine's I/O pool), which must outlive them.
  explicit CurlHttpClientFactory(core::Executor loop) : loop_(std::move(loop)) {}
  // Tests only: every client without a certificate check also trusts this anchor (PEM); empty
  // adds nothing.
  CurlHttpClientFactory(core::Executor loop, std::string test_trust_anchor_pem)
      : loop_(std::move(loop)), test_trust_anchor_pem_(std::move(test_trust_anchor_pem)) {}

  std::shared_ptr<IHttpClient> Make(HttpClientOptions options) override;

 private:
  std::optional<core::Executor> loop_;
  const std::string test_trust_anchor_pem_;
};

}  // namespace lumora::http
