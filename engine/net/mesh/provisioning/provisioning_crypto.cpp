/*
 * Makes P-256 key pairs, computes the ECDH secret with OpenSSL and derives the provisioning keys
 * from it. Public keys are 64 bytes, X then Y, each 32 bytes big-endian. The secret goes through
 * K1 with a salt and a four-letter label: the confirmation key takes the confirmation salt, while
 * session key, nonce and device key take the provisioning salt, which adds both randoms. OpenSSL
 * failures surface as std::runtime_error, but a bad peer point as std::invalid_argument.
 */
#include "engine/net/mesh/provisioning/provisioning_crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/model/argument_error.h"

namespace lumora::mesh {
namespace {

constexpr char kCurve[] = "P-256";

// Appends the oldest entry of this thread's OpenSSL error queue, then clears the rest so that a
// later failure doesn't report a stale cause.
std::string OpenSslText(const char* what) {
  std::string text = what;
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += ": ";
    text += buffer;
  }
  ERR_clear_error();
  return text;
}

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(OpenSslText(what)); }

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

std::shared_ptr<EVP_PKEY> Own(EVP_PKEY* key) { return {key, EVP_PKEY_free}; }

Bytes Coordinate(EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  // With value null OpenSSL allocates the number, and the caller must free it.
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1) Fail("reading the P-256 public key failed");
  Bytes out(32);
  // Pads on the left to 32 bytes. A coordinate with a leading zero byte would otherwise come out
  // shorter and shift Y within the joined key.
  const int written = BN_bn2binpad(value, out.data(), static_cast<int>(out.size()));
  BN_free(value);
  if (written != 32) Fail("writing the P-256 public key failed");
  return out;
}

// The device's point as a key of its own; OpenSSL refuses a point off the curve here.
std::shared_ptr<EVP_PKEY> ImportPublic(ByteView xy) {
  // 0x04 marks an uncompressed point, so the encoding is 65 bytes: the mark, X, Y.
  Bytes encoded{0x04};
  encoded.insert(encoded.end(), xy.begin(), xy.end());
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
  if (!build ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurve, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(),
                                       encoded.size()) != 1) {
    Fail("building the device's public key failed");
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
      OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) {
    Fail("importing the device's public key failed");
  }
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1 || !raw) {
    // A refusal here is blamed on the device's bytes, hence another exception type than for the
    // setup failures above.
    throw std::invalid_argument(OpenSslText("The device's public key is not a point of P-256"));
  }
  // Owned before the next check, so a throw there still frees the key.
  auto key = Own(raw);
  Ctx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) != 1) {
    throw std::invalid_argument(OpenSslText("The device's public key is not a point of P-256"));
  }
  return key;
}

}  // namespace

EphemeralKeyPair ProvisioningCrypto::GenerateKeyPair() {
  Ctx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_group_name(ctx.get(), kCurve) != 1) {
    Fail("preparing the P-256 key pair failed");
  }
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_keygen(ctx.get(), &raw) != 1 || !raw) Fail("making the P-256 key pair failed");
  // The pair takes ownership first; raw stays valid for the reads below, and a throw from them
  // frees the key.
  EphemeralKeyPair pair{Own(raw), {}};
  pair.PublicKey = Coordinate(raw, OSSL_PKEY_PARAM_EC_PUB_X);
  const Bytes y = Coordinate(raw, OSSL_PKEY_PARAM_EC_PUB_Y);
  pair.PublicKey.insert(pair.PublicKey.end(), y.begin(), y.end());
  return pair;
}

Bytes ProvisioningCrypto::SharedSecret(const EphemeralKeyPair& pair, ByteView device_public_key64) {
  if (device_public_key64.size() != kPublicKeySize) {
    throw core::ArgumentError("devicePublicKey64", "Device public key must be 64 bytes (X‖Y).");
  }
  if (!pair.PrivateKey) throw core::ArgumentNullError("pair");
  const auto peer = ImportPublic(device_public_key64);
  Ctx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pair.PrivateKey.get(), nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1) {
    Fail("the ECDH agreement failed");
  }
  // The call with a null buffer only asked for the size. The next one writes the secret and sets
  // length to the bytes written.
  Bytes secret(length);
  if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1) Fail("the ECDH agreement failed");
  secret.resize(length);
  return ToFixed(secret, kSecretSize);
}

Bytes ProvisioningCrypto::Confirmation(ByteView key, ByteView random, ByteView auth_value) {
  return MeshCrypto::AesCmac(key, MeshCrypto::Concat(random, auth_value));
}

Bytes ProvisioningCrypto::S1(ByteView data) {
  const Bytes zero(kKeySize, 0);
  return MeshCrypto::AesCmac(zero, data);
}

// The order is fixed: confirmation salt, provisioner's random, device's random. Swapping the
// randoms would give keys the node doesn't share.
Bytes ProvisioningCrypto::ProvisioningSalt(ByteView confirmation_salt, ByteView random_provisioner,
                                           ByteView random_device) {
  Bytes joined = MeshCrypto::Concat(confirmation_salt, random_provisioner);
  joined.insert(joined.end(), random_device.begin(), random_device.end());
  return S1(joined);
}

namespace {
// The array reference accepts only four-character literals with their terminator; the terminator
// is left out of the text.
Bytes K1Text(ByteView n, ByteView salt, const char (&p)[5]) {
  const Bytes text(p, p + 4);
  return MeshCrypto::K1(n, salt, text);
}
}  // namespace

Bytes ProvisioningCrypto::ConfirmationKey(ByteView ecdh_secret, ByteView confirmation_salt) {
  return K1Text(ecdh_secret, confirmation_salt, "prck");
}

Bytes ProvisioningCrypto::SessionKey(ByteView ecdh_secret, ByteView provisioning_salt) {
  return K1Text(ecdh_secret, provisioning_salt, "prsk");
}

Bytes ProvisioningCrypto::SessionNonce(ByteView ecdh_secret, ByteView provisioning_salt) {
  const Bytes full = K1Text(ecdh_secret, provisioning_salt, "prsn");
  // K1 yields 16 bytes; dropping the first 3 leaves the 13 that AES-CCM takes as its nonce.
  return Bytes(full.begin() + 3, full.end());
}

Bytes ProvisioningCrypto::DeviceKey(ByteView ecdh_secret, ByteView provisioning_salt) {
  return K1Text(ecdh_secret, provisioning_salt, "prdk");
}

// Treats the bytes as a big-endian number: strips leading zeros, then pads on the left or keeps
// the low-order bytes. A secret of the right length that starts with zeros comes back unchanged.
Bytes ProvisioningCrypto::ToFixed(ByteView number, std::size_t length) {
  auto first = std::find_if(number.begin(), number.end(), [](std::uint8_t b) { return b != 0; });
  ByteView digits(first, number.end());
  if (digits.size() >= length)
    return Bytes(digits.end() - static_cast<std::ptrdiff_t>(length), digits.end());
  Bytes out(length - digits.size(), 0);
  out.insert(out.end(), digits.begin(), digits.end());
  return out;
}

Bytes ProvisioningCrypto::RandomBytes(std::size_t count) {
  Bytes out(count);
  // A count of zero skips the generator and returns an empty result.
  if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    Fail("the system's random generator failed");
  }
  return out;
}

}  // namespace lumora::mesh
