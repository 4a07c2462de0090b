// Decides on a Hue bridge's TLS certificate: good when it chains to one of the bridge maker's two
// roots, or when it is a self-issued certificate naming a bridge whose thumbprint was pinned at
// pairing; and, when the bridge id is known, only when the certificate names that very bridge.
// The trust store and the host name play no part.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http/http_client_factory.h"

namespace lumora::hue {

enum class HueCertificateVerdict : int { Trusted = 0, Pinned = 1, Unpinned = 2, Rejected = 3 };

using Der = std::vector<std::uint8_t>;

// A read-only set of root certificates.
class HueRootCollection {
 public:
  // Throws std::runtime_error for text that holds no PEM certificate.
  static std::shared_ptr<const HueRootCollection> FromPem(const std::vector<std::string>& pems);
  ~HueRootCollection();
  HueRootCollection(const HueRootCollection&) = delete;
  HueRootCollection& operator=(const HueRootCollection&) = delete;
  std::size_t Size() const;

  struct Impl;
  const Impl& Get() const { return *impl_; }

 private:
  explicit HueRootCollection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct HueCertificateValidator {
  static HueCertificateVerdict Check(const Der& certificate, const std::vector<Der>* chain,
                                     const std::optional<std::string>& expected_bridge_id,
                                     const std::optional<std::string>& pinned_thumbprint,
                                     const HueRootCollection& roots);
  // The client's certificate check: accepts Trusted and Pinned against the embedded roots.
  static http::CertificateCheck For(std::optional<std::string> expected_bridge_id,
                                    std::optional<std::string> pinned_thumbprint);
  // SHA-256 of the DER, 64 upper-case hexadecimal characters.
  static std::string Thumbprint(const Der& certificate);
  // The bridge id the certificate's common name gives, if any.
  static std::optional<std::string> BridgeIdOf(const Der& certificate);
  static bool ChainsToRoot(const Der& certificate, const std::vector<Der>* chain,
                           const HueRootCollection& roots);
  // The DER of the first certificate of a PEM text, if it holds one.
  static std::optional<Der> ParsePem(std::string_view pem);
  // The embedded roots, loaded once; throws when one is missing (and on every later use).
  static const HueRootCollection& LoadRoots();
  // The PEM text compiled in under that short name; empty when there is none.
  static std::string_view EmbeddedPem(std::string_view short_name);
};

}  // namespace lumora::hue
