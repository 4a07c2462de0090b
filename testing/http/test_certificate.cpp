/*
 * Creates a self-signed certificate with a fresh P-256 key through OpenSSL and returns both as
 * PEM, and the certificate as DER too. OpenSSL objects are held in owning pointers, so they are
 * freed when a failed check throws midway.
 */
#include "testing/http/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace lumora::testing {
namespace {

template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

std::string Pem(const std::function<int(BIO*)>& write) {
  Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
  Require(bio != nullptr && write(bio.get()) == 1, "PEM writing");
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate TestCertificate::SelfSigned(const std::string& common_name) {
  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Require(key != nullptr, "key generation");
  Owned<X509, X509_free> certificate(X509_new());
  Require(certificate != nullptr, "X509_new");
  // The version field counts from zero, so 2 means X.509 v3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Valid from a minute ago, which tolerates slightly differing clocks, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // Issuer equal to subject, signed with its own key, makes it self-signed. The name belongs to
  // the certificate and is not freed here.
  X509_set_issuer_name(certificate.get(), name);
  Require(X509_set_pubkey(certificate.get(), key.get()) == 1, "X509_set_pubkey");
  // Signing comes last because the signature covers the fields set above.
  Require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "X509_sign");

  TestCertificate out;
  out.certificate_pem = Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
  out.key_pem = Pem([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  // The first call only measures. The second writes and moves the pointer it is given, hence the
  // separate cursor.
  const int size = i2d_X509(certificate.get(), nullptr);
  Require(size > 0, "i2d_X509");
  out.certificate_der.resize(static_cast<std::size_t>(size));
  unsigned char* cursor = out.certificate_der.data();
  i2d_X509(certificate.get(), &cursor);
  return out;
}

}  // namespace lumora::testing
