// The cryptographic steps of the Tuya protocol over OpenSSL and zlib: AES-128 in ECB and GCM
// modes, HMAC-SHA256, MD5 and CRC-32. Every AES key is 16 bytes. All functions are pure and
// safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/lights/tuya/tuya_bytes.h"

namespace lumora::tuya {

// Fills the span with random bytes; the default is the system's cryptographic source.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

struct TuyaCrypto {
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kTag = 16;

  // With `pad`, PKCS#7 padding of 1 to 16 bytes is added first; without it the input must be
  // whole blocks (an argument error naming "plain" otherwise).
  static Bytes EcbEncrypt(ByteView key, ByteView plain, bool pad);
  // Decrypts and removes the padding that the last byte names (1 to 16); other lengths raise
  // TuyaProtocolException, as do input that is empty or not whole blocks.
  static Bytes EcbDecrypt(ByteView key, ByteView data);
  // The ciphertext followed by the 16-byte tag.
  static Bytes GcmEncrypt(ByteView key, ByteView iv, ByteView plain, ByteView aad);
  // None when the tag does not authenticate.
  static std::optional<Bytes> GcmDecrypt(ByteView key, ByteView iv, ByteView cipher_and_tag,
                                         ByteView aad);
  static std::array<std::uint8_t, 32> HmacSha256(ByteView key, ByteView data);
  static std::array<std::uint8_t, 16> Md5(ByteView data);
  // IEEE 802.3 CRC-32, as zlib computes it.
  static std::uint32_t Crc32(ByteView data);

  // PKCS#7 to the next multiple of 16.
  static Bytes Pad(ByteView plain);
  // The system's cryptographic random source.
  static void SystemRandom(std::span<std::uint8_t> out);
};

}  // namespace lumora::tuya
