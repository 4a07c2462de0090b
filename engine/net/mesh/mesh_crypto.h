// The Bluetooth Mesh key functions and the AES operations under them (block, CMAC, CCM), and the
// network and proxy nonces. Pure functions of their inputs, safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lumora::mesh {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kKeySize = 16;
inline constexpr std::size_t kNonceSize = 13;

// The NID and the two keys k2 derives from a network key.
struct NetworkKeys {
  std::uint8_t nid = 0;
  Bytes encryption_key;
  Bytes privacy_key;
};

class MeshCrypto {
 public:
  static Bytes AesCmac(ByteView key, ByteView data);
  // One AES-128 block, no chaining.
  static Bytes AesEncryptBlock(ByteView key, ByteView block);
  // Ciphertext followed by a MIC of `mic_size` bytes (4 or 8).
  static Bytes AesCcmEncrypt(ByteView key, ByteView nonce, ByteView plaintext,
                             ByteView associated_data, std::size_t mic_size);
  // The plaintext, or nothing when the MIC does not verify or the input cannot hold one.
  static std::optional<Bytes> AesCcmDecrypt(ByteView key, ByteView nonce, ByteView sealed,
                                            ByteView associated_data, std::size_t mic_size);

  static Bytes S1(std::string_view text);
  static Bytes K1(ByteView n, ByteView salt, ByteView p);
  static NetworkKeys K2(ByteView net_key, ByteView p);
  static Bytes K3(ByteView net_key);
  static std::uint8_t K4(ByteView app_key);
  static Bytes NetworkIdentityKey(ByteView net_key);

  static Bytes Concat(ByteView a, ByteView b);
  static Bytes Concat(ByteView a, ByteView b, std::uint8_t last);
};

class MeshNonce {
 public:
  static Bytes Network(bool ctl, std::uint8_t ttl, std::uint32_t seq, std::uint16_t src,
                       std::uint32_t iv_index);
  static Bytes Proxy(std::uint32_t seq, std::uint16_t src, std::uint32_t iv_index);
  // Three bytes, big-endian, of the low 24 bits of `seq`.
  static void WriteSeq(std::span<std::uint8_t, 3> destination, std::uint32_t seq);
  static std::uint32_t ReadSeq(std::span<const std::uint8_t, 3> source);
};

}  // namespace lumora::mesh
