// The two wire frames of the Tuya local protocol: the 55AA frame of versions 3.3 and 3.4 (CRC-32
// or HMAC-SHA256 trailer) and the 6699 frame of version 3.5 (AES-128-GCM), with the length rule
// by which a stream reader cuts whole frames out of a TCP byte stream. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/lights/tuya/tuya_bytes.h"

namespace lumora::tuya {

// One decoded frame. For a 55AA frame the payload is the raw bytes between header (or return
// code) and trailer; for a 6699 frame it is the decrypted plaintext without the return code.
struct TuyaFrame {
  std::uint32_t Sequence = 0;
  std::uint32_t Command = 0;
  std::optional<std::uint32_t> ReturnCode;
  Bytes Payload;

  // Names the fields; never prints the payload.
  std::string ToString() const;
  friend bool operator==(const TuyaFrame&, const TuyaFrame&) = default;
};

struct TuyaFrameCodec {
  static constexpr std::uint32_t kMaxLength = 4096;
  static constexpr std::size_t kNonce = 12;

  // Without a key (empty) the trailer is the CRC-32, with one the HMAC-SHA256 under it.
  static Bytes Pack55AA(std::uint32_t sequence, std::uint32_t command, ByteView payload,
                        ByteView key, std::optional<std::uint32_t> return_code = std::nullopt);
  // `iv` is the 12-byte nonce (an argument error naming "iv" otherwise).
  static Bytes Pack6699(std::uint32_t sequence, std::uint32_t command, ByteView plaintext,
                        ByteView key, ByteView iv);
  // The whole size of the frame that starts at the first byte, or 0 while more bytes are needed.
  // Raises TuyaProtocolException for an unknown prefix or a length above 4096.
  static std::size_t FrameLength(ByteView bytes);
  // The offset of the first 00 00 55 AA or 00 00 66 99, or -1.
  static std::ptrdiff_t FindPrefix(ByteView bytes);
  // `bytes` starts with a frame and may run on past it. `key` is the frame key: empty for 3.3.
  static TuyaFrame Unpack(ByteView bytes, ByteView key, bool has_return_code);
  static TuyaFrame Unpack55AA(ByteView bytes, std::size_t length, ByteView key,
                              bool has_return_code);
  static TuyaFrame Unpack6699(ByteView bytes, std::size_t length, ByteView key,
                              bool has_return_code);
};

}  // namespace lumora::tuya
