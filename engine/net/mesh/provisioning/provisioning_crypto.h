// The provisioner's cryptography: an ephemeral P-256 key pair, the ECDH secret with the device's
// public key (validated as a point of the curve when it is imported), and the confirmation and
// session values derived from it with AES-CMAC. Stateless, over OpenSSL 3.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <memory>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

struct EphemeralKeyPair {
  std::shared_ptr<EVP_PKEY> PrivateKey;
  Bytes PublicKey;  // X ‖ Y, 32 bytes big-endian each
};

class ProvisioningCrypto {
 public:
  static constexpr std::size_t kPublicKeySize = 64;
  static constexpr std::size_t kSecretSize = 32;

  static EphemeralKeyPair GenerateKeyPair();
  // The 32-byte ECDH secret. core::ArgumentError for a key that is not 64 bytes;
  // std::invalid_argument with OpenSSL's text for a point that is not on P-256.
  static Bytes SharedSecret(const EphemeralKeyPair& pair, ByteView device_public_key64);
  // AES-CMAC(key, random ‖ auth_value).
  static Bytes Confirmation(ByteView key, ByteView random, ByteView auth_value);
  // s1 of the bytes: AES-CMAC under the all-zero key.
  static Bytes S1(ByteView data);
  static Bytes ProvisioningSalt(ByteView confirmation_salt, ByteView random_provisioner,
                                ByteView random_device);
  static Bytes ConfirmationKey(ByteView ecdh_secret, ByteView confirmation_salt);
  static Bytes SessionKey(ByteView ecdh_secret, ByteView provisioning_salt);
  // The 13 least significant bytes of k1(secret, salt, "prsn").
  static Bytes SessionNonce(ByteView ecdh_secret, ByteView provisioning_salt);
  static Bytes DeviceKey(ByteView ecdh_secret, ByteView provisioning_salt);
  // A big-endian number in exactly `length` bytes: leading zeros dropped, then cut to the last
  // `length` bytes or padded in front with zeros.
  static Bytes ToFixed(ByteView number, std::size_t length);
  // From the system's cryptographic random generator.
  static Bytes RandomBytes(std::size_t count);
};

}  // namespace lumora::mesh
