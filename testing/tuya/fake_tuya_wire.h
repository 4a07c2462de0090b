// The Tuya wire as a light writes and reads it, for the fakes: 55AA and 6699 frames and their
// cryptography over OpenSSL and zlib. Written apart from the engine's codec on purpose, so that
// a mistake made the same way on both sides cannot hide.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::testing::tuya_wire {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

inline View Of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string Text(View b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The key of every discovery datagram: MD5 of the protocol's public constant.
Bytes BroadcastKey();

Bytes EcbEncrypt(View key, View plain);                     // with PKCS#7 padding
std::optional<Bytes> EcbDecrypt(View key, View cipher);     // none on bad length or padding
Bytes GcmSeal(View key, View nonce, View plain, View aad);  // ciphertext and tag
std::optional<Bytes> GcmOpen(View key, View nonce, View sealed, View aad);
std::array<std::uint8_t, 32> Hmac(View key, View data);
std::uint32_t Crc(View data);
Bytes Random(std::size_t n);

// A 55AA frame; `mac_key` empty means a CRC-32 trailer.
Bytes Frame55AA(std::uint32_t seq, std::uint32_t cmd, std::optional<std::uint32_t> rc, View payload,
                View mac_key);
// A 6699 frame sealed under `key` with the header bytes 4 to 17 as additional data.
Bytes Frame6699(std::uint32_t seq, std::uint32_t cmd, View plain, View key, View nonce);

struct Parsed {
  std::uint32_t seq = 0;
  std::uint32_t cmd = 0;
  Bytes payload;  // 55AA: raw payload; 6699: plaintext
  std::size_t size = 0;
};
// The frame at the start of `bytes`: none while incomplete; `bad` set when it fails its check.
std::optional<Parsed> Parse(View bytes, View key, bool& bad);
// Where the next frame prefix starts, or -1.
long FindPrefix(View bytes);

}  // namespace lumora::testing::tuya_wire
