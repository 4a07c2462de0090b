/*
 * Checks the codec against the independent wire helpers of the fake light, and the command bodies
 * against literal JSON. A queued random source makes nonces predictable, so the tests can rebuild
 * the light's answers and compare derived keys with fixed values. Frames made by the codec are
 * unpacked with false as the last argument, the light's answers with true. The exchange tests
 * depend on the order in which the codec draws its random bytes.
 */
#include "engine/lights/tuya/tuya_codec.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_commands.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_test_bytes.h"
#include "testing/tuya/fake_tuya_wire.h"

namespace lumora::tuya {
namespace {

namespace wire = testing::tuya_wire;
using test::Hex;
using test::ToHex;

constexpr std::string_view kLocal = "0123456789abcdef";

// Hands out the queued byte strings in order; bytes of 0xEE once they run out.
struct QueuedRandom {
  // The queue is shared with the lambda that Source returns, so copies of the source drain one
  // queue and strings pushed later still arrive.
  std::shared_ptr<std::deque<Bytes>> queue = std::make_shared<std::deque<Bytes>>();
  void Push(Bytes b) { queue->push_back(std::move(b)); }
  RandomSource Source() const {
    return [q = queue](std::span<std::uint8_t> out) {
      // A queued string has to be at least as long as the request, because out.size() bytes are
      // copied from it. The codec asks for 16 bytes per exchange nonce and 12 per version 3.5
      // frame.
      Bytes next = q->empty() ? Bytes(out.size(), 0xEE) : q->front();
      if (!q->empty()) q->pop_front();
      std::copy_n(next.begin(), out.size(), out.begin());
    };
  }
};

// Sixteen consecutive bytes: Range(0x10) is 10, 11 and so on up to 1f, easy to recognise in a
// failed comparison.
Bytes Range(std::uint8_t from) {
  Bytes b(16);
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(from + i);
  return b;
}

// The light's command 4 answer, as the fake light builds it.
Bytes Answer(TuyaVersion version, const Bytes& local_nonce, const Bytes& remote_nonce,
             bool good_proof = true) {
  const wire::Bytes key(kLocal.begin(), kLocal.end());
  auto proof = wire::Hmac(key, local_nonce);
  // One flipped bit spoils the proof before the frame is sealed, so the frame itself still unpacks
  // and the proof check is what refuses it.
  if (!good_proof) proof[3] ^= 0x10;
  wire::Bytes body = remote_nonce;
  body.insert(body.end(), proof.begin(), proof.end());
  if (version == TuyaVersion::V34) {
    return wire::Frame55AA(1, 4, 0, wire::EcbEncrypt(key, body), key);
  }
  // Four zero bytes go before the body in this format. CompleteSession reads the nonce from offset
  // 0 of the payload, so Unpack must remove them, which is why answers are unpacked with true.
  wire::Bytes plain{0, 0, 0, 0};
  plain.insert(plain.end(), body.begin(), body.end());
  return wire::Frame6699(1, 4, plain, key, wire::Bytes(12, 7));
}

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  // A call that does not throw yields this text, so the comparison fails with a readable
  // difference.
  return "(no error)";
}

TEST(TuyaCodecTest, SequenceNumbersStartAtOne) {
  for (TuyaVersion v : {TuyaVersion::V33, TuyaVersion::V34, TuyaVersion::V35}) {
    // Without a random source the codec uses the system's, which is fine here as only sequence
    // numbers are compared.
    TuyaCodec codec(kLocal, v);
    const TuyaFrame first =
        TuyaFrameCodec::Unpack(codec.Encode(9, AsBytes("{}")), codec.FrameKey(), false);
    const TuyaFrame second =
        TuyaFrameCodec::Unpack(codec.Encode(9, AsBytes("{}")), codec.FrameKey(), false);
    EXPECT_EQ(first.Sequence, 1u);
    EXPECT_EQ(second.Sequence, 2u);
  }
}

TEST(TuyaCodecTest, Version33PutsTheHeaderInTheClearBeforeTheCipher) {
  TuyaCodec codec(kLocal, TuyaVersion::V33);
  const wire::Bytes key(kLocal.begin(), kLocal.end());
  const TuyaFrame set =
      TuyaFrameCodec::Unpack(codec.Encode(7, AsBytes(R"({"dps":{"1":true}})")), {}, false);
  // Command 7 carries the header, so the payload must be longer than its 15 bytes before first(15)
  // and subspan(15) are taken.
  ASSERT_GT(set.Payload.size(), 15u);
  EXPECT_EQ(ToHex(ByteView(set.Payload).first(15)), "332e33000000000000000000000000");
  EXPECT_EQ(wire::Text(*wire::EcbDecrypt(key, ByteView(set.Payload).subspan(15))),
            R"({"dps":{"1":true}})");
  const TuyaFrame query = TuyaFrameCodec::Unpack(codec.Encode(10, AsBytes("{}")), {}, false);
  // Command 10 goes without the header: two bytes of JSON are padded to a single 16-byte block.
  EXPECT_EQ(query.Payload.size(), 16u);
  EXPECT_EQ(wire::Text(*wire::EcbDecrypt(key, query.Payload)), "{}");
}

TEST(TuyaCodecTest, Version34EncryptsTheHeaderWithThePayload) {
  TuyaCodec codec(kLocal, TuyaVersion::V34);
  const wire::Bytes key(kLocal.begin(), kLocal.end());
  const Bytes query = codec.Encode(16, AsBytes("{}"));
  bool bad = false;
  const auto parsed = wire::Parse(query, key, bad);
  ASSERT_TRUE(parsed && !bad);
  // The size shows that no header was encrypted: 15 + 2 = 17 bytes would have needed two blocks.
  EXPECT_EQ(parsed->payload.size(), 16u);
  EXPECT_EQ(wire::Text(*wire::EcbDecrypt(key, parsed->payload)), "{}");
  const auto set = wire::Parse(codec.Encode(13, AsBytes("{}")), key, bad);
  ASSERT_TRUE(set && !bad);
  const std::string plain = wire::Text(*wire::EcbDecrypt(key, set->payload));
  // The twelve NULs are appended with an explicit count, since a string literal with embedded NULs
  // would be cut at the first one.
  EXPECT_EQ(plain, std::string("3.4") + std::string(12, '\0') + "{}");
}

TEST(TuyaCodecTest, Version35SealsWithAFreshNonce) {
  QueuedRandom random;
  random.Push(Hex("0102030405060708090a0b0c"));
  TuyaCodec codec(kLocal, TuyaVersion::V35, random.Source());
  const Bytes frame = codec.Encode(13, AsBytes("{}"));
  // The nonce travels in the clear, 18 bytes into the frame, so the queued bytes must show up
  // there unchanged.
  EXPECT_EQ(ToHex(ByteView(frame).subspan(18, 12)), "0102030405060708090a0b0c");
  bool bad = false;
  const auto parsed = wire::Parse(frame, wire::Bytes(kLocal.begin(), kLocal.end()), bad);
  ASSERT_TRUE(parsed && !bad);
  // Opening the frame gives the header and JSON directly; this version has no ECB layer inside.
  EXPECT_EQ(wire::Text(parsed->payload), std::string("3.5") + std::string(12, '\0') + "{}");
}

TEST(TuyaCodecTest, DecodingByVersion) {
  const wire::Bytes key(kLocal.begin(), kLocal.end());
  const std::string header33 = std::string("3.3") + std::string(12, '\0');
  const std::string header34 = std::string("3.4") + std::string(12, '\0');
  auto cipher = [&](std::string_view text) { return wire::EcbEncrypt(key, wire::Of(text)); };
  auto join = [](std::string_view a, const wire::Bytes& b) {
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  struct Case {
    TuyaVersion version;
    Bytes payload;
    std::optional<std::string> text;
  };
  // The cases cover a header with nothing behind it, payloads with and without the header for each
  // version, and NUL bytes around the text. The padded text is built with the explicit length 10
  // (two NULs, seven characters, one NUL), because its leading NUL would otherwise make the string
  // empty. Two NULs alone count as no text.
  const std::vector<Case> cases = {
      {TuyaVersion::V33, Bytes(header33.begin(), header33.end()), std::nullopt},
      {TuyaVersion::V33, join(header33, cipher(R"({"dps":{}})")), R"({"dps":{}})"},
      {TuyaVersion::V33, cipher(R"({"a":1})"), R"({"a":1})"},
      {TuyaVersion::V33, cipher(std::string("\0\0{\"a\":1}\0", 10)), R"({"a":1})"},
      {TuyaVersion::V34, cipher(header34 + "{}"), "{}"},
      {TuyaVersion::V34, cipher("{}"), "{}"},
      {TuyaVersion::V35, Bytes{'3', '.', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '{', '}'}, "{}"},
      {TuyaVersion::V35, Bytes{'{', '}'}, "{}"},
      {TuyaVersion::V35, {}, std::nullopt},
      {TuyaVersion::V35, Bytes{0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    TuyaCodec codec(kLocal, c.version);
    EXPECT_EQ(codec.DecodeJson(TuyaFrame{1, 8, 0u, c.payload}), c.text)
        << static_cast<int>(c.version);
  }
}

// The expected key is in hex, for the fixed local key with nonces Range(0x10) and Range(0x20).
struct ExchangeCase {
  TuyaVersion version;
  std::string session_key;
};

class TuyaKeyExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(TuyaKeyExchangeTest, DerivesTheSessionKeyAndProvesTheLightsNonce) {
  const ExchangeCase c = GetParam();
  QueuedRandom random;
  // The exchange nonce is drawn first and takes this entry; the frame nonces of version 3.5 then
  // fall back to the 0xEE filler.
  random.Push(Range(0x10));
  TuyaCodec codec(kLocal, c.version, random.Source());
  const wire::Bytes key(kLocal.begin(), kLocal.end());

  // The local key is passed explicitly, not codec.FrameKey(), to pin down which key protects the
  // start frame.
  const TuyaFrame start = TuyaFrameCodec::Unpack(codec.BeginSession(), key, false);
  EXPECT_EQ(start.Command, 3u);
  // In version 3.4 Unpack leaves the payload encrypted, so the ECB layer is taken off here.
  const Bytes nonce =
      c.version == TuyaVersion::V34 ? *wire::EcbDecrypt(key, start.Payload) : start.Payload;
  EXPECT_EQ(nonce, Range(0x10));
  EXPECT_TRUE(codec.ExchangePending());

  const TuyaFrame answer =
      TuyaFrameCodec::Unpack(Answer(c.version, Range(0x10), Range(0x20)), key, true);
  const Bytes finish = codec.CompleteSession(answer);
  EXPECT_FALSE(codec.ExchangePending());
  // The finish frame is still sealed under the local key and proves the light's nonce.
  const TuyaFrame f = TuyaFrameCodec::Unpack(finish, key, false);
  EXPECT_EQ(f.Command, 5u);
  const Bytes proof = c.version == TuyaVersion::V34 ? *wire::EcbDecrypt(key, f.Payload) : f.Payload;
  EXPECT_EQ(ToHex(proof), ToHex(wire::Hmac(key, Range(0x20))));
  // With the finish frame built, the codec must have moved to the session key.
  EXPECT_EQ(ToHex(codec.FrameKey()), c.session_key);
  Key16 ln{}, rn{}, local{};
  std::copy_n(Range(0x10).begin(), 16, ln.begin());
  std::copy_n(Range(0x20).begin(), 16, rn.begin());
  std::copy_n(kLocal.begin(), 16, local.begin());
  // Calling the derivation directly with the same nonces must give the same key as the full
  // exchange, so a failure tells a wrong derivation from wrong nonce handling.
  EXPECT_EQ(ToHex(TuyaCodec::SessionKey(c.version, local, ln, rn)), c.session_key);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, TuyaKeyExchangeTest,
    ::testing::Values(ExchangeCase{TuyaVersion::V34, "176c295a595d7193d095f1ce05665ab6"},
                      ExchangeCase{TuyaVersion::V35, "a1f95f083497b6a15a1b28ac45d9819a"}));

TEST(TuyaCodecTest, ASessionKeyThatBeginsWithZeroStartsTheExchangeAgain) {
  for (TuyaVersion v : {TuyaVersion::V34, TuyaVersion::V35}) {
    Key16 ln{}, local{};
    std::copy_n(Range(0x10).begin(), 16, ln.begin());
    std::copy_n(kLocal.begin(), 16, local.begin());
    Key16 rn{};
    // Searches for a light's nonce whose derived key starts with zero, by counting in its first
    // two bytes: n = 258 gives rn[0] = 2 and rn[1] = 1. About one nonce in 256 qualifies, so the
    // loop ends early.
    for (int n = 0;; ++n) {
      rn.fill(0);
      rn[0] = static_cast<std::uint8_t>(n);
      rn[1] = static_cast<std::uint8_t>(n >> 8);
      if (TuyaCodec::SessionKey(v, local, ln, rn)[0] == 0) break;
    }
    // Version 3.5 also draws a frame nonce after each exchange nonce.
    QueuedRandom random;
    // The pushes follow the order of the draws: exchange nonce, frame nonce for version 3.5, then
    // the nonce of the restarted exchange. Without the middle entry the start frame would use up
    // Range(0x40).
    random.Push(Range(0x10));
    if (v == TuyaVersion::V35) random.Push(Bytes(12, 1));
    random.Push(Range(0x40));
    TuyaCodec codec(kLocal, v, random.Source());
    // The frame is not needed; the call puts the known nonce in place for the answer built below.
    codec.BeginSession();
    const Bytes remote(rn.begin(), rn.end());
    const TuyaFrame answer =
        TuyaFrameCodec::Unpack(Answer(v, Range(0x10), remote), AsBytes(kLocal), true);
    const TuyaFrame again =
        TuyaFrameCodec::Unpack(codec.CompleteSession(answer), AsBytes(kLocal), false);
    EXPECT_EQ(again.Command, 3u);
    EXPECT_TRUE(codec.ExchangePending());
    // The rejected key must not have been taken over, so frames are still checked with the local
    // key.
    EXPECT_EQ(AsText(codec.FrameKey()), kLocal);
    const Bytes nonce =
        v == TuyaVersion::V34
            ? *wire::EcbDecrypt(wire::Bytes(kLocal.begin(), kLocal.end()), again.Payload)
            : again.Payload;
    EXPECT_EQ(nonce, Range(0x40));
    // The new exchange completes against the new nonce.
    const TuyaFrame second =
        TuyaFrameCodec::Unpack(Answer(v, Range(0x40), Range(0x20)), AsBytes(kLocal), true);
    EXPECT_EQ(TuyaFrameCodec::Unpack(codec.CompleteSession(second), AsBytes(kLocal), false).Command,
              5u);
    EXPECT_FALSE(codec.ExchangePending());
  }
}

TEST(TuyaCodecTest, ExchangeFailures) {
  QueuedRandom random;
  random.Push(Range(0x10));
  TuyaCodec codec(kLocal, TuyaVersion::V35, random.Source());
  // This call comes before BeginSession on purpose: the pending check has to fire even though
  // command and length are right.
  EXPECT_EQ(MessageOf([&] {
              codec.CompleteSession(TuyaFrame{1, 4, 0u, Bytes(48)});
            }),
            "No session exchange is in progress.");
  codec.BeginSession();
  // The 48 bytes are long enough, so the command number is the sole reason to refuse.
  EXPECT_EQ(MessageOf([&] {
              codec.CompleteSession(TuyaFrame{1, 8, 0u, Bytes(48)});
            }),
            "Expected the session key answer, got command 8.");
  EXPECT_EQ(MessageOf([&] {
              // One byte short of the 16-byte nonce and 32-byte proof.
              codec.CompleteSession(TuyaFrame{1, 4, 0u, Bytes(47)});
            }),
            "Session key answer too short.");
  const TuyaFrame forged = TuyaFrameCodec::Unpack(
      Answer(TuyaVersion::V35, Range(0x10), Range(0x20), false), AsBytes(kLocal), true);
  EXPECT_THROW(codec.CompleteSession(forged), TuyaWrongKeyException);
  // The second attempt must fail in the same way, not with "No session exchange is in progress.",
  // which shows that a bad proof leaves the exchange open.
  EXPECT_EQ(MessageOf([&] { codec.CompleteSession(forged); }),
            "The light did not accept its local key.");
}

TEST(TuyaCodecTest, KeyRules) {
  struct Case {
    std::optional<std::string_view> text;
    bool is_key;
  };
  // The two bytes c3 a9 are one UTF-8 character. After 14 digits they make 16 bytes that are not
  // ASCII; after 15 they make 16 characters but 17 bytes. Both are refused.
  for (const Case& c : {Case{"0123456789abcdef", true}, Case{"0123456789abcde", false},
                        Case{"0123456789abcdefg", false}, Case{"0123456789abcd\xc3\xa9", false},
                        Case{"0123456789abcde\xc3\xa9", false}, Case{std::nullopt, false}}) {
    EXPECT_EQ(TuyaCodec::IsKey(c.text), c.is_key) << c.text.value_or("(none)");
  }
  try {
    TuyaCodec codec("short", TuyaVersion::V33);
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "localKey");
    EXPECT_NE(std::string(e.what()).find("A local key is 16 characters."), std::string::npos);
    // The message must not repeat the key that was passed in, or it could end up in a log.
    EXPECT_EQ(std::string(e.what()).find("short"), std::string::npos);
  }
}

TEST(TuyaCodecTest, HeaderlessCommands) {
  // The range runs past 64, the highest command in the list, so an accidental extra entry below 70
  // is caught too.
  for (std::uint32_t c = 0; c < 70; ++c) {
    const bool expected =
        c == 3 || c == 4 || c == 5 || c == 9 || c == 10 || c == 16 || c == 18 || c == 64;
    EXPECT_EQ(TuyaCommand::HasNoVersionHeader(c), expected) << c;
  }
}

TEST(TuyaCommandsTest, BodiesInTheirFixedOrder) {
  const std::vector<std::string> ids{"20", "22"};
  // The map holds one value of each kind; the default-constructed one has to be written as null.
  const TuyaDpMap dps{{"20", TuyaDpValue::Of(true)},
                      {"22", TuyaDpValue::Of(500)},
                      {"24", TuyaDpValue::Of("000003e803e8")},
                      {"25", TuyaDpValue()}};
  struct Case {
    TuyaRequest request;
    std::uint32_t command;
    std::string body;
  };
  // Bodies are compared as text, so member order counts, and so does the type of "t": a string in
  // the version 3.3 forms, a number next to "protocol".
  const std::vector<Case> cases = {
      {TuyaCommands::Query(TuyaVersion::V33, "dev", 17, &ids), 13,
       R"({"devId":"dev","uid":"dev","t":"17","dps":{"20":null,"22":null}})"},
      {TuyaCommands::Query(TuyaVersion::V34, "dev", 17), 16, "{}"},
      {TuyaCommands::Query(TuyaVersion::V35, "dev", 17), 16, "{}"},
      {TuyaCommands::Query(TuyaVersion::V33, "dev", 17), 10,
       R"({"gwId":"dev","devId":"dev","uid":"dev","t":"17"})"},
      {TuyaCommands::Set(TuyaVersion::V34, "dev", 17, dps), 13,
       R"({"protocol":5,"t":17,"data":{"dps":{"20":true,"22":500,"24":"000003e803e8","25":null}}})"},
      {TuyaCommands::Set(TuyaVersion::V33, "dev", 17, dps), 7,
       R"({"devId":"dev","uid":"dev","t":"17","dps":{"20":true,"22":500,"24":"000003e803e8","25":null}})"},
      {TuyaCommands::Heartbeat("dev"), 9, R"({"gwId":"dev","devId":"dev"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request.Command, c.command);
    EXPECT_EQ(AsText(c.request.Body), c.body);
  }
}

TEST(TuyaCommandsTest, ParseDps) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<TuyaDpMap> dps;
  };
  // Values that do not fit a data point are skipped one by one, which leaves an empty map: 1.5, an
  // object, an array and 18446744073709551615, which exceeds a signed 64-bit integer. None is
  // returned when there is no "dps" object at all. For a repeated id the last value wins.
  const std::vector<Case> cases = {
      {R"({"protocol":4,"t":1,"data":{"dps":{"20":true}}})",
       TuyaDpMap{{"20", TuyaDpValue::Of(true)}}},
      {R"({"dps":{"1":false,"2":"white","3":255,"4":null}})",
       TuyaDpMap{{"1", TuyaDpValue::Of(false)},
                 {"2", TuyaDpValue::Of("white")},
                 {"3", TuyaDpValue::Of(255)},
                 {"4", TuyaDpValue()}}},
      {R"({"dps":{"22":1.5,"23":{"x":1},"24":[1],"25":18446744073709551615}})", TuyaDpMap{}},
      {R"({"dps":{"1":1,"1":2}})", TuyaDpMap{{"1", TuyaDpValue::Of(2)}}},
      {R"({"dps":[1,2]})", std::nullopt},
      {R"({"data":{"dps":5}})", std::nullopt},
      {R"({"devId":"x"})", std::nullopt},
      {"[]", std::nullopt},
      {"data format error", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TuyaCommands::ParseDps(c.text), c.dps) << c.text.value_or("(none)");
  }
}

TEST(TuyaCommandsTest, Device22Refusals) {
  EXPECT_TRUE(TuyaCommands::IsDevice22Refusal("json obj data unvalid"));
  EXPECT_TRUE(TuyaCommands::IsDevice22Refusal("data format error"));
  // The match is case-sensitive, so the capitalised text is not a refusal.
  EXPECT_FALSE(TuyaCommands::IsDevice22Refusal("Data Unvalid"));
  EXPECT_FALSE(TuyaCommands::IsDevice22Refusal(std::nullopt));
}

}  // namespace
}  // namespace lumora::tuya
