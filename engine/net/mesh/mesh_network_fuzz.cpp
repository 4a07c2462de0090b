// libFuzzer target for what a mesh node sends the proxy client, read as its notification handler
// does: proxy PDUs collected into network PDUs, deobfuscated and opened under the network key,
// Segment Acknowledgments parsed, lower-transport segments reassembled and the upper PDU
// decrypted under the application or device key into an access message. Bit 7 of the first byte
// feeds the rest as raw notifications (the checks themselves); otherwise each message of the
// input is encoded, segmented, sealed and obfuscated here under fixed keys, as a node does, so
// the fuzzer reaches the layers behind the network and transport MICs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "engine/net/mesh/mesh_crypto.h"
#include "engine/net/mesh/mesh_layers.h"
#include "engine/net/mesh/mesh_message_codec.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "engine/net/mesh/segment_reassembler.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::mesh;
using lumora::fuzz::FuzzInput;
using Session = MeshMessageCodec::Session;

const Bytes kNetKey = {0x7d, 0xd7, 0x36, 0x4c, 0xd8, 0x42, 0xad, 0x18,
                       0xc1, 0x7c, 0x2b, 0x82, 0x0c, 0x84, 0xc3, 0xd6};
const Bytes kAppKey = {0x63, 0x96, 0x47, 0x71, 0x73, 0x4f, 0xbd, 0x76,
                       0xe3, 0xb4, 0x05, 0x19, 0xd1, 0xd9, 0x4a, 0x48};
const Bytes kDeviceKey = {0x9d, 0x6d, 0xd0, 0xe9, 0x6e, 0xb2, 0x5d, 0xc1,
                          0x9a, 0x40, 0xed, 0x99, 0x14, 0xf8, 0xf0, 0x3f};
constexpr std::uint32_t kIvIndex = 0x12345678;
constexpr std::uint16_t kClient = 0x0001;
constexpr std::uint16_t kNode = 0x0105;
constexpr std::array<std::int32_t, 5> kMtus = {20, 23, 33, 69, 512};

// The client's receive state: one collector and one reassembler across notifications.
struct Receiver {
  Session session{kNetKey, kAppKey, kClient, kIvIndex};
  ProxyPduCollector collector;
  SegmentReassembler reassembler;

  void Notify(Bytes bytes) {
    const std::optional<ProxyMessage> message = collector.Offer(std::move(bytes));
    if (!message || message->type != kProxyTypeNetwork) return;
    const std::optional<OpenedNetworkPdu> opened =
        NetworkLayer::Open(message->message, session.Keys(), session.IvIndex());
    if (!opened) return;
    if (opened->ctl) {
      (void)TransportLayer::TryParseSegmentAck(opened->transport_pdu);
      return;
    }
    const std::optional<ReassembledPdu> pdu =
        reassembler.Offer(opened->src, opened->dst, opened->seq, opened->transport_pdu);
    lumora::fuzz::Check(reassembler.PartialCount() <= SegmentReassembler::kMaxPartials);
    if (!pdu) return;
    try {
      const auto access = MeshMessageCodec::DecodeReassembled(session, kDeviceKey, *pdu);
      if (access) (void)AccessLayer::Encode(access->opcode, access->parameters);
    } catch (const std::exception&) {
      // The client drops such a message with a trace line.
    }
  }
};

// Opcodes of all three lengths from the input.
std::uint32_t Opcode(FuzzInput& in) {
  const std::uint8_t form = in.Byte();
  switch (form % 3) {
    case 0:
      return form % 0x7F;
    case 1:
      return 0x8000 | (in.U16() & 0x3FFF);
    default:
      return 0xC00000 | (in.U16() & 0xFFFF);
  }
}

// Seals one lower-transport PDU from the node the way the client writes its own.
Bytes Seal(const Session& node, bool ctl, std::uint32_t seq, ByteView lower) {
  const std::uint8_t ttl = 5;
  const Bytes nonce = MeshNonce::Network(ctl, ttl, seq, kNode, kIvIndex);
  return NetworkLayer::SealCore(nonce, ctl, ttl, seq, kNode, kClient, lower, node.Keys(), kIvIndex,
                                ctl ? 8 : 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  Receiver rx;
  if ((mode & 0x80) != 0) {
    for (int i = 0; i < 256 && !in.Empty(); ++i) rx.Notify(in.Piece());
    return 0;
  }
  const std::int32_t mtu = kMtus[(mode & 0x7F) % kMtus.size()];
  const Session node(kNetKey, kAppKey, kNode, kIvIndex);
  std::uint32_t seq = 0x000100;
  for (int i = 0; i < 32 && !in.Empty(); ++i) {
    const std::uint8_t kind = in.Byte();
    std::vector<Bytes> lowers;
    bool ctl = false;
    if ((kind & 3) < 2) {
      const std::uint32_t opcode = Opcode(in);
      const Bytes parameters = in.Piece();
      const auto message =
          (kind & 3) == 0 ? MeshMessageCodec::EncodeAccess(node, opcode, parameters, kClient, seq)
                          : MeshMessageCodec::EncodeDeviceKeyAccess(node, kDeviceKey, opcode,
                                                                    parameters, kClient, seq);
      lowers = message.pdus;
    } else {
      // A lower-transport or control PDU of the input's making, sealed so it reaches the parsers.
      ctl = (kind & 3) == 3;
      lowers.push_back(in.Piece());
    }
    // Bit 2 drops every second segment, bit 3 sends them backwards.
    if ((kind & 8) != 0) std::reverse(lowers.begin(), lowers.end());
    for (std::size_t s = 0; s < lowers.size(); ++s) {
      if ((kind & 4) != 0 && s % 2 == 1) continue;
      const Bytes network = Seal(node, ctl, seq + static_cast<std::uint32_t>(s), lowers[s]);
      for (Bytes& pdu : ProxyPdu::Segment(network, kProxyTypeNetwork, mtu))
        rx.Notify(std::move(pdu));
    }
    seq += static_cast<std::uint32_t>(lowers.size()) + 1;
  }
  return 0;
}
