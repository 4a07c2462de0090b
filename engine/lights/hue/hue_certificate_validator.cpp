/*
 * Parses DER and PEM certificates with OpenSSL and turns them into a verdict on a bridge's
 * identity. Check does the deciding: it compares the bridge id, then tries the chain to the given
 * roots, and only then considers a pin. For wraps Check into a callback for the HTTP client and
 * supplies the embedded roots, which LoadRoots reads once and shares for the life of the process.
 * Certificates travel as DER bytes between the methods and are parsed again where needed, so no
 * OpenSSL object leaves this code except inside HueRootCollection.
 */
#include "engine/lights/hue/hue_certificate_validator.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <stdexcept>

#include "engine/base/text/ascii_case.h"
#include "engine/base/text/hex_digits.h"
#include "engine/lights/hue/hue_bridge_id.h"

namespace lumora::hue {

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Gives null for anything that doesn't parse. OpenSSL moves the cursor past what it read, so a
// 600-byte certificate in a 601-byte buffer leaves the cursor one short of the end and is refused.
X509Ptr FromDer(const Der& der) {
  const unsigned char* cursor = der.data();
  X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  // Trailing bytes mean it was not one whole certificate.
  if (parsed != nullptr && cursor != der.data() + der.size()) {
    X509_free(parsed);
    parsed = nullptr;
  }
  return {parsed, X509_free};
}

// The first call only measures and the second writes. The second also advances the pointer it
// gets, hence the separate cursor. An encoding failure gives an empty result.
Der ToDer(X509* certificate) {
  const int size = i2d_X509(certificate, nullptr);
  if (size <= 0) return {};
  Der out(static_cast<std::size_t>(size));
  unsigned char* cursor = out.data();
  i2d_X509(certificate, &cursor);
  return out;
}

std::optional<std::string> CommonName(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  // Starting at -1 searches from the first entry, so the first common name counts when there are
  // several.
  const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0) return std::nullopt;
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  // OpenSSL allocates the converted text, which must be released with OPENSSL_free. The string is
  // built from the returned length, not up to a terminator.
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length < 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return out;
}

// Compares the encoded subject and issuer names only and verifies no signature; in Check, the
// pinned thumbprint is what ties the answer to one exact certificate.
bool SelfIssued(X509* certificate) {
  unsigned char* subject = nullptr;
  unsigned char* issuer = nullptr;
  const int s = i2d_X509_NAME(X509_get_subject_name(certificate), &subject);
  const int i = i2d_X509_NAME(X509_get_issuer_name(certificate), &issuer);
  // The lengths must be equal before the bytes are compared, or std::equal could read past the end
  // of the issuer buffer.
  const bool same = s > 0 && s == i && std::equal(subject, subject + s, issuer);
  OPENSSL_free(subject);
  OPENSSL_free(issuer);
  return same;
}

}  // namespace

// Owns one reference to each root, released in the destructor.
struct HueRootCollection::Impl {
  std::vector<X509*> roots;
  ~Impl() {
    for (X509* r : roots) X509_free(r);
  }
};

HueRootCollection::HueRootCollection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
HueRootCollection::~HueRootCollection() = default;

std::shared_ptr<const HueRootCollection> HueRootCollection::FromPem(
    const std::vector<std::string>& pems) {
  auto impl = std::make_unique<Impl>();
  for (const std::string& pem : pems) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    // Throwing here leaks nothing: impl already owns the roots read before this one. One bad text
    // fails the whole collection.
    if (certificate == nullptr) throw std::runtime_error("not a PEM certificate");
    impl->roots.push_back(certificate);
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<const HueRootCollection>(new HueRootCollection(std::move(impl)));
}

std::size_t HueRootCollection::Size() const { return impl_->roots.size(); }

std::optional<Der> HueCertificateValidator::ParsePem(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!certificate) return std::nullopt;
  return ToDer(certificate.get());
}

// Hashes the bytes as given without parsing them; each of the 32 digest bytes becomes two
// characters.
std::string HueCertificateValidator::Thumbprint(const Der& certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(certificate.data(), certificate.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < length; ++i) text::AppendUpperHex(out, digest[i]);
  return out;
}

std::optional<std::string> HueCertificateValidator::BridgeIdOf(const Der& certificate) {
  const X509Ptr parsed = FromDer(certificate);
  if (!parsed) return std::nullopt;
  return HueBridgeId::Normalise(CommonName(parsed.get()));
}

bool HueCertificateValidator::ChainsToRoot(const Der& certificate, const std::vector<Der>* chain,
                                           const HueRootCollection& roots) {
  const X509Ptr leaf = FromDer(certificate);
  if (!leaf) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  // The store takes its own reference to each root, so freeing the store leaves the shared
  // collection intact.
  for (X509* root : roots.Get().roots) X509_STORE_add_cert(store.get(), root);
  // Pushing onto the stack doesn't transfer ownership: extras keeps the certificates alive and the
  // stack's deleter frees only the stack. Declared first, extras is destroyed after the stack and
  // the context that point into it.
  std::vector<X509Ptr> extras;
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
      sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_free(s); });
  if (chain != nullptr) {
    for (const Der& der : *chain) {
      X509Ptr extra = FromDer(der);
      // An unparsable extra is skipped; verification then has to succeed without it.
      if (!extra) continue;
      sk_X509_push(untrusted.get(), extra.get());
      extras.push_back(std::move(extra));
    }
  }
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          X509_STORE_CTX_free);
  if (!context ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
    return false;
  }
  // Only the given roots are trusted, and no revocation list is asked for.
  return X509_verify_cert(context.get()) == 1;
}

HueCertificateVerdict HueCertificateValidator::Check(
    const Der& certificate, const std::vector<Der>* chain,
    const std::optional<std::string>& expected_bridge_id,
    const std::optional<std::string>& pinned_thumbprint, const HueRootCollection& roots) {
  const X509Ptr parsed = FromDer(certificate);
  if (!parsed) return HueCertificateVerdict::Rejected;
  const std::optional<std::string> id = HueBridgeId::Normalise(CommonName(parsed.get()));
  const std::optional<std::string> expected = HueBridgeId::Normalise(expected_bridge_id);
  // Comes before the chain test, so a genuine certificate of another bridge is refused even under
  // a given root. A certificate without a bridge id differs from any expected id and is refused
  // too.
  if (expected && id != expected) return HueCertificateVerdict::Rejected;
  if (ChainsToRoot(certificate, chain, roots)) return HueCertificateVerdict::Trusted;
  // Reached only when the chain failed. A certificate naming no bridge falls through to Rejected,
  // even if its thumbprint matches the pin.
  if (id) {
    if (!SelfIssued(parsed.get())) return HueCertificateVerdict::Rejected;
    // A missing pin gets its own verdict, so a caller can tell it from a pin that doesn't match,
    // which ends in Rejected.
    if (!pinned_thumbprint) return HueCertificateVerdict::Unpinned;
    if (text::EqualsIgnoreAsciiCase(Thumbprint(certificate), *pinned_thumbprint)) {
      return HueCertificateVerdict::Pinned;
    }
  }
  return HueCertificateVerdict::Rejected;
}

const HueRootCollection& HueCertificateValidator::LoadRoots() {
  // Initialised on first use, once even with several threads. If the lambda throws, the static
  // stays uninitialised and the next call tries again.
  static const std::shared_ptr<const HueRootCollection> roots = [] {
    std::vector<std::string> pems;
    for (const char* name : {"root-bridge", "hue-root-ca-01"}) {
      const std::string_view pem = EmbeddedPem(name);
      if (pem.empty()) {
        throw std::runtime_error(std::string("Hue root certificate ") + name + " is not embedded");
      }
      pems.emplace_back(pem);
    }
    return HueRootCollection::FromPem(pems);
  }();
  return *roots;
}

http::CertificateCheck HueCertificateValidator::For(std::optional<std::string> expected_bridge_id,
                                                    std::optional<std::string> pinned_thumbprint) {
  return [expected = std::move(expected_bridge_id),
          pin = std::move(pinned_thumbprint)](const http::PeerCertificates& peer) {
    // The emptiness test must come first, since front() on an empty chain is undefined. The first
    // certificate is the bridge's own; the rest, possibly none, are passed on as untrusted extras.
    if (peer.chain.empty() || !FromDer(peer.chain.front())) return false;
    const std::vector<Der> presented(peer.chain.begin() + 1, peer.chain.end());
    // The roots are loaded when the callback runs, not when For is called, so a missing embedded
    // root throws from here.
    const HueCertificateVerdict verdict =
        Check(peer.chain.front(), &presented, expected, pin, LoadRoots());
    return verdict == HueCertificateVerdict::Trusted || verdict == HueCertificateVerdict::Pinned;
  };
}

}  // namespace lumora::hue
