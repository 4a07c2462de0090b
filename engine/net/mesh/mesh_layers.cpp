/*
 * Converts between mesh messages and their bytes at three levels: access opcodes with parameters,
 * lower-transport framing and segments, and the encrypted network PDU with its masked header. The
 * levels do not call each other; a caller passes the bytes of one on to the next. SealCore and
 * Open mirror each other through ComputePecb, whose mask depends on the ciphertext, so sealing
 * encrypts before it masks and opening unmasks before it decrypts. Encoding refuses bad values by
 * throwing, while parsing a network PDU or an acknowledgment returns an empty optional.
 */
#include "engine/net/mesh/mesh_layers.h"

#include <fmt/format.h>

#include <stdexcept>

namespace lumora::mesh {

Bytes AccessLayer::EncodeOpcode(std::uint32_t opcode) {
  // The leading bits tell a reader the length: 0 for one byte, 10 for two, 11 for three. The
  // accepted ranges are those whose top bits agree with this, and 0x7F is refused as well.
  if (opcode <= 0x7E) return {static_cast<std::uint8_t>(opcode)};
  if (opcode >= 0x8000 && opcode <= 0xBFFF) {
    return {static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode)};
  }
  if (opcode >= 0xC00000 && opcode <= 0xFFFFFF) {
    return {static_cast<std::uint8_t>(opcode >> 16), static_cast<std::uint8_t>(opcode >> 8),
            static_cast<std::uint8_t>(opcode)};
  }
  throw std::out_of_range(
      fmt::format("opcode: 0x{:X} is not a validly-encoded mesh access opcode.", opcode));
}

Bytes AccessLayer::Encode(std::uint32_t opcode, ByteView parameters) {
  Bytes out = EncodeOpcode(opcode);
  out.insert(out.end(), parameters.begin(), parameters.end());
  return out;
}

AccessMessage AccessLayer::Decode(ByteView pdu) {
  if (pdu.empty()) throw std::invalid_argument("accessPdu: Access PDU is empty.");
  // For example, 82 01 05 starts with the bits 10, so the opcode is the two bytes 0x8201 and the
  // parameters are the single byte 05.
  const std::size_t length = (pdu[0] & 0x80) == 0 ? 1 : ((pdu[0] & 0x40) == 0 ? 2 : 3);
  if (pdu.size() < length) {
    throw std::invalid_argument("accessPdu: Access PDU shorter than its opcode.");
  }
  std::uint32_t opcode = 0;
  for (std::size_t i = 0; i < length; ++i) opcode = (opcode << 8) | pdu[i];
  return AccessMessage{opcode, Bytes(pdu.begin() + length, pdu.end())};
}

Bytes TransportLayer::FrameUnsegmentedAccess(ByteView upper_pdu, bool akf, std::uint8_t aid) {
  if (upper_pdu.size() > kMaxUnsegmentedUpperPdu) {
    throw std::invalid_argument(fmt::format(
        "upperPdu: Upper-transport PDU is {} bytes; unsegmented access allows at most {}.",
        upper_pdu.size(), kMaxUnsegmentedUpperPdu));
  }
  Bytes out;
  out.reserve(upper_pdu.size() + 1);
  // The top bit stays clear, which marks the PDU as unsegmented; SegmentAccess sets it. The mask
  // keeps a large aid out of the two flag bits.
  out.push_back(static_cast<std::uint8_t>((akf ? 0x40 : 0x00) | (aid & 0x3F)));
  out.insert(out.end(), upper_pdu.begin(), upper_pdu.end());
  return out;
}

std::vector<Bytes> TransportLayer::SegmentAccess(ByteView upper_pdu, bool akf, std::uint8_t aid,
                                                 std::uint32_t seq_auth, bool szmic) {
  // Rounds up: 25 bytes give (25 + 11) / 12 = 3 segments of 12, 12 and 1 bytes. An empty PDU gives
  // 0 and is refused below.
  const std::size_t n = (upper_pdu.size() + kSegmentSize - 1) / kSegmentSize;
  if (n == 0 || n > kMaxSegments) {
    throw std::invalid_argument(fmt::format(
        "upperPdu: Upper-transport PDU is {} bytes; segmented access carries 1 to {} bytes.",
        upper_pdu.size(), kMaxSegments * kSegmentSize));
  }
  // Just the low 13 bits travel in each segment, so 0x2001 is sent as 1.
  const std::uint32_t seq_zero = seq_auth & 0x1FFF;
  const std::uint32_t seg_n = static_cast<std::uint32_t>(n - 1);
  std::vector<Bytes> pdus;
  pdus.reserve(n);
  for (std::uint32_t o = 0; o < n; ++o) {
    // The 24 bits are, from the top, szmic (1), seq_zero (13), the segment index (5) and the last
    // index (5). With seq_zero 1, index 1 of 3 segments and szmic off, this is 0x400 | 0x20 | 2 =
    // 0x422, sent as 00 04 22.
    const std::uint32_t header = (szmic ? 0x800000u : 0u) | (seq_zero << 10) | (o << 5) | seg_n;
    Bytes pdu;
    const std::size_t from = o * kSegmentSize;
    const std::size_t to = std::min(upper_pdu.size(), from + kSegmentSize);
    pdu.reserve(4 + to - from);
    pdu.push_back(static_cast<std::uint8_t>(0x80 | (akf ? 0x40 : 0x00) | (aid & 0x3F)));
    pdu.push_back(static_cast<std::uint8_t>(header >> 16));
    pdu.push_back(static_cast<std::uint8_t>(header >> 8));
    pdu.push_back(static_cast<std::uint8_t>(header));
    pdu.insert(pdu.end(), upper_pdu.begin() + from, upper_pdu.begin() + to);
    pdus.push_back(std::move(pdu));
  }
  return pdus;
}

std::optional<SegmentAck> TransportLayer::TryParseSegmentAck(ByteView pdu) {
  if (pdu.size() != 7 || pdu[0] != 0x00) return std::nullopt;
  SegmentAck ack;
  // The 13 bits sit where SegmentAccess puts them: seven in byte 1 and six at the top of byte 2.
  // The top bit of byte 1 and the low two of byte 2 are ignored.
  ack.seq_zero = static_cast<std::uint16_t>(((pdu[1] & 0x7F) << 6) | (pdu[2] >> 2));
  ack.block_ack = (static_cast<std::uint32_t>(pdu[3]) << 24) |
                  (static_cast<std::uint32_t>(pdu[4]) << 16) |
                  (static_cast<std::uint32_t>(pdu[5]) << 8) | pdu[6];
  return ack;
}

Bytes NetworkLayer::ComputePecb(ByteView privacy_key, std::uint32_t iv_index, ByteView encrypted) {
  // Five zero bytes, the four-byte IV index and the first seven encrypted bytes fill the 16-byte
  // block. If fewer than seven are given, the rest stay zero.
  Bytes block(16, 0);
  block[5] = static_cast<std::uint8_t>(iv_index >> 24);
  block[6] = static_cast<std::uint8_t>(iv_index >> 16);
  block[7] = static_cast<std::uint8_t>(iv_index >> 8);
  block[8] = static_cast<std::uint8_t>(iv_index);
  for (std::size_t i = 0; i < 7 && i < encrypted.size(); ++i) block[9 + i] = encrypted[i];
  return MeshCrypto::AesEncryptBlock(privacy_key, block);
}

Bytes NetworkLayer::SealCore(ByteView nonce, bool ctl, std::uint8_t ttl, std::uint32_t seq,
                             std::uint16_t src, std::uint16_t dst, ByteView transport_pdu,
                             const NetworkKeys& keys, std::uint32_t iv_index,
                             std::size_t net_mic_size) {
  // The destination is encrypted along with the transport PDU, so it is not part of the masked
  // header.
  Bytes plain;
  plain.reserve(2 + transport_pdu.size());
  plain.push_back(static_cast<std::uint8_t>(dst >> 8));
  plain.push_back(static_cast<std::uint8_t>(dst));
  plain.insert(plain.end(), transport_pdu.begin(), transport_pdu.end());
  // The nonce is used as given. For Open to succeed it must be the network nonce of these same
  // header values, and the MIC must be 8 bytes with ctl set and 4 without.
  const Bytes encrypted =
      MeshCrypto::AesCcmEncrypt(keys.encryption_key, nonce, plain, ByteView{}, net_mic_size);
  const std::uint8_t header[6] = {static_cast<std::uint8_t>((ctl ? 0x80 : 0x00) | (ttl & 0x7F)),
                                  static_cast<std::uint8_t>(seq >> 16),
                                  static_cast<std::uint8_t>(seq >> 8),
                                  static_cast<std::uint8_t>(seq),
                                  static_cast<std::uint8_t>(src >> 8),
                                  static_cast<std::uint8_t>(src)};
  const Bytes pecb = ComputePecb(keys.privacy_key, iv_index, encrypted);
  Bytes out;
  out.reserve(7 + encrypted.size());
  // The low bit of the IV index shares this unmasked byte with the NID: NID 0x68 gives 0x68 for an
  // even index and 0xE8 for an odd one.
  out.push_back(static_cast<std::uint8_t>(((iv_index & 1) << 7) | (keys.nid & 0x7F)));
  for (int i = 0; i < 6; ++i) out.push_back(header[i] ^ pecb[i]);
  out.insert(out.end(), encrypted.begin(), encrypted.end());
  return out;
}

std::optional<OpenedNetworkPdu> NetworkLayer::Open(ByteView pdu, const NetworkKeys& keys,
                                                   std::uint32_t iv_index) {
  // The mask needs seven encrypted bytes after the seven header bytes, so subspan(7, 7) would run
  // past the end of anything shorter than 14.
  if (pdu.size() < 14) return std::nullopt;
  const Bytes pecb = ComputePecb(keys.privacy_key, iv_index, pdu.subspan(7, 7));
  std::uint8_t header[6];
  for (int i = 0; i < 6; ++i) header[i] = pdu[1 + i] ^ pecb[i];
  OpenedNetworkPdu out;
  out.ctl = (header[0] & 0x80) != 0;
  out.ttl = header[0] & 0x7F;
  out.seq = MeshNonce::ReadSeq(std::span<const std::uint8_t, 3>(header + 1, 3));
  out.src = static_cast<std::uint16_t>((header[4] << 8) | header[5]);
  // The header fields are unverified until decryption succeeds. Since they all enter the nonce, a
  // changed header, a wrong key or a wrong IV index shows up as a failed MIC.
  const Bytes nonce = MeshNonce::Network(out.ctl, out.ttl, out.seq, out.src, iv_index);
  std::optional<Bytes> plain = MeshCrypto::AesCcmDecrypt(keys.encryption_key, nonce, pdu.subspan(7),
                                                         ByteView{}, out.ctl ? 8 : 4);
  // The first two decrypted bytes are the destination, so a shorter plaintext cannot be a network
  // message.
  if (!plain || plain->size() < 2) return std::nullopt;
  out.dst = static_cast<std::uint16_t>(((*plain)[0] << 8) | (*plain)[1]);
  out.transport_pdu.assign(plain->begin() + 2, plain->end());
  return out;
}

}  // namespace lumora::mesh
