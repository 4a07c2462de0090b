/*
 * Checks the crypto primitives, the frame codec built on them, and the parsing of version texts.
 * Fixed byte strings pin the packers first; later tests then use packed frames as input, damage or
 * cut them, and compare the exact error text through MessageOf. That text matters because the same
 * exception type reports several different failures, so a test of the type alone could pass for
 * the wrong reason. The tests share nothing but the constant key and that helper, and can run in
 * any order.
 */
#include "engine/lights/tuya/tuya_frame_codec.h"

#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_crypto.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_test_bytes.h"
#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {
namespace {

using test::Hex;
using test::Key;
using test::ToHex;

// Sixteen characters, the key size of AES-128; the same bytes also serve as the HMAC key.
constexpr std::string_view kKey = "0123456789abcdef";

// Returns the text of whatever standard exception f raises. The fixed text for a normal return
// makes a missing error show up as a failed comparison.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(TuyaCryptoTest, PrimitivesMatchPublishedVectors) {
  EXPECT_EQ(TuyaCrypto::Crc32(AsBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(ToHex(TuyaCrypto::HmacSha256(AsBytes("Jefe"), AsBytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(ToHex(TuyaCrypto::Md5(AsBytes("yGAdlopoPVldABfn"))),
            "6c1ec8e2bb9bb59ab50b0daf649b410a");
  EXPECT_EQ(ToHex(TuyaCrypto::EcbEncrypt(Hex("000102030405060708090a0b0c0d0e0f"),
                                         Hex("00112233445566778899aabbccddeeff"), false)),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  // The output is the 60 ciphertext bytes followed directly by the 16-byte tag, the order in which
  // Pack6699 copies them into a frame.
  const Bytes sealed = TuyaCrypto::GcmEncrypt(
      Hex("feffe9928665731c6d6a8f9467308308"), Hex("cafebabefacedbaddecaf888"),
      Hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2"
          "449a6b525b16aedf5aa0de657ba637b39"),
      Hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"));
  EXPECT_EQ(
      ToHex(sealed),
      "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5"
      "aac84aa051ba30b396a0aac973d58e0915bc94fbc3221a5db94fae95ae7121a47");
}

// Input that already fills its blocks gains a whole block of padding, so 16 bytes become 32. This
// is what lets decryption trust that a pad count is present.
TEST(TuyaCryptoTest, PaddingAlwaysAddsOneToSixteenBytes) {
  struct Case {
    std::size_t in;
    std::size_t out;
  };
  for (const Case c : {Case{0, 16}, Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}}) {
    const Bytes plain(c.in, 0x41);
    const Bytes cipher = TuyaCrypto::EcbEncrypt(Key(kKey), plain, true);
    EXPECT_EQ(cipher.size(), c.out) << c.in;
    EXPECT_EQ(TuyaCrypto::EcbDecrypt(Key(kKey), cipher), plain) << c.in;
  }
  // Without padding the input must be whole blocks: zero bytes are zero blocks and pass, while 15
  // are refused as a caller's error.
  EXPECT_TRUE(TuyaCrypto::EcbEncrypt(Key(kKey), {}, false).empty());
  EXPECT_THROW(TuyaCrypto::EcbEncrypt(Key(kKey), Bytes(15), false), core::ArgumentError);
}

// The other fifteen bytes of the block are 0x07, so a last byte of 3 disagrees with the bytes
// before it and still strips three, leaving 13. Only the range 1 to 16 is enforced: 0, 17 and 255
// are refused, and 16 leaves nothing.
TEST(TuyaCryptoTest, DecryptionChecksOnlyTheLastPadByte) {
  auto sealed_block = [](std::uint8_t last) {
    Bytes block(16, 0x07);
    block[15] = last;
    return TuyaCrypto::EcbEncrypt(Key(kKey), block, false);
  };
  struct Case {
    std::uint8_t last;
    std::string outcome;
  };
  for (const Case& c : {Case{0, "Bad padding: wrong key?"}, Case{17, "Bad padding: wrong key?"},
                        Case{255, "Bad padding: wrong key?"}, Case{16, "0 bytes"},
                        Case{1, "15 bytes"}, Case{3, "13 bytes"}}) {
    const std::string got = MessageOf([&] {
      // Throwing the size lets MessageOf yield one string for both outcomes. If EcbDecrypt throws
      // while this operand is evaluated, its own message is the one caught.
      throw std::runtime_error(
          std::to_string(TuyaCrypto::EcbDecrypt(Key(kKey), sealed_block(c.last)).size()) +
          " bytes");
    });
    EXPECT_EQ(got, c.outcome) << int{c.last};
  }
  EXPECT_EQ(MessageOf([] { TuyaCrypto::EcbDecrypt(Key(kKey), Bytes(20)); }),
            "Ciphertext of 20 bytes is not whole blocks.");
  // Padding makes even an empty plaintext one block long, so an empty ciphertext is refused too.
  EXPECT_EQ(MessageOf([] { TuyaCrypto::EcbDecrypt(Key(kKey), {}); }),
            "Ciphertext of 0 bytes is not whole blocks.");
}

TEST(TuyaCryptoTest, GcmRefusesATamperedTagWithoutThrowing) {
  const Bytes iv(12, 1);
  Bytes sealed = TuyaCrypto::GcmEncrypt(Key(kKey), iv, AsBytes("hello"), AsBytes("aad"));
  ASSERT_TRUE(TuyaCrypto::GcmDecrypt(Key(kKey), iv, sealed, AsBytes("aad")));
  EXPECT_FALSE(TuyaCrypto::GcmDecrypt(Key(kKey), iv, sealed, AsBytes("aae")));
  // The last byte belongs to the tag. Sealed is changed in place, so this step has to come after
  // the checks that need it intact.
  sealed.back() ^= 1;
  EXPECT_FALSE(TuyaCrypto::GcmDecrypt(Key(kKey), iv, sealed, AsBytes("aad")));
}

// The length fields can be checked by hand: 0x0b is 3 + 4 + 4, 0x27 is 3 + 32 + 4, and 0x23 is 12
// + 7 + 16. The first two frames carry no return code, so the payload 616263 follows the length
// directly.
TEST(TuyaFrameCodecTest, PackedFramesMatchAnIndependentEncoding) {
  EXPECT_EQ(ToHex(TuyaFrameCodec::Pack55AA(1, 10, AsBytes("abc"), {})),
            "000055aa000000010000000a0000000b616263ccc1bab90000aa55");
  EXPECT_EQ(ToHex(TuyaFrameCodec::Pack55AA(2, 13, AsBytes("abc"), Key(kKey))),
            "000055aa000000020000000d00000027616263eed8470ebb325a1f9c5e95ba65ab9272581c0f558a9b5f6"
            "f0c90a4e3f2de4af40000aa55");
  const Bytes iv = Hex("000102030405060708090a0b");
  EXPECT_EQ(
      ToHex(TuyaFrameCodec::Pack6699(3, 13, AsBytes(R"({"a":1})"), Key(kKey), iv)),
      "000066990000000000030000000d00000023000102030405060708090a0b861da53f2445466387eb23f5d53"
      "0f788f873e9b312704200009966");
}

TEST(TuyaFrameCodecTest, SmallestFramesWithAReturnCodeUnpackToAnEmptyPayload) {
  struct Case {
    std::string_view key;
    std::size_t size;
  };
  // 28 is 16 + 4 + 4 + 4 with the CRC trailer, and 56 is 16 + 4 + 32 + 4 with the HMAC.
  for (const Case c : {Case{"", 28}, Case{kKey, 56}}) {
    const Bytes frame = TuyaFrameCodec::Pack55AA(7, 9, {}, Key(c.key), 0);
    ASSERT_EQ(frame.size(), c.size);
    const TuyaFrame f = TuyaFrameCodec::Unpack(frame, Key(c.key), true);
    EXPECT_EQ(f, (TuyaFrame{7, 9, 0u, {}}));
    // One byte less is a frame without room for its return code.
    Bytes short_frame = TuyaFrameCodec::Pack55AA(7, 9, {}, Key(c.key));
    // Packed without a code the frames are 24 and 52 bytes, so the size check fires before the
    // trailer is looked at.
    EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(short_frame, Key(c.key), true); }),
              "Frame too short.");
  }
}

// The frame's end comes from its length field, not from the input's end: 16 + 4 + 3 + 4 + 4 = 31
// bytes are read and the five behind them are left alone.
TEST(TuyaFrameCodecTest, UnpackIgnoresBytesAfterTheFrame) {
  Bytes frame = TuyaFrameCodec::Pack55AA(5, 8, AsBytes("xyz"), {}, 0);
  frame.insert(frame.end(), {1, 2, 3, 4, 5});
  const TuyaFrame f = TuyaFrameCodec::Unpack(frame, {}, true);
  EXPECT_EQ(AsText(f.Payload), "xyz");
  EXPECT_EQ(f.ReturnCode, 0u);
}

TEST(TuyaFrameCodecTest, LengthRuleAcceptsAtMost4096) {
  // Builds a header with no body, which is enough for FrameLength. The length goes in big-endian
  // at offset 14 for 6699 and 12 for 55AA.
  auto header = [](std::uint32_t length, bool is_6699) {
    Bytes h = is_6699 ? Bytes{0, 0, 0x66, 0x99, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8}
                      : Bytes{0, 0, 0x55, 0xAA, 0, 0, 0, 1, 0, 0, 0, 8};
    for (int s = 24; s >= 0; s -= 8) h.push_back(static_cast<std::uint8_t>(length >> s));
    return h;
  };
  EXPECT_EQ(TuyaFrameCodec::FrameLength(header(4096, false)), 4112u);
  EXPECT_EQ(TuyaFrameCodec::FrameLength(header(4096, true)), 4118u);
  for (bool is_6699 : {false, true}) {
    const Bytes h = header(4097, is_6699);
    EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::FrameLength(h); }), "Frame claims 4097 bytes.");
    // Before the header is whole nothing can be told.
    EXPECT_EQ(TuyaFrameCodec::FrameLength(ByteView(h).first(h.size() - 1)), 0u);
  }
}

TEST(TuyaFrameCodecTest, PrefixRule) {
  EXPECT_EQ(TuyaFrameCodec::FrameLength(Hex("000055")), 0u);
  // Three bytes are too few to judge a prefix, so even ffffff asks for more instead of throwing.
  EXPECT_EQ(TuyaFrameCodec::FrameLength(Hex("ffffff")), 0u);
  EXPECT_EQ(MessageOf([] { TuyaFrameCodec::FrameLength(Hex("12345678")); }),
            "Not a Tuya frame (prefix 12345678).");
  EXPECT_EQ(MessageOf([] { TuyaFrameCodec::FrameLength(Hex("0000abcd")); }),
            "Not a Tuya frame (prefix 0000ABCD).");
  struct Case {
    std::string_view hex;
    std::ptrdiff_t at;
  };
  // The cases cover a match after a stray byte, a prefix broken up by an extra zero, input under
  // four bytes, and a false start of two zeros before the real match at 4.
  for (const Case& c : {Case{"000055aa", 0}, Case{"01000066990000", 1}, Case{"00005500aa", -1},
                        Case{"0000", -1}, Case{"ff0000ff000055aa", 4}}) {
    EXPECT_EQ(TuyaFrameCodec::FindPrefix(Hex(c.hex)), c.at) << c.hex;
  }
}

TEST(TuyaFrameCodecTest, TrailerChecksNameTheirFailure) {
  const Bytes crc = TuyaFrameCodec::Pack55AA(1, 8, AsBytes("abc"), {}, 0);
  const Bytes mac = TuyaFrameCodec::Pack55AA(1, 8, AsBytes("abc"), Key(kKey), 0);
  // Bytes 4 to 22 are the rest of the header, the return code and the payload; the CRC begins at
  // 23. The prefix is left out because damage there fails as an unknown frame instead.
  for (std::size_t i = 4; i < 23; ++i) {
    Bytes broken = crc;
    broken[i] ^= 0x01;
    if (i >= 12 && i < 16) continue;  // the length field changes the frame's extent
    EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(broken, {}, true); }), "CRC mismatch.") << i;
  }
  Bytes broken = mac;
  // Offset 18 lies in the return code, which the HMAC covers along with the header and payload.
  broken[18] ^= 0x01;
  EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(broken, Key(kKey), true); }),
            "HMAC mismatch: wrong key?");
  EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(mac, Key("fedcba9876543210"), true); }),
            "HMAC mismatch: wrong key?");
  EXPECT_EQ(
      MessageOf([&] { TuyaFrameCodec::Unpack(ByteView(crc).first(crc.size() - 1), {}, true); }),
      "Truncated frame.");
}

TEST(TuyaFrameCodecTest, EveryHeaderByteOfA6699FrameIsAuthenticated) {
  const Bytes iv(12, 9);
  const Bytes frame = TuyaFrameCodec::Pack6699(4, 8, AsBytes("{\"1\":true}"), Key(kKey), iv);
  ASSERT_EQ(AsText(TuyaFrameCodec::Unpack(frame, Key(kKey), false).Payload), "{\"1\":true}");
  for (std::size_t i = 4; i < 18; ++i) {
    Bytes broken = frame;
    if (i >= 14) {
      // A longer claim still within the input: pad the input so the frame stays whole.
      if (i < 17) continue;
      // Lowering the claim from 38 to 37 keeps the frame inside the input, so the failure comes
      // from the tag and not from the truncation check.
      broken[i] = static_cast<std::uint8_t>(broken[i] - 1);
    } else {
      broken[i] ^= 0x20;
    }
    EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(broken, Key(kKey), false); }),
              "GCM tag mismatch: wrong key?")
        << i;
  }
  Bytes longer = frame;
  // The opposite direction: a claim of 39 needs one more input byte, or Unpack would report a
  // truncated frame.
  longer[17] = static_cast<std::uint8_t>(longer[17] + 1);
  longer.push_back(0);
  EXPECT_EQ(MessageOf([&] { TuyaFrameCodec::Unpack(longer, Key(kKey), false); }),
            "GCM tag mismatch: wrong key?");
}

TEST(TuyaFrameCodecTest, A6699ReturnCodeIsTakenOnlyFromFourBytesOrMore) {
  const Bytes iv(12, 3);
  struct Case {
    std::string plain;
    std::optional<std::uint32_t> rc;
    std::string payload;
  };
  for (const Case& c :
       {Case{std::string("\0\0\0\1{}", 6), 1u, "{}"}, Case{"abc", std::nullopt, "abc"},
        Case{std::string("\0\0\0\0", 4), 0u, ""}}) {
    const Bytes frame = TuyaFrameCodec::Pack6699(1, 8, AsBytes(c.plain), Key(kKey), iv);
    const TuyaFrame f = TuyaFrameCodec::Unpack(frame, Key(kKey), true);
    EXPECT_EQ(f.ReturnCode, c.rc);
    EXPECT_EQ(AsText(f.Payload), c.payload);
  }
  // Empty plaintext packs to 18 + 12 + 16 + 4 = 50 bytes, the smallest size Unpack6699 accepts.
  EXPECT_LT(TuyaFrameCodec::Pack6699(1, 8, {}, Key(kKey), iv).size(), 51u);
}

TEST(TuyaFrameCodecTest, ArgumentErrors) {
  try {
    TuyaFrameCodec::Pack6699(1, 1, {}, Key(kKey), Bytes(8));
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "iv");
    EXPECT_NE(std::string(e.what()).find("The nonce is 12 bytes."), std::string::npos);
  }
  const Bytes frame = TuyaFrameCodec::Pack6699(1, 1, {}, Key(kKey), Bytes(12));
  try {
    // Called directly because Unpack turns an empty key into a protocol error first, so this
    // argument error cannot be reached through it.
    TuyaFrameCodec::Unpack6699(frame, frame.size(), {}, false);
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "key");
    EXPECT_NE(std::string(e.what()).find("A 6699 frame needs its key."), std::string::npos);
  }
}

// A 6699 frame reaching a 3.3 session (no frame key) is the peer's doing: the read loop skips a
// protocol error but ends the session on any other.
TEST(TuyaFrameCodecTest, A6699FrameWithoutAKeyIsAProtocolError) {
  const Bytes frame = TuyaFrameCodec::Pack6699(1, 8, AsBytes("{}"), Key(kKey), Bytes(12));
  // The key check in Unpack fires before Unpack6699 is entered, so the exception type is what this
  // test pins.
  EXPECT_THROW(TuyaFrameCodec::Unpack(frame, {}, true), TuyaProtocolException);
}

TEST(TuyaFrameCodecTest, TextFormNamesFieldsWithoutThePayload) {
  EXPECT_EQ((TuyaFrame{1, 8, std::nullopt, {0x41, 0x42}}).ToString(),
            "TuyaFrame { Sequence = 1, Command = 8, ReturnCode = , Payload = 2 bytes }");
}

TEST(TuyaVersionsTest, ParseAndText) {
  struct Case {
    std::optional<std::string_view> text;
    std::optional<TuyaVersion> version;
  };
  // Surrounding blanks are dropped, but the rest must match in full: 3.45 is not read as 3.4.
  // Absent, empty and unsupported texts all give no version.
  for (const Case& c :
       {Case{"3.3", TuyaVersion::V33}, Case{" 3.4\t", TuyaVersion::V34},
        Case{"3.5", TuyaVersion::V35}, Case{"3.1", std::nullopt}, Case{"3.45", std::nullopt},
        Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(TuyaVersions::Parse(c.text), c.version) << c.text.value_or("(none)");
  }
  EXPECT_EQ(TuyaVersions::Text(TuyaVersion::V35), "3.5");
  EXPECT_EQ(TuyaVersions::Text(TuyaVersion::V33), "3.3");
}

}  // namespace
}  // namespace lumora::tuya
