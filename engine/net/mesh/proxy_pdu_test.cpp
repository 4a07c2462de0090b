/*
 * Tests proxy framing from three sides: splitting and joining as pure functions, the collector's
 * recovery from broken lists, and the sealed filter message. Expected bytes are written out by
 * hand, and a round trip over several MTUs checks that Segment and Reassemble agree. The collector
 * tests feed PDUs one at a time, as notifications would arrive.
 */
#include "engine/net/mesh/proxy_pdu.h"

#include <gtest/gtest.h>

#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_layers.h"

namespace lumora::mesh {
namespace {

// Takes Bytes rather than a view, so the tables below can pass braced byte lists.
Bytes Frame(ProxySar sar, std::uint8_t type, Bytes data) {
  return ProxyPdu::Frame(sar, type, data);
}

TEST(ProxyPduTest, SegmentsAgainstTheMtu) {
  Bytes pdu(29);
  for (std::size_t i = 0; i < pdu.size(); ++i) pdu[i] = static_cast<std::uint8_t>(i);
  // MTU 20 leaves 19 bytes for data, so 29 bytes split into 19 and 10, and the framing byte makes
  // them 20 and 11.
  const auto at20 = ProxyPdu::Segment(pdu, 0, 20);
  ASSERT_EQ(at20.size(), 2u);
  EXPECT_EQ(at20[0][0], 0x40);
  EXPECT_EQ(at20[0].size(), 20u);
  EXPECT_EQ(at20[1][0], 0xC0);
  EXPECT_EQ(at20[1].size(), 11u);
  // The boundary case: 29 bytes and the framing byte fill MTU 30 exactly, so no split happens.
  const auto at30 = ProxyPdu::Segment(pdu, 0, 30);
  ASSERT_EQ(at30.size(), 1u);
  EXPECT_EQ(at30[0][0], 0x00);

  // The smallest legal MTU carries one data byte per PDU. Type 2 sits in the low bits beside the
  // SAR bits, hence 0x42, 0x82 and 0xC2.
  const auto at2 = ProxyPdu::Segment(Bytes{1, 2, 3}, 2, 2);
  ASSERT_EQ(at2.size(), 3u);
  EXPECT_EQ(at2[0], (Bytes{0x42, 1}));
  EXPECT_EQ(at2[1], (Bytes{0x82, 2}));
  EXPECT_EQ(at2[2], (Bytes{0xC2, 3}));
  // An empty message still yields one PDU, so the receiver learns of it.
  EXPECT_EQ(ProxyPdu::Segment(Bytes{}, 0, 2), std::vector<Bytes>{Bytes{0x00}});
  try {
    ProxyPdu::Segment(pdu, 0, 1);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "mtu: MTU must leave room for the framing byte.");
  }
  // Every split reassembles to the message.
  for (std::int32_t mtu : {2, 5, 20, 29, 30, 185}) {
    // MTU 29 is one byte too small for a single PDU and 30 just fits, so both sides of the
    // boundary are covered.
    const ProxyMessage back = ProxyPdu::Reassemble(ProxyPdu::Segment(pdu, 0, mtu));
    EXPECT_TRUE(back.complete) << mtu;
    EXPECT_EQ(back.message, pdu) << mtu;
  }
}

// In "first, first, last" the second first segment restarts the message, which is why byte 1 is
// missing from the result.
TEST(ProxyPduTest, ReassembleTable) {
  struct Case {
    const char* what;
    std::vector<Bytes> pdus;
    bool complete;
    Bytes message;
  };
  const Case cases[] = {
      {"first then continuation of another type",
       {Frame(ProxySar::First, 0, {1}), Frame(ProxySar::Continuation, 2, {2})},
       false,
       {}},
      {"first, first, last",
       {Frame(ProxySar::First, 0, {1}), Frame(ProxySar::First, 0, {2}),
        Frame(ProxySar::Last, 0, {3})},
       true,
       {2, 3}},
      {"empty complete", {Frame(ProxySar::Complete, 0, {})}, true, {}},
      {"empty pdu", {Bytes{}}, false, {}},
      {"last alone", {Frame(ProxySar::Last, 0, {1})}, false, {}},
      {"complete after first",
       {Frame(ProxySar::First, 0, {1}), Frame(ProxySar::Complete, 0, {2})},
       false,
       {}},
  };
  for (const Case& c : cases) {
    const ProxyMessage m = ProxyPdu::Reassemble(c.pdus);
    EXPECT_EQ(m.complete, c.complete) << c.what;
    // The message is compared only for completed cases; for the others the flag alone matters.
    if (c.complete) EXPECT_EQ(m.message, c.message) << c.what;
  }
}

// Each jammed list is followed by a good message, which must still come through.
TEST(ProxyPduCollectorTest, AListThatCannotCompleteNeverSilencesTheReceiver) {
  const Bytes good_first = Frame(ProxySar::First, 0, {7, 8});
  const Bytes good_last = Frame(ProxySar::Last, 0, {9});
  struct Case {
    const char* what;
    std::vector<Bytes> jam;
  };
  const Case cases[] = {
      {"a continuation first", {Frame(ProxySar::Continuation, 0, {1})}},
      {"a last segment first", {Frame(ProxySar::Last, 0, {1})}},
      {"a complete PDU after an unfinished first",
       {Frame(ProxySar::First, 0, {1}), Frame(ProxySar::Complete, 0, {2})}},
      {"an empty PDU", {Bytes{}}},
      {"an empty PDU after a first", {Frame(ProxySar::First, 0, {1}), Bytes{}}},
      {"a continuation of another type",
       {Frame(ProxySar::First, 0, {1}), Frame(ProxySar::Continuation, 1, {2})}},
      {"an unfinished first alone", {Frame(ProxySar::First, 0, {1})}},
  };
  for (const Case& c : cases) {
    ProxyPduCollector collector;
    // None of the jams may yield a message, not even the one holding a complete PDU: behind an
    // unfinished first segment it is dropped with the list.
    for (const Bytes& p : c.jam) EXPECT_FALSE(collector.Offer(p)) << c.what;
    EXPECT_FALSE(collector.Offer(good_first)) << c.what;
    const auto m = collector.Offer(good_last);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->message, (Bytes{7, 8, 9})) << c.what;
    // A completed message must leave nothing behind that could mix with the next one.
    EXPECT_EQ(collector.Held(), 0u);
  }
}

TEST(ProxyPduCollectorTest, NeverHoldsMoreThanFourKibibytes) {
  ProxyPduCollector collector;
  EXPECT_FALSE(collector.Offer(Frame(ProxySar::First, 0, Bytes(100, 1))));
  // Every PDU is 101 bytes with its framing. Forty make 4040 bytes and are kept; the forty-first
  // brings 4141, over the limit, and the list is cleared. Later continuations have no first
  // segment and are dropped as they come.
  for (int i = 0; i < 100; ++i) {
    collector.Offer(Frame(ProxySar::Continuation, 0, Bytes(100, 1)));
    EXPECT_LE(collector.Held() * 101, ProxyPduCollector::kMaxBytes + 101);
  }
  // Succeeds because the list is empty by now; a first segment still held would have made this PDU
  // fail.
  EXPECT_TRUE(collector.Offer(Frame(ProxySar::Complete, 0, {5})));
}

TEST(ProxyConfigTest, SetFilterTypeIsSealedUnderTheProxyNonce) {
  const Bytes net_key = HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
  const NetworkKeys keys = MeshCrypto::K2(net_key, Bytes{0x00});
  const auto pdus = ProxyConfig::SetFilterType(keys, 0x0001, 0x42, 0, ProxyConfig::kRejectList, 20);
  ASSERT_EQ(pdus.size(), 1u);  // 7 + 2 + 2 + 8 = 19 bytes: one PDU at MTU 20
  // MTU 10 leaves 9 data bytes, so the 19 bytes split into 9, 9 and 1.
  EXPECT_EQ(ProxyConfig::SetFilterType(keys, 1, 0x42, 0, 1, 10).size(), 3u);
  const ProxyMessage m = ProxyPdu::Reassemble(pdus);
  ASSERT_TRUE(m.complete);
  EXPECT_EQ(m.type, kProxyTypeConfiguration);
  // Under the network nonce it does not open; under the proxy nonce it does.
  EXPECT_FALSE(NetworkLayer::Open(m.message, keys, 0));
  const Bytes nonce = MeshNonce::Proxy(0x42, 0x0001, 0);
  // Skips the 7 header bytes that are not encrypted under CCM; the last argument is the length of
  // the integrity check in bytes.
  const auto plain =
      MeshCrypto::AesCcmDecrypt(keys.encryption_key, nonce, ByteView(m.message).subspan(7), {}, 8);
  ASSERT_TRUE(plain);
  // The two bytes of destination 0x0000 come first, then the message: 0x00 and the reject list's
  // 0x01.
  EXPECT_EQ(*plain, (Bytes{0x00, 0x00, 0x00, 0x01}));
}

}  // namespace
}  // namespace lumora::mesh
