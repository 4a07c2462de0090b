/*
 * Encrypts access messages into upper-transport PDUs, cuts them to lower-transport size, and
 * decrypts reassembled ones. The two encoders differ in key, nonce type and AKF flag, and both end
 * in Split. DecodeReassembled picks the same key and nonce type back from the AKF flag. The codec
 * itself keeps no state: keys and IV index come from the Session, and the caller supplies a fresh
 * sequence number for each message.
 */
#include "engine/net/mesh/mesh_message_codec.h"

#include <stdexcept>

namespace lumora::mesh {
namespace {

// Application and device nonces share the 13-byte network nonce's places for the sequence number
// (2 to 4), source (5 and 6) and IV index (9 to 12). Just the type, the second byte and the two
// padding bytes are rewritten, the last with the destination: 0x0105 gives n[7] = 0x01 and n[8] =
// 0x05.
Bytes UpperNonce(std::uint8_t type, std::uint32_t seq, std::uint16_t src, std::uint16_t dst,
                 std::uint32_t iv_index) {
  Bytes n = MeshNonce::Network(false, 0, seq, src, iv_index);
  n[0] = type;
  n[1] = 0x00;  // ASZMIC 0: 32-bit TransMIC only
  n[7] = static_cast<std::uint8_t>(dst >> 8);
  n[8] = static_cast<std::uint8_t>(dst);
  return n;
}

}  // namespace

MeshMessageCodec::Session::Session(ByteView net_key, ByteView app_key, std::uint16_t source_address,
                                   std::uint32_t iv_index)
    : source_address_(source_address), iv_index_(iv_index) {
  // Both lengths are checked before any derivation, so a Session that exists has 16-byte input
  // keys.
  if (net_key.size() != kKeySize) throw std::invalid_argument("netKey must be 16 bytes.");
  if (app_key.size() != kKeySize) throw std::invalid_argument("appKey must be 16 bytes.");
  app_key_.assign(app_key.begin(), app_key.end());
  // This one-byte input makes K2 derive the network's master credentials.
  const std::uint8_t master[] = {0x00};
  keys_ = MeshCrypto::K2(net_key, master);
  aid_ = MeshCrypto::K4(app_key);
}

Bytes MeshMessageCodec::ApplicationNonce(std::uint32_t seq, std::uint16_t src, std::uint16_t dst,
                                         std::uint32_t iv_index) {
  return UpperNonce(0x01, seq, src, dst, iv_index);
}

Bytes MeshMessageCodec::DeviceNonce(std::uint32_t seq, std::uint16_t src, std::uint16_t dst,
                                    std::uint32_t iv_index) {
  return UpperNonce(0x02, seq, src, dst, iv_index);
}

MeshMessageCodec::LowerTransportMessage MeshMessageCodec::EncodeAccess(const Session& session,
                                                                       std::uint32_t opcode,
                                                                       ByteView parameters,
                                                                       std::uint16_t destination,
                                                                       std::uint32_t seq) {
  // The sequence number goes into the nonce and, through Split, becomes seq_auth. The first PDU
  // must therefore be sent under this same number, or the receiver rebuilds another nonce and the
  // TransMIC fails. Using a number twice with one key and IV index would repeat a CCM nonce.
  const Bytes nonce =
      ApplicationNonce(seq, session.SourceAddress(), destination, session.IvIndex());
  const Bytes upper = MeshCrypto::AesCcmEncrypt(
      session.AppKey(), nonce, AccessLayer::Encode(opcode, parameters), ByteView{}, 4);
  return Split(upper, true, session.Aid(), seq);
}

MeshMessageCodec::LowerTransportMessage MeshMessageCodec::EncodeDeviceKeyAccess(
    const Session& session, ByteView device_key, std::uint32_t opcode, ByteView parameters,
    std::uint16_t destination, std::uint32_t seq) {
  if (device_key.size() != kKeySize) throw std::invalid_argument("deviceKey must be 16 bytes.");
  const Bytes nonce = DeviceNonce(seq, session.SourceAddress(), destination, session.IvIndex());
  const Bytes upper = MeshCrypto::AesCcmEncrypt(
      device_key, nonce, AccessLayer::Encode(opcode, parameters), ByteView{}, 4);
  // A clear AKF with AID 0 tells the receiver to use the device key, as no AID identifies that
  // one.
  return Split(upper, false, 0, seq);
}

MeshMessageCodec::LowerTransportMessage MeshMessageCodec::Split(ByteView upper_pdu, bool akf,
                                                                std::uint8_t aid,
                                                                std::uint32_t seq) {
  LowerTransportMessage message;
  message.seq_auth = seq;
  // Up to the limit a message costs one network PDU. Beyond it each segment travels in a PDU of
  // its own, with its own network sequence number.
  if (upper_pdu.size() > kMaxUnsegmentedUpperPdu) {
    message.pdus = TransportLayer::SegmentAccess(upper_pdu, akf, aid, seq, false);
  } else {
    message.pdus.push_back(TransportLayer::FrameUnsegmentedAccess(upper_pdu, akf, aid));
  }
  return message;
}

std::optional<MeshMessageCodec::IncomingAccess> MeshMessageCodec::DecodeReassembled(
    const Session& session, const std::optional<Bytes>& device_key, const ReassembledPdu& pdu) {
  std::optional<Bytes> plain;
  if (pdu.akf) {
    // The AID is only a six-bit hash of the key, so a mismatch saves the decryption but a match
    // proves nothing; the TransMIC decides.
    if (pdu.aid != session.Aid()) return std::nullopt;
    plain = MeshCrypto::AesCcmDecrypt(
        session.AppKey(),
        ApplicationNonce(pdu.seq_auth, pdu.source, pdu.destination, session.IvIndex()),
        pdu.upper_pdu, ByteView{}, 4);
  } else {
    // A device key of the wrong length counts as no key here, whereas EncodeDeviceKeyAccess throws
    // for it.
    if (!device_key || device_key->size() != kKeySize) return std::nullopt;
    plain = MeshCrypto::AesCcmDecrypt(
        *device_key, DeviceNonce(pdu.seq_auth, pdu.source, pdu.destination, session.IvIndex()),
        pdu.upper_pdu, ByteView{}, 4);
  }
  if (!plain) return std::nullopt;
  // A correct TransMIC does not make the content well formed: an empty or cut-off opcode throws
  // here, so callers fed from the network must catch.
  AccessMessage access = AccessLayer::Decode(*plain);
  return IncomingAccess{pdu.source, pdu.destination, access.opcode, std::move(access.parameters)};
}

}  // namespace lumora::mesh
