/*
 * Checks the mesh stack from the opcode codec up to whole encrypted messages, and the
 * configuration parameter layouts beside it. The cases need no link or clock: Split or an Encode
 * call makes lower-transport PDUs, a SegmentReassembler takes them back in a chosen order, and
 * DecodeReassembled or NetworkLayer::Open must return what went in. The sequence numbers are
 * picked by hand, because the nonces and the 13-bit SeqZero both derive from them. Malformed input
 * is expected either to throw or to yield nothing, depending on the layer.
 */
#include "engine/net/mesh/mesh_layers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_message_codec.h"
#include "engine/net/mesh/segment_reassembler.h"

namespace lumora::mesh {
namespace {

Bytes H(std::string_view hex) { return HexUtil::ToBytes(hex); }

const Bytes kNetKey = H("7dd7364cd842ad18c17c2b820c84c3d6");
const Bytes kAppKey = H("6351a8f2f6682d87a87fec9357e0a69f");
const Bytes kDevKey = H("9d6dd0e96eb25dc19a40ed9914f8f03f");

// The top bits of the first byte announce the opcode's length: 0 for one byte, 10 for two, 11 for
// three. So 0xC000 is refused as a two-byte opcode, since its first byte 0xC0 would promise a
// third, and 0x10000 fits none of the forms.
TEST(AccessLayerTest, OpcodesEncodeByTheirRange) {
  EXPECT_EQ(AccessLayer::EncodeOpcode(0x26), Bytes{0x26});
  EXPECT_EQ(AccessLayer::EncodeOpcode(0x8003), (Bytes{0x80, 0x03}));
  EXPECT_EQ(AccessLayer::EncodeOpcode(0xF01102), (Bytes{0xF0, 0x11, 0x02}));
  struct Bad {
    std::uint32_t opcode;
    const char* message;
  };
  for (const Bad& b :
       {Bad{0x7F, "opcode: 0x7F is not a validly-encoded mesh access opcode."},
        Bad{0x10000, "opcode: 0x10000 is not a validly-encoded mesh access opcode."},
        Bad{0xC000, "opcode: 0xC000 is not a validly-encoded mesh access opcode."}}) {
    try {
      AccessLayer::EncodeOpcode(b.opcode);
      // Reached only when nothing was thrown; it marks the failure and lets the remaining opcodes
      // run.
      ADD_FAILURE() << b.opcode;
    } catch (const std::out_of_range& e) {
      // Pins the exact text, including the upper-case hex digits, so rewording the exception
      // breaks this test.
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(AccessLayerTest, DecodeSplitsOpcodeFromParameters) {
  // Decoding is more lenient than encoding: 0x7F is read as a one-byte opcode here, although
  // EncodeOpcode refuses to produce it.
  const AccessMessage one = AccessLayer::Decode(Bytes{0x7F});
  EXPECT_EQ(one.opcode, 0x7Fu);
  EXPECT_TRUE(one.parameters.empty());
  const AccessMessage three = AccessLayer::Decode(H("F0110201"));
  EXPECT_EQ(three.opcode, 0xF01102u);
  EXPECT_EQ(three.parameters, Bytes{0x01});
  // Each input ends before its opcode does: no byte at all, two bytes of a three-byte opcode, and
  // one byte of a two-byte opcode.
  for (const Bytes& bad : {Bytes{}, Bytes{0xC1, 0x02}, Bytes{0x80}}) {
    EXPECT_THROW(AccessLayer::Decode(bad), std::invalid_argument);
  }
}

TEST(TransportLayerTest, SplitSegmentsOnlyPastFifteenBytes) {
  const Bytes fifteen(15, 0xAA);
  const auto m15 = MeshMessageCodec::Split(fifteen, true, 0x26, 0x2005);
  ASSERT_EQ(m15.pdus.size(), 1u);
  EXPECT_FALSE(m15.IsSegmented());
  // The first byte of an unsegmented PDU is the AKF flag in bit 6 over the six-bit AID, here 0x40
  // | 0x26 = 0x66. Bit 7 stays clear, which is what IsSegmented looks at.
  EXPECT_EQ(m15.pdus[0][0], 0x40 | 0x26);

  // One byte past the limit switches to segments of 12 payload bytes behind a 4-byte header, so 16
  // bytes become 12 + 4.
  const Bytes sixteen(16, 0xBB);
  const auto m16 = MeshMessageCodec::Split(sixteen, false, 0, 0x2005);
  ASSERT_EQ(m16.pdus.size(), 2u);
  EXPECT_TRUE(m16.IsSegmented());
  EXPECT_EQ(m16.seq_auth, 0x2005u);
  EXPECT_EQ(m16.pdus[0].size(), 4u + 12u);
  EXPECT_EQ(m16.pdus[1].size(), 4u + 4u);
  for (std::size_t o = 0; o < 2; ++o) {
    const Bytes& p = m16.pdus[o];
    // The three bytes after the first hold, from the top, one flag bit, 13 bits of SeqZero, five
    // of SegO and five of SegN. SeqZero is the low 13 bits of the sequence number, so 0x2005 shows
    // up as 0x0005, and SegN is the last index, 1, not the count.
    const std::uint32_t h = (p[1] << 16) | (p[2] << 8) | p[3];
    EXPECT_EQ((h >> 10) & 0x1FFF, 0x0005u);
    EXPECT_EQ((h >> 5) & 0x1F, o);
    EXPECT_EQ(h & 0x1F, 1u);
  }
  // The framing function does not fall back to segments by itself; the choice by size is made in
  // Split.
  EXPECT_THROW(TransportLayer::FrameUnsegmentedAccess(sixteen, true, 0), std::invalid_argument);
  // 32 segments is the most SegN can name; one byte more is refused.
  EXPECT_EQ(MeshMessageCodec::Split(Bytes(384, 1), true, 0, 0).pdus.size(), 32u);
  EXPECT_THROW(MeshMessageCodec::Split(Bytes(385, 1), true, 0, 0), std::invalid_argument);
}

TEST(TransportLayerTest, SegmentAckIsParsedOnlyAtSevenBytes) {
  // SeqZero sits above two spare bits and below a flag bit: 0x8114 without its top bit is 0x0114,
  // and shifted right by two that is 0x45. BlockAck 5 is binary 101, so segments 0 and 2 have
  // arrived.
  const auto ack = TransportLayer::TryParseSegmentAck(H("00 81 14 00000005"));
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->seq_zero, 0x0045);
  EXPECT_EQ(ack->block_ack, 5u);
  // An eighth byte, or a first byte other than 0x00, makes it something else than an
  // acknowledgment, which is reported as nothing and not by a throw.
  EXPECT_FALSE(TransportLayer::TryParseSegmentAck(H("00 81 14 0000000500")));
  EXPECT_FALSE(TransportLayer::TryParseSegmentAck(H("01 81 14 00000005")));
}

TEST(SegmentReassemblerTest, SeqAuthOfTheFirstSegment) {
  // A segment carries only 13 bits of the first sequence number, and the rest comes from the
  // segment's own. The result may not lie after that number: 0x2005 ends in 0x0005, which is below
  // 0x1FFE, so the message began one 0x2000 block earlier, at 0x1FFE.
  EXPECT_EQ(SegmentReassembler::ComputeSeqAuth(0x2005, 0x1FFE), 0x1FFEu);
  EXPECT_EQ(SegmentReassembler::ComputeSeqAuth(0x2005, 0x0003), 0x2003u);
  EXPECT_EQ(SegmentReassembler::ComputeSeqAuth(0x0005, 0x0003), 0x0003u);
}

TEST(SegmentReassemblerTest, OrderDoesNotMatterAndRepeatsDoNotComplete) {
  const Bytes upper(30, 0);
  Bytes data = upper;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  // Thirty bytes split into 12 + 12 + 6. The rising byte values make a segment put at the wrong
  // offset visible.
  const auto m = MeshMessageCodec::Split(data, true, 5, 0x100);
  ASSERT_EQ(m.pdus.size(), 3u);

  SegmentReassembler forward;
  EXPECT_FALSE(forward.Offer(2, 1, 0x100, m.pdus[0]));
  EXPECT_FALSE(forward.Offer(2, 1, 0x101, m.pdus[0]));  // a repeat
  EXPECT_FALSE(forward.Offer(2, 1, 0x102, m.pdus[1]));
  const auto a = forward.Offer(2, 1, 0x103, m.pdus[2]);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->upper_pdu, data);
  EXPECT_EQ(a->seq_auth, 0x100u);
  EXPECT_TRUE(a->akf);
  EXPECT_EQ(a->aid, 5);

  SegmentReassembler reverse;
  // The short last segment comes first here, so its place must follow from SegO and not from
  // arrival. The later sequence numbers still lead back to 0x100.
  EXPECT_FALSE(reverse.Offer(2, 1, 0x110, m.pdus[2]));
  EXPECT_FALSE(reverse.Offer(2, 1, 0x111, m.pdus[1]));
  const auto b = reverse.Offer(2, 1, 0x112, m.pdus[0]);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->upper_pdu, data);
  EXPECT_EQ(b->seq_auth, 0x100u);
}

TEST(SegmentReassemblerTest, AStalePartialIsReplacedByTheSameSeqZeroLater) {
  Bytes first(20, 0x11), second(20, 0x22);
  const auto old_message = MeshMessageCodec::Split(first, true, 1, 0x0010);
  // 0x0010 and 0x2010 are equal in their low 13 bits. If the old first segment were kept, the new
  // second one would complete a message mixed from 0x11 and 0x22 bytes.
  const auto new_message = MeshMessageCodec::Split(second, true, 1, 0x2010);  // same SeqZero
  SegmentReassembler r;
  EXPECT_FALSE(r.Offer(3, 1, 0x0010, old_message.pdus[0]));  // its second segment never comes
  EXPECT_FALSE(r.Offer(3, 1, 0x2011, new_message.pdus[1]));
  const auto got = r.Offer(3, 1, 0x2012, new_message.pdus[0]);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->upper_pdu, second);
  EXPECT_EQ(got->seq_auth, 0x2010u);
}

TEST(SegmentReassemblerTest, KeepsAtMostSixteenPartials) {
  SegmentReassembler r;
  // Forty different sources each leave a two-segment message half done, so the table must discard
  // some to stay at its cap.
  for (std::uint32_t i = 0; i < 40; ++i) {
    const auto m = MeshMessageCodec::Split(Bytes(20, 1), true, 1, 0x1000 + i * 4);
    r.Offer(static_cast<std::uint16_t>(10 + i), 1, 0x1000 + i * 4, m.pdus[0]);
  }
  EXPECT_EQ(r.PartialCount(), SegmentReassembler::kMaxPartials);
  for (const Bytes& bad : {Bytes{}, Bytes{0x80, 0x00}}) EXPECT_FALSE(r.Offer(1, 1, 1, bad));
}

TEST(MeshMessageCodecTest, AccessRoundTripsUnderBothKeys) {
  const MeshMessageCodec::Session session(kNetKey, kAppKey, 0x0001, 0);
  EXPECT_EQ(session.Aid(), 0x26);  // k4 of this application key
  struct Case {
    bool device;
    std::size_t params;
  };
  // With the opcode and the 4-byte TransMIC the upper PDUs are 10, 37, 24 and 5 bytes long, that
  // is one, four, two and one PDUs. The 24-byte case fills its last segment exactly.
  for (const Case c : {Case{false, 3}, Case{false, 30}, Case{true, 19}, Case{true, 0}}) {
    Bytes params(c.params);
    for (std::size_t i = 0; i < params.size(); ++i) params[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t opcode = c.device ? 0x00 : 0xF01102;
    const auto message =
        c.device ? MeshMessageCodec::EncodeDeviceKeyAccess(session, kDevKey, opcode, params, 0x0002,
                                                           0x123456)
                 : MeshMessageCodec::EncodeAccess(session, opcode, params, 0x0002, 0x123456);
    SegmentReassembler r;
    std::optional<ReassembledPdu> pdu;
    for (std::size_t i = 0; i < message.pdus.size(); ++i) {
      // Only the result of the last Offer survives the loop, so the message has to complete on its
      // final PDU.
      pdu = r.Offer(0x0001, 0x0002, static_cast<std::uint32_t>(0x123456 + i), message.pdus[i]);
    }
    ASSERT_TRUE(pdu);
    const auto access = MeshMessageCodec::DecodeReassembled(
        session, c.device ? std::optional(kDevKey) : std::nullopt, *pdu);
    ASSERT_TRUE(access) << c.params;
    EXPECT_EQ(access->opcode, opcode);
    EXPECT_EQ(access->parameters, params);
    EXPECT_EQ(access->source, 0x0001);
    EXPECT_EQ(access->destination, 0x0002);
    // The wrong key, or none, opens nothing and raises nothing.
    const std::optional<Bytes> wrong =
        c.device ? std::optional<Bytes>() : std::optional<Bytes>(kDevKey);
    if (c.device) EXPECT_FALSE(MeshMessageCodec::DecodeReassembled(session, wrong, *pdu));
    ReassembledPdu tampered = *pdu;
    // The last byte belongs to the TransMIC, so a single flipped bit there must make decryption
    // fail.
    tampered.upper_pdu.back() ^= 1;
    EXPECT_FALSE(MeshMessageCodec::DecodeReassembled(session, kDevKey, tampered));
  }
}

TEST(NetworkLayerTest, ShortOrForeignPdusOpenToNothing) {
  const NetworkKeys keys = MeshCrypto::K2(kNetKey, Bytes{0x00});
  // Header and addresses take 9 bytes and the MIC 4, so 13 bytes leave no room for a transport
  // payload.
  EXPECT_FALSE(NetworkLayer::Open(Bytes(13, 0), keys, 0));
  // The nonce repeats the CTL, TTL, sequence, source and IV index given to SealCore; Open has to
  // arrive at the same nonce from the PDU.
  const Bytes pdu = NetworkLayer::SealCore(MeshNonce::Network(false, 5, 9, 1, 0), false, 5, 9, 1, 2,
                                           H("4001020304"), keys, 0, 4);
  const NetworkKeys other = MeshCrypto::K2(kAppKey, Bytes{0x00});
  EXPECT_FALSE(NetworkLayer::Open(pdu, other, 0));
  const auto opened = NetworkLayer::Open(pdu, keys, 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->ttl, 5);
  EXPECT_EQ(opened->seq, 9u);
  EXPECT_EQ(opened->transport_pdu, H("4001020304"));
}

TEST(ConfigMessagesTest, ParametersAreLittleEndianAndPacked) {
  std::uint8_t packed[3] = {};
  // Two 12-bit indexes share three bytes, low bits first: 0x23, then 0x61 with the 1 of 0x123 in
  // its low nibble and the 6 of 0x456 in its high one, then 0x45.
  ConfigMessages::PackKeyIndexes(packed, 0x123, 0x456);
  EXPECT_EQ(Bytes(packed, packed + 3), H("236145"));
  // The buffer still holds the previous result, so this also shows that the bytes are overwritten
  // and not merged.
  ConfigMessages::PackKeyIndexes(packed, 0, 0);
  EXPECT_EQ(Bytes(packed, packed + 3), H("000000"));
  Bytes want = H("000000");
  want.insert(want.end(), kAppKey.begin(), kAppKey.end());
  EXPECT_EQ(ConfigMessages::AppKeyAddParams(0, 0, kAppKey), want);
  // Four 16-bit values, each with its low byte first: 0x0211 is written as 11 02.
  EXPECT_EQ(ConfigMessages::ModelAppBindParams(0x0005, 0, 0x0211, 0), H("0500000011020000"));
  EXPECT_THROW(ConfigMessages::AppKeyAddParams(0, 0, Bytes(15)), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::mesh
