/*
 * Builds and parses the two Tuya frame layouts, with their header numbers stored big-endian. A
 * reader calls FrameLength until it gives a nonzero size, then hands the bytes to Unpack, which
 * measures the frame again and picks the parser by its prefix. Both parsers verify the trailer or
 * tag before they fill a TuyaFrame, so a failed check throws instead of returning fields. The
 * packers finish the header before they compute the CRC, HMAC or GCM seal, because each of these
 * covers header bytes.
 */
#include "engine/lights/tuya/tuya_frame_codec.h"

#include <fmt/format.h>

#include <boost/endian/conversion.hpp>
#include <cstring>

#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_errors.h"

namespace lumora::tuya {

namespace {

using boost::endian::load_big_u32;
using boost::endian::store_big_u32;

constexpr std::uint8_t kPrefix55AA[4] = {0x00, 0x00, 0x55, 0xAA};
constexpr std::uint8_t kSuffix55AA[4] = {0x00, 0x00, 0xAA, 0x55};
constexpr std::uint8_t kPrefix6699[4] = {0x00, 0x00, 0x66, 0x99};
constexpr std::uint8_t kSuffix6699[4] = {0x00, 0x00, 0x99, 0x66};

bool Is(const std::uint8_t* p, const std::uint8_t (&prefix)[4]) {
  return std::memcmp(p, prefix, 4) == 0;
}

}  // namespace

// A missing return code prints as nothing after its equals sign, which keeps it apart from a code
// of 0.
std::string TuyaFrame::ToString() const {
  return fmt::format(
      "TuyaFrame {{ Sequence = {}, Command = {}, ReturnCode = {}, Payload = {} bytes }}", Sequence,
      Command, ReturnCode ? std::to_string(*ReturnCode) : std::string(), Payload.size());
}

// The length field counts what follows the 16-byte header: return code, payload, trailer and
// suffix. Packing "abc" with no key and no code gives 3 + 4 + 4 = 11 and a frame of 27 bytes; with
// a key the trailer takes 32 bytes and the field becomes 39.
Bytes TuyaFrameCodec::Pack55AA(std::uint32_t sequence, std::uint32_t command, ByteView payload,
                               ByteView key, std::optional<std::uint32_t> return_code) {
  const std::size_t rc = return_code ? 4 : 0;
  const std::size_t trailer = key.empty() ? 4 : 32;
  const std::size_t length = rc + payload.size() + trailer + 4;
  Bytes out(16 + length);
  std::memcpy(out.data(), kPrefix55AA, 4);
  store_big_u32(out.data() + 4, sequence);
  store_big_u32(out.data() + 8, command);
  store_big_u32(out.data() + 12, static_cast<std::uint32_t>(length));
  if (return_code) store_big_u32(out.data() + 16, *return_code);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!payload.empty()) std::memcpy(out.data() + 16 + rc, payload.data(), payload.size());
  const std::size_t body = 16 + rc + payload.size();
  if (key.empty()) {
    store_big_u32(out.data() + body, TuyaCrypto::Crc32(ByteView(out.data(), body)));
  } else {
    const auto mac = TuyaCrypto::HmacSha256(key, ByteView(out.data(), body));
    std::memcpy(out.data() + body, mac.data(), mac.size());
  }
  std::memcpy(out.data() + body + trailer, kSuffix55AA, 4);
  return out;
}

// Here the length field counts nonce, ciphertext and tag but not the suffix, so the buffer adds 18
// header bytes and 4 suffix bytes. Seven plaintext bytes give 12 + 7 + 16 = 35 and a frame of 57.
Bytes TuyaFrameCodec::Pack6699(std::uint32_t sequence, std::uint32_t command, ByteView plaintext,
                               ByteView key, ByteView iv) {
  if (iv.size() != kNonce) throw core::ArgumentError("iv", "The nonce is 12 bytes.");
  const std::size_t length = kNonce + plaintext.size() + TuyaCrypto::kTag;
  Bytes out(22 + length);
  std::memcpy(out.data(), kPrefix6699, 4);
  out[4] = out[5] = 0;
  store_big_u32(out.data() + 6, sequence);
  store_big_u32(out.data() + 10, command);
  store_big_u32(out.data() + 14, static_cast<std::uint32_t>(length));
  std::memcpy(out.data() + 18, iv.data(), kNonce);
  // The 14 bytes from after the prefix through the length field are the associated data, so they
  // must be final before this call. Unpack6699 passes the same range; changing it on one side
  // alone makes the tag check fail.
  const Bytes sealed = TuyaCrypto::GcmEncrypt(key, iv, plaintext, ByteView(out.data() + 4, 14));
  std::memcpy(out.data() + 30, sealed.data(), sealed.size());
  std::memcpy(out.data() + 30 + sealed.size(), kSuffix6699, 4);
  return out;
}

std::size_t TuyaFrameCodec::FrameLength(ByteView bytes) {
  if (bytes.size() < 4) return 0;
  std::size_t at = 0;
  std::size_t header = 0;
  bool is_6699 = false;
  if (Is(bytes.data(), kPrefix55AA)) {
    at = 12;
    header = 16;
  } else if (Is(bytes.data(), kPrefix6699)) {
    at = 14;
    header = 18;
    is_6699 = true;
  } else {
    throw TuyaProtocolException(
        fmt::format("Not a Tuya frame (prefix {:08X}).", load_big_u32(bytes.data())));
  }
  if (bytes.size() < header) return 0;
  const std::uint32_t length = load_big_u32(bytes.data() + at);
  // An oversized claim is refused from the header alone, before a reader waits for the body.
  if (length > kMaxLength) {
    throw TuyaProtocolException("Frame claims " + std::to_string(length) + " bytes.");
  }
  // Only the 6699 length leaves out the suffix: a claim of 4096 means 4118 bytes there and 4112
  // for 55AA.
  return is_6699 ? 18 + std::size_t{length} + 4 : 16 + std::size_t{length};
}

std::ptrdiff_t TuyaFrameCodec::FindPrefix(ByteView bytes) {
  // Adding to i instead of subtracting from the size keeps inputs under four bytes from wrapping
  // round. A prefix cut off at the end of the input is not found.
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0) continue;
    if ((bytes[i + 2] == 0x55 && bytes[i + 3] == 0xAA) ||
        (bytes[i + 2] == 0x66 && bytes[i + 3] == 0x99)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

TuyaFrame TuyaFrameCodec::Unpack(ByteView bytes, ByteView key, bool has_return_code) {
  const std::size_t length = FrameLength(bytes);
  if (length == 0 || length > bytes.size()) throw TuyaProtocolException("Truncated frame.");
  if (Is(bytes.data(), kPrefix55AA)) return Unpack55AA(bytes, length, key, has_return_code);
  // A peer may send a 6699 frame to a 3.3 session: that is bad input to skip, not a caller's slip.
  if (key.empty()) throw TuyaProtocolException("A 6699 frame on a session without a key.");
  return Unpack6699(bytes, length, key, has_return_code);
}

// The length must be what FrameLength gave and must not exceed bytes.size(), since only the lower
// bound is checked here.
TuyaFrame TuyaFrameCodec::Unpack55AA(ByteView bytes, std::size_t length, ByteView key,
                                     bool has_return_code) {
  const std::size_t trailer = key.empty() ? 4 : 32;
  const std::size_t rc = has_return_code ? 4 : 0;
  // Keeps the subtraction below from wrapping. With a return code the minimum is 28 bytes under
  // the CRC and 56 under the HMAC.
  if (length < 16 + rc + trailer + 4) throw TuyaProtocolException("Frame too short.");
  const std::size_t trailer_at = length - trailer - 4;
  const ByteView signed_part(bytes.data(), trailer_at);
  if (!key.empty()) {
    const auto mac = TuyaCrypto::HmacSha256(key, signed_part);
    if (std::memcmp(mac.data(), bytes.data() + trailer_at, mac.size()) != 0) {
      throw TuyaProtocolException("HMAC mismatch: wrong key?");
    }
  } else if (load_big_u32(bytes.data() + trailer_at) != TuyaCrypto::Crc32(signed_part)) {
    throw TuyaProtocolException("CRC mismatch.");
  }
  TuyaFrame frame;
  frame.Sequence = load_big_u32(bytes.data() + 4);
  frame.Command = load_big_u32(bytes.data() + 8);
  std::size_t start = 16;
  if (has_return_code) {
    frame.ReturnCode = load_big_u32(bytes.data() + 16);
    start = 20;
  }
  frame.Payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(trailer_at));
  return frame;
}

TuyaFrame TuyaFrameCodec::Unpack6699(ByteView bytes, std::size_t length, ByteView key,
                                     bool has_return_code) {
  if (key.empty()) throw core::ArgumentError("key", "A 6699 frame needs its key.");
  // 50 is header 18, nonce 12, tag 16 and suffix 4, a frame with empty plaintext; below that,
  // sealed could not hold a whole tag.
  if (length < 50) throw TuyaProtocolException("Frame too short.");
  const ByteView nonce(bytes.data() + 18, kNonce);
  const ByteView sealed(bytes.data() + 30, length - 30 - 4);
  std::optional<Bytes> plain =
      TuyaCrypto::GcmDecrypt(key, nonce, sealed, ByteView(bytes.data() + 4, 14));
  if (!plain) throw TuyaProtocolException("GCM tag mismatch: wrong key?");
  TuyaFrame frame;
  frame.Sequence = load_big_u32(bytes.data() + 6);
  frame.Command = load_big_u32(bytes.data() + 10);
  // The return code sits inside the encrypted plaintext, so its presence can be judged only after
  // decryption. A plaintext under four bytes stays whole as the payload and leaves ReturnCode
  // unset.
  if (has_return_code && plain->size() >= 4) {
    frame.ReturnCode = load_big_u32(plain->data());
    plain->erase(plain->begin(), plain->begin() + 4);
  }
  frame.Payload = std::move(*plain);
  return frame;
}

}  // namespace lumora::tuya
