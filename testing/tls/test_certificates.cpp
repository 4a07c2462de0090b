#include "testing/tls/test_certificates.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace lumora::testing {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(int ok, const char* what) {
  if (ok <= 0) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("test certificate: key");
  return KeyPtr(key, EVP_PKEY_free);
}

std::string Pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(PEM_write_bio_X509(bio, cert), "write certificate");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

std::string Pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  Check(PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr), "write key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

bool IsIp(const std::string& name) {
  unsigned char buf[16];
  return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) throw std::runtime_error("test certificate: extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::atomic<long> next_serial{1000};

CertPtr Make(const std::string& subject, EVP_PKEY* key, X509* issuer,
             const std::string& issuer_name, EVP_PKEY* signer, bool authority,
             const std::vector<std::string>& names, bool expired) {
  CertPtr cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), next_serial++);
  if (expired) {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3L * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), -1L * 24 * 3600);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  }
  X509_set_pubkey(cert.get(), key);
  auto set_name = [](X509_NAME* n, const std::string& cn) {
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  };
  set_name(X509_get_subject_name(cert.get()), subject);
  set_name(X509_get_issuer_name(cert.get()), issuer_name);
  X509* issuer_cert = issuer != nullptr ? issuer : cert.get();
  if (authority) {
    AddExtension(cert.get(), issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), issuer_cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer_cert, NID_ext_key_usage, "serverAuth");
  }
  AddExtension(cert.get(), issuer_cert, NID_subject_key_identifier, "hash");
  if (!names.empty()) {
    std::string san;
    for (const auto& n : names) {
      if (!san.empty()) san += ",";
      san += (IsIp(n) ? "IP:" : "DNS:") + n;
    }
    AddExtension(cert.get(), issuer_cert, NID_subject_alt_name, san);
  }
  Check(X509_sign(cert.get(), signer, EVP_sha256()), "sign");
  return cert;
}

}  // namespace

struct TestCertificateAuthority::Key {
  KeyPtr key{nullptr, EVP_PKEY_free};
  CertPtr cert{nullptr, X509_free};
};

TestCertificateAuthority::TestCertificateAuthority(std::string name)
    : key_(new Key), name_(std::move(name)) {
  key_->key = NewKey();
  key_->cert = Make(name_, key_->key.get(), nullptr, name_, key_->key.get(), true, {}, false);
  certificate_pem_ = Pem(key_->cert.get());
}

TestCertificateAuthority::~TestCertificateAuthority() { delete key_; }

TestKeyPair TestCertificateAuthority::IssueLeaf(const std::vector<std::string>& names,
                                                bool expired) const {
  KeyPtr leaf_key = NewKey();
  CertPtr leaf = Make(names.empty() ? "leaf" : names.front(), leaf_key.get(), key_->cert.get(),
                      name_, key_->key.get(), false, names, expired);
  return {Pem(leaf.get()), Pem(leaf_key.get())};
}

TestKeyPair TestCertificateAuthority::SelfSigned(const std::vector<std::string>& names) {
  KeyPtr key = NewKey();
  const std::string cn = names.empty() ? "self" : names.front();
  CertPtr cert = Make(cn, key.get(), nullptr, cn, key.get(), false, names, false);
  return {Pem(cert.get()), Pem(key.get())};
}

}  // namespace lumora::testing
