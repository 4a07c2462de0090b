/*
 * Checks the codec on packets assembled from small parts: a query against its exact bytes, answers
 * against the expected record list. Header, Labels and Rr build the parts and Cat joins them; a
 * few tests then patch a pointer or TTL byte whose offset is computed from the sizes of the parts
 * around it. Many malformed packets put an intact record next to the bad part, which shows whether
 * parsing stopped there or skipped it. The label, address and TXT helpers mostly run on record
 * lists made directly, without a packet.
 */
#include "engine/net/discovery/mdns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/discovery/mdns_test_packets.h"

namespace lumora::net {
namespace {

using mdns_test_packets::Bytes;
using mdns_test_packets::Cat;
using mdns_test_packets::Header;
using mdns_test_packets::Labels;
using mdns_test_packets::Rr;
using mdns_test_packets::SrvData;
using mdns_test_packets::Txt;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Record = Mdns::Record;
using Address4 = Record::Address4;

// The records own their strings, so a temporary packet may be passed.
std::vector<Record> Parse(const Bytes& packet) { return Mdns::ParseRecords(packet); }

TEST(MdnsQueryTest, PtrQueryIsTheExactThirtyThreeBytes) {
  const Bytes expected = {
      0,   0,   0,   0,   0,   1,    0,    0,    0,   0,   0, 0,  // header, QDCOUNT 1
      4,   '_', 'e', 'l', 'g', 4,    '_',  't',  'c', 'p', 5, 'l',
      'o', 'c', 'a', 'l', 0,   0x00, 0x0C, 0x00, 0x01};
  // 12 header bytes, 17 for the name (1 + 4, 1 + 4 and 1 + 5, then the zero byte) and 4 for type
  // 12 and class 1.
  ASSERT_EQ(expected.size(), 33u);
  EXPECT_EQ(Mdns::BuildPtrQuery("_elg._tcp.local"), expected);
}

TEST(MdnsQueryTest, EmptyLabelsAreDropped) {
  const Bytes plain = Mdns::BuildPtrQuery("_elg._tcp.local");
  // A zero-length label would be written as the byte that ends a name and cut it short, so
  // leading, doubled and trailing dots must give the same bytes as the plain name.
  for (const char* name : {"_elg._tcp.local.", "_elg.._tcp.local", "._elg._tcp..local.."}) {
    EXPECT_EQ(Mdns::BuildPtrQuery(name), plain) << name;
  }
}

TEST(MdnsQueryTest, OverlongLabelIsRefusedInsteadOfWritingAPointerByte) {
  // A label length has six bits, since the top two bits of its byte mark a pointer; 63 is the
  // largest that fits, and 64 must throw.
  const std::string label(64, 'a');
  EXPECT_THROW(Mdns::BuildPtrQuery(label + ".local"), std::invalid_argument);
  EXPECT_NO_THROW(Mdns::BuildPtrQuery(std::string(63, 'a') + ".local"));
}

TEST(MdnsQueryTest, QueryParsesBackToItsNameAndNoRecords) {
  const Bytes query = Mdns::BuildPtrQuery("_wled._tcp.local");
  std::size_t pos = Mdns::kHeaderSize;
  EXPECT_EQ(Mdns::ReadName(query, pos), "_wled._tcp.local");
  // Reading stops just past the zero byte, with the 4 bytes of type and class left.
  EXPECT_EQ(pos, query.size() - 4);
  EXPECT_THAT(Mdns::ParseRecords(query), IsEmpty());
}

// A typical answer: a question echoed, then PTR, SRV, TXT and A using compression pointers.
struct Answer {
  Bytes packet;
  // What the parser should return: one fewer than the packet holds, as the type 28 record is not
  // reported.
  std::vector<Record> records;
};

Answer TypicalAnswer() {
  // Offset 12: the question name "_elg._tcp.local".
  const Bytes question = Cat({Labels("_elg._tcp.local"), {0x00, 0x0C, 0x00, 0x01}});
  // 0xC0 0x0C is a pointer to offset 12, where the question name starts.
  const Bytes service_ptr = {0xC0, 0x0C};
  // Instance name written in full once, as the PTR target, then pointed at.
  const std::size_t ptr_rdata_at = 12 + question.size() + 2 + 10;
  const Bytes instance = Cat({{3, 'K', 'e', 'y'}, {0xC0, 0x0C}});
  // The PTR data starts after the 12-byte header, the 21-byte question, the 2-byte owner pointer
  // and the 10 fixed record bytes: 12 + 21 + 2 + 10 = 45. The offset fits the pointer's low byte
  // because it is below 256.
  const Bytes instance_ptr = {0xC0, static_cast<std::uint8_t>(ptr_rdata_at)};
  const Bytes host = Labels("elgato-key.local");
  Answer a;
  // The counts give one question and 2 + 0 + 3 = 5 records, so the parser must go on past the
  // answer section to reach the last three.
  a.packet = Cat({Header(1, 2, 0, 3), question, Rr(service_ptr, Mdns::kTypePtr, instance),
                  Rr(instance_ptr, Mdns::kTypeSrv, SrvData(9123, host)),
                  Rr(instance_ptr, Mdns::kTypeTxt, Txt({"mf=Elgato", "id=3C:6A"})),
                  Rr(Labels("elgato-key.local"), Mdns::kTypeA, {192, 168, 1, 40}),
                  Rr(Labels("other.local"), 28, Bytes(16, 0xFE))});
  a.records = {Record::Ptr("_elg._tcp.local", "Key._elg._tcp.local"),
               Record::Srv("Key._elg._tcp.local", 9123, "elgato-key.local"),
               Record::Txt("Key._elg._tcp.local", {"mf=Elgato", "id=3C:6A"}),
               Record::A("elgato-key.local", Address4({192, 168, 1, 40}))};
  return a;
}

TEST(MdnsParseTest, TypicalAnswerWithCompression) {
  const Answer a = TypicalAnswer();
  EXPECT_EQ(Parse(a.packet), a.records);
  EXPECT_EQ(Mdns::InstanceLabel(Parse(a.packet), "_elg._tcp.local"), "Key");
}

TEST(MdnsParseTest, PacketsShorterThanTheHeaderYieldNothing) {
  const Bytes header = Header(0, 1);
  // The header announces a record, but its first 0 to 11 bytes are not a whole header.
  for (std::size_t n = 0; n < Mdns::kHeaderSize; ++n) {
    EXPECT_THAT(Parse(Bytes(header.begin(), header.begin() + n)), IsEmpty()) << n;
  }
}

TEST(MdnsParseTest, SecondRecordCutAnywhereLeavesOnlyTheFirst) {
  const Bytes first = Rr(Labels("a.local"), Mdns::kTypeA, {10, 0, 0, 1});
  const Bytes second = Rr(Labels("b.local"), Mdns::kTypeSrv, SrvData(80, Labels("host.local")));
  const Bytes whole = Cat({Header(0, 2), first, second});
  const std::size_t second_at = Mdns::kHeaderSize + first.size();
  ASSERT_EQ(Parse(whole).size(), 2u);
  // Starts with the second record missing altogether and ends one byte short of the whole packet;
  // at each cut a half-read record must not be reported.
  for (std::size_t n = second_at; n < whole.size(); ++n) {
    EXPECT_THAT(Parse(Bytes(whole.begin(), whole.begin() + n)),
                ElementsAre(Record::A("a.local", Address4({10, 0, 0, 1}))))
        << "cut at " << n;
  }
}

TEST(MdnsParseTest, TruncatedAnswerNeverReadsPastTheCut) {
  // Every prefix of a real answer parses to a prefix of its records.
  const Answer a = TypicalAnswer();
  for (std::size_t n = 0; n <= a.packet.size(); ++n) {
    const auto got = Parse(Bytes(a.packet.begin(), a.packet.begin() + n));
    // An assertion, because the three-iterator std::equal below would read past a.records if got
    // were longer.
    ASSERT_LE(got.size(), a.records.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), a.records.begin())) << "cut at " << n;
  }
}

TEST(MdnsParseTest, PointerToItselfStopsAfterTheLimitJustPastThePointer) {
  // The name at offset 12 is the pointer 0xC0 0x0C, which leads to offset 12 again, so a limit on
  // the jumps is what ends the read. Position must end at 14, past the first pointer, however many
  // jumps followed.
  const Bytes packet = Cat({Header(0, 1), {0xC0, 0x0C}, {0x00, 0x01}});
  std::size_t pos = Mdns::kHeaderSize;
  EXPECT_EQ(Mdns::ReadName(packet, pos), "");
  EXPECT_EQ(pos, Mdns::kHeaderSize + 2);
}

TEST(MdnsParseTest, PointerLoopAfterALabelKeepsWhatWasReadBeforeIt) {
  // "x.local" then a record whose owner is the label "a" pointing back to itself: the loop would
  // grow the name without end, so parsing stops there.
  const Bytes packet = Cat({Header(0, 2),
                            Rr(Labels("x.local"), Mdns::kTypeA, {1, 2, 3, 4}),
                            {1, 'a', 0xC0, 0x00},
                            {0x00, 0x01}});
  const std::size_t loop_at = Mdns::kHeaderSize + Rr(Labels("x.local"), 1, {1, 2, 3, 4}).size();
  Bytes fixed = packet;
  // loop_at is 12 + 23 = 35; the pointer's low byte is set to it, so each jump reads the label "a"
  // again.
  fixed[loop_at + 3] = static_cast<std::uint8_t>(loop_at);
  EXPECT_THAT(Parse(fixed), ElementsAre(Record::A("x.local", Address4({1, 2, 3, 4}))));
}

TEST(MdnsParseTest, ForwardAndBackwardPointersAreFollowed) {
  // The owner points at a name that follows the record (allowed, if unusual).
  Bytes packet = Cat({Header(0, 1),
                      {0xC0, 0x00},
                      {0x00, 0x01, 0, 1, 0, 0, 0, 0, 0, 4},
                      {7, 7, 7, 7},
                      Labels("later.local")});
  // The owner's pointer must lead past itself (2), the fixed fields (10) and the address (4): 12 +
  // 2 + 10 + 4 = 28.
  packet[Mdns::kHeaderSize + 1] = static_cast<std::uint8_t>(Mdns::kHeaderSize + 2 + 10 + 4);
  EXPECT_THAT(Parse(packet), ElementsAre(Record::A("later.local", Address4({7, 7, 7, 7}))));
}

TEST(MdnsParseTest, PointerPastTheEndEndsParsing) {
  // 0xC3 0xFF points to offset 0x3FF = 1023, far outside this packet.
  const Bytes packet = Cat({Header(0, 2), Rr(Labels("a.local"), Mdns::kTypeA, {1, 1, 1, 1}),
                            Rr({0xC3, 0xFF}, Mdns::kTypeA, {2, 2, 2, 2})});
  EXPECT_THAT(Parse(packet), ElementsAre(Record::A("a.local", Address4({1, 1, 1, 1}))));
}

TEST(MdnsParseTest, UnusableRecordsAreSkippedAndTheNextStillParsed) {
  // An A record with 16 data bytes, types 28 and 13, and an SRV record with 5 bytes (fewer than
  // the 6 before its target) are not reported; their data length still tells where the next record
  // starts.
  const Bytes packet = Cat({Header(0, 5), Rr(Labels("a16.local"), Mdns::kTypeA, Bytes(16, 1)),
                            Rr(Labels("aaaa.local"), 28, Bytes(16, 2)),
                            Rr(Labels("srv5.local"), Mdns::kTypeSrv, {0, 0, 0, 0, 0x1F}),
                            Rr(Labels("hinfo.local"), 13, Txt({"cpu", "os"})),
                            Rr(Labels("ok.local"), Mdns::kTypeA, {10, 1, 2, 3})});
  EXPECT_THAT(Parse(packet), ElementsAre(Record::A("ok.local", Address4({10, 1, 2, 3}))));
}

TEST(MdnsParseTest, SrvWithSixByteDataReadsItsTargetBeyondTheData) {
  // RDLENGTH 6 leaves no room for a target; the name read at data + 6 is the next record's owner.
  const Bytes packet =
      Cat({Header(0, 2), Rr(Labels("s.local"), Mdns::kTypeSrv, {0, 0, 0, 0, 0, 80}),
           Rr(Labels("n.local"), Mdns::kTypeA, {1, 2, 3, 4})});
  // The second record is still found at its own place: reading the target elsewhere does not move
  // the point where the SRV record ends.
  EXPECT_THAT(Parse(packet), ElementsAre(Record::Srv("s.local", 80, "n.local"),
                                         Record::A("n.local", Address4({1, 2, 3, 4}))));
}

TEST(MdnsParseTest, TxtStringsEndAtAnEmptyStringOrTheEndOfTheData) {
  struct Case {
    const char* what;
    Bytes data;
    std::optional<std::uint16_t> rdlength;
    std::vector<std::string> expected;
  };
  // In the second case the data is cut from 9 bytes to 8: "b=22" announces 4 bytes and 3 remain,
  // so it is dropped. The UTF-8 literal is split because the hex escape would otherwise take in
  // the "c" that follows.
  const std::vector<Case> cases = {
      {"empty string ends the list", Txt({"a=1", "", "b=2"}), std::nullopt, {"a=1"}},
      {"string longer than the data", Txt({"a=1", "b=22"}), 8, {"a=1"}},
      {"no data", {}, std::nullopt, {}},
      {"UTF-8 value",
       Txt({"name=K\xC3\xBC"
            "che"}),
       std::nullopt,
       {"name=K\xC3\xBC"
        "che"}},
  };
  for (const Case& c : cases) {
    // A trailing A record shows where the position went after the TXT data.
    Bytes data = c.data;
    if (c.rdlength) data.resize(*c.rdlength, 0);
    const Bytes packet = Cat({Header(0, 2), Rr(Labels("t.local"), Mdns::kTypeTxt, data),
                              Rr(Labels("z.local"), Mdns::kTypeA, {9, 9, 9, 9})});
    EXPECT_THAT(Parse(packet), ElementsAre(Record::Txt("t.local", c.expected),
                                           Record::A("z.local", Address4({9, 9, 9, 9}))))
        << c.what;
  }
}

TEST(MdnsParseTest, TxtDataRunningPastThePacketEndsParsing) {
  // The data length says 40 while 4 bytes follow, and the record is dropped whole, along with its
  // readable "a=1".
  const Bytes packet = Cat({Header(0, 1), Rr(Labels("t.local"), Mdns::kTypeTxt, Txt({"a=1"}), 40)});
  EXPECT_THAT(Parse(packet), IsEmpty());
}

TEST(MdnsParseTest, LabelsAreDecodedAsUtf8) {
  const std::string buero = "B\xC3\xBCro";  // "Büro"
  const Bytes packet =
      Cat({Header(0, 2),
           Rr(Labels("_elg._tcp.local"), Mdns::kTypePtr, Labels(buero + "._elg._tcp.local")),
           Rr(Labels("bad\xFF"
                     "byte.local"),
              Mdns::kTypeA, {1, 2, 3, 4})});
  const auto records = Parse(packet);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Target(), buero + "._elg._tcp.local");
  EXPECT_EQ(Mdns::InstanceLabel(records, "_elg._tcp.local"), buero);
  // An ill-formed byte becomes U+FFFD instead of leaking invalid text.
  EXPECT_EQ(records[1].Name(),
            "bad\xEF\xBF\xBD"
            "byte.local");
}

TEST(MdnsParseTest, IdFlagsClassAndTtlAreIgnored) {
  Bytes packet = Cat({Header(0, 1), Rr(Labels("q.local"), Mdns::kTypeA, {4, 3, 2, 1})});
  packet[2] = 0x00;  // a query's flags
  // Counted back from the end: 4 address bytes, 2 length bytes and the 4 TTL bytes themselves.
  const std::size_t ttl = packet.size() - 4 - 2 - 4;
  for (std::size_t i = ttl; i < ttl + 4; ++i) packet[i] = 0;  // TTL 0 (a goodbye)
  EXPECT_THAT(Parse(packet), ElementsAre(Record::A("q.local", Address4({4, 3, 2, 1}))));
}

TEST(MdnsLabelTest, FirstLabel) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // A leading dot leaves no text before it, so that name comes back whole.
  for (const Case& c : {Case{"Key Light._elg._tcp.local", "Key Light"}, Case{"plain", "plain"},
                        Case{".hidden.local", ".hidden.local"}, Case{"", ""}}) {
    EXPECT_EQ(Mdns::FirstLabel(c.name), c.expected) << c.name;
  }
}

TEST(MdnsLabelTest, InstanceLabelAndServiceSrvMatching) {
  const std::string service = "_wled._tcp.local";
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::optional<std::string> label;
    bool has_srv;
  };
  // An SRV owner counts only with a dot before the service, compared without regard to case. A PTR
  // with an empty target still gives a label, the empty one, which differs from nullopt. The last
  // case lists the SRV first to show that the PTR is preferred by kind, not by order.
  const std::vector<Case> cases = {
      {"PTR in capitals",
       {Record::Ptr("_WLED._TCP.LOCAL", "Desk._wled._tcp.local")},
       "Desk",
       false},
      {"SRV owner when there is no PTR",
       {Record::Srv("Shelf._WLED._tcp.local", 80, "shelf.local")},
       "Shelf",
       true},
      {"SRV without a dot before the service",
       {Record::Srv("x_wled._tcp.local", 80, "x.local")},
       std::nullopt,
       false},
      {"SRV of the bare service name", {Record::Srv(service, 80, "x.local")}, std::nullopt, false},
      {"PTR with an empty target", {Record::Ptr(service, "")}, "", false},
      {"PTR of another service",
       {Record::Ptr("_elg._tcp.local", "Key._elg._tcp.local")},
       std::nullopt,
       false},
      {"PTR wins over an earlier SRV",
       {Record::Srv("Old._wled._tcp.local", 80, "old.local"),
        Record::Ptr(service, "New._wled._tcp.local")},
       "New",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mdns::InstanceLabel(c.records, service), c.label) << c.what;
    EXPECT_EQ(Mdns::ServiceSrv(c.records, service).has_value(), c.has_srv) << c.what;
  }
}

TEST(MdnsLabelTest, MentionsTheServiceAndTheFirstAddress) {
  const Address4 first = boost::asio::ip::make_address_v4("127.0.0.5");
  struct Case {
    const char* what;
    std::vector<Record> records;
    bool mentions;
    std::optional<Address4> address;
  };
  // The mark has no domain, so it is matched inside a name, and an owner or a target is enough.
  // FirstAddress takes no service into account: the case of another service still gives its
  // address.
  const std::vector<Case> cases = {
      {"a PTR owner in capitals", {Record::Ptr("_ELG._TCP.local", "Key")}, true, std::nullopt},
      {"only a PTR target", {Record::Ptr("x.local", "Key._elg._tcp.local")}, true, std::nullopt},
      {"an SRV owner and its A record",
       {Record::Srv("Key._elg._tcp.local", 9123, "key.local"), Record::A("key.local", first),
        Record::A("other.local", boost::asio::ip::make_address_v4("127.0.0.6"))},
       true,
       first},
      {"another service's A record",
       {Record::Ptr("_wled._tcp.local", "Strip._wled._tcp.local"), Record::A("strip.local", first)},
       false,
       first},
      {"a TXT record only", {Record::Txt("Key._elg._tcp.local", {"md=x"})}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mdns::Mentions(c.records, "_elg._tcp"), c.mentions) << c.what;
    EXPECT_EQ(Mdns::FirstAddress(c.records), c.address) << c.what;
  }
}

TEST(MdnsLabelTest, TxtStringsJoinTheAcceptedTxtRecordsInOrder) {
  // The third TXT record has an empty list and adds no string.
  const std::vector<Record> records = {
      Record::Txt("Key._elg._tcp.local", {"md=x", "pv=1"}),
      Record::Ptr("_elg._tcp.local", "Key._elg._tcp.local"),
      Record::Txt("Other._hue._tcp.local", {"bridgeid=2"}),
      Record::Txt("Key._elg._tcp.local", {}),
      Record::Txt("Key._elg._tcp.local", {"id=3"}),
  };
  const auto elgato = [](std::string_view owner) { return owner.starts_with("Key."); };
  struct Case {
    const char* what;
    std::function<bool(std::string_view)> owner;
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      {"every owner", nullptr, {"md=x", "pv=1", "bridgeid=2", "id=3"}},
      {"one owner", elgato, {"md=x", "pv=1", "id=3"}},
      {"no owner", [](std::string_view) { return false; }, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mdns::TxtStrings(records, c.owner), c.strings) << c.what;
  }
  EXPECT_TRUE(Mdns::TxtStrings({}).empty());
}

TEST(MdnsRecordTest, EqualityComparesTxtByContent) {
  EXPECT_EQ(Record::Txt("a.local", {"x=1"}), Record::Txt("a.local", {"x=1"}));
  EXPECT_NE(Record::Txt("a.local", {"x=1"}), Record::Txt("a.local", {"x=2"}));
  // Same name, same target and port 0 on both sides: just the type tells these two apart.
  EXPECT_NE(Record::Ptr("a.local", "b"), Record::Srv("a.local", 0, "b"));
}

}  // namespace
}  // namespace lumora::net
