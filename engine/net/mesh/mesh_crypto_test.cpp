/*
 * Checks the mesh crypto, layer, identity and hex helpers against fixed vectors, comparing results
 * as lowercase hex text so that a mismatch is readable. Keys, nonces and messages go in through H
 * and results come out through X, so the byte-level tests also rely on HexUtil working. Besides
 * the vectors, the cases cover tampered, short and wrongly sized input, and whether each one
 * throws or gives an empty result.
 */
#include "engine/net/mesh/mesh_crypto.h"

#include <gtest/gtest.h>

#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_layers.h"
#include "engine/net/mesh/mesh_network_identity.h"

namespace lumora::mesh {
namespace {

Bytes H(std::string_view hex) { return HexUtil::ToBytes(hex); }
std::string X(ByteView b) { return HexUtil::ToHex(b); }

TEST(MeshCryptoTest, KeyFunctionsReproduceTheSampleData) {
  EXPECT_EQ(X(MeshCrypto::S1("test")), "b73cefbd641ef2ea598c2b6efb62f79c");
  EXPECT_EQ(
      X(MeshCrypto::K1(H("3216d1509884b533248541792b877f98"), H("2ba14ffa0df84a2831938d57d276cab4"),
                       H("5a09d60797eeb4478aada59db3352a0d"))),
      "f6ed15a8934afbe7d83e8dcb57fcf5d7");
  // Here p is the single byte 00, the same value the sample message test uses to derive its keys.
  const NetworkKeys k2 = MeshCrypto::K2(H("f7a2a44f8e8a8029064f173ddc1e2b00"), H("00"));
  EXPECT_EQ(k2.nid, 0x7F);
  EXPECT_EQ(X(k2.encryption_key), "9f589181a0f50de73c8070c7a6d27f46");
  EXPECT_EQ(X(k2.privacy_key), "4c715bd4a64b938f99b453351653124f");
  EXPECT_EQ(X(MeshCrypto::K3(H("f7a2a44f8e8a8029064f173ddc1e2b00"))), "ff046958233db014");
  EXPECT_EQ(MeshCrypto::K4(H("3216d1509884b533248541792b877f98")), 0x38);
}

TEST(MeshCryptoTest, NetworkIdentityOfTheSampleNetKey) {
  const MeshNetworkIdentity identity(H("7dd7364cd842ad18c17c2b820c84c3d6"));
  EXPECT_EQ(X(identity.IdentityKey()), "84396c435ac48560b5965385253e210c");
  EXPECT_EQ(X(identity.NetworkId()), "3ecaff672f673370");
  EXPECT_EQ(X(identity.NodeIdentityHash(H("34ae608fbbc1f2c6"), 0x1201)), "00861765aefcc57b");
}

TEST(MeshCryptoTest, SampleMessageOneSealsAndOpensByteForByte) {
  const NetworkKeys keys = MeshCrypto::K2(H("7dd7364cd842ad18c17c2b820c84c3d6"), H("00"));
  // The nonce must hold the same CTL, TTL, sequence number, source and IV index as the SealCore
  // call below, because Open rebuilds it from the header it unmasks.
  const Bytes nonce = MeshNonce::Network(true, 0, 1, 0x1201, 0x12345678);
  EXPECT_EQ(X(nonce), "00800000011201000012345678");
  // The MIC is 8 bytes because CTL is set and Open expects that size for control messages. The
  // result is 28 bytes: 1 for the NID, 6 of masked header, 2 of destination, 11 of transport PDU
  // and 8 of MIC.
  const Bytes pdu = NetworkLayer::SealCore(nonce, true, 0, 1, 0x1201, 0xFFFD,
                                           H("034b50057e400000010000"), keys, 0x12345678, 8);
  EXPECT_EQ(X(pdu), "68eca487516765b5e5bfdacbaf6cb7fb6bff871f035444ce83a670df");

  const auto opened = NetworkLayer::Open(pdu, keys, 0x12345678);
  // ASSERT ends the test here, since the lines below dereference the optional.
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ctl);
  EXPECT_EQ(opened->ttl, 0);
  EXPECT_EQ(opened->seq, 1u);
  EXPECT_EQ(opened->src, 0x1201);
  EXPECT_EQ(opened->dst, 0xFFFD);
  EXPECT_EQ(X(opened->transport_pdu), "034b50057e400000010000");
}

TEST(MeshCryptoTest, CcmGivesNothingForATamperedOrShortInput) {
  const Bytes key = H("63964771734fbd76e3b40519d1d94a48");
  const Bytes nonce(13, 7);
  const Bytes plain = H("00112233445566778899");
  for (std::size_t mic : {4u, 8u}) {
    Bytes sealed = MeshCrypto::AesCcmEncrypt(key, nonce, plain, {}, mic);
    ASSERT_EQ(sealed.size(), plain.size() + mic);
    EXPECT_EQ(MeshCrypto::AesCcmDecrypt(key, nonce, sealed, {}, mic), plain);
    // One flipped bit in the first byte, one in the second (bit 13 is bit 5 of byte 1) and the top
    // bit of the last byte, so both the ciphertext and the MIC are hit.
    for (std::size_t bit : {std::size_t{0}, std::size_t{13}, sealed.size() * 8 - 1}) {
      Bytes flipped = sealed;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(MeshCrypto::AesCcmDecrypt(key, nonce, flipped, {}, mic)) << mic << " " << bit;
    }
    // One byte less than the MIC itself, 3 or 7 bytes, which takes the early return before any
    // decryption.
    const Bytes short_input(sealed.begin(), sealed.begin() + static_cast<long>(mic) - 1);
    EXPECT_FALSE(MeshCrypto::AesCcmDecrypt(key, nonce, short_input, {}, mic));
  }
}

TEST(MeshCryptoTest, AesBlockAndCmacOfKnownVectors) {
  // FIPS-197 and RFC 4493 vectors.
  EXPECT_EQ(X(MeshCrypto::AesEncryptBlock(H("000102030405060708090a0b0c0d0e0f"),
                                          H("00112233445566778899aabbccddeeff"))),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  // An empty message is valid CMAC input and still gives a full 16-byte result.
  EXPECT_EQ(X(MeshCrypto::AesCmac(H("2b7e151628aed2a6abf7158809cf4f3c"), {})),
            "bb1d6929e95937287fa37d129b756746");
  // Written as try and catch because the message text, with the actual size in it, is checked too.
  try {
    MeshCrypto::AesEncryptBlock(H("000102030405060708090a0b0c0d0e0f"), H("0011"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "AES block must be 16 bytes, got 2.");
  }
}

TEST(MeshCryptoTest, SequenceFieldsAreTwentyFourBitsBigEndian) {
  std::uint8_t b[3];
  // The value needs 25 bits; the top one is dropped without an error, leaving 0xABCDEF.
  MeshNonce::WriteSeq(b, 0x1ABCDEF);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(b[1], 0xCD);
  EXPECT_EQ(b[2], 0xEF);
  const std::uint8_t all[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(MeshNonce::ReadSeq(all), 16'777'215u);
  // Type 03 and a zero byte, sequence 000102, source 0001, two zero bytes, then the four-byte IV
  // index.
  EXPECT_EQ(X(MeshNonce::Proxy(0x000102, 0x0001, 0)), "03000001020001000000000000");
}

TEST(MeshCryptoTest, ClassifyOnlyComparesWhatTheServiceDataCarries) {
  const MeshNetworkIdentity identity(H("7dd7364cd842ad18c17c2b820c84c3d6"));
  struct Case {
    const char* data;
    std::optional<std::uint16_t> unicast;
    MeshIdentityVerdict want;
  };
  // The network form is 11 bytes: two leading bytes, type 00 and the 8-byte network id. The node
  // form is 19: type 01, an 8-byte hash and the 8 random bytes it was computed from, the pair
  // checked in the identity test above. Without a unicast address the hash cannot be compared, so
  // the verdict is None; with the wrong address it is Foreign.
  const Case cases[] = {
      {"2818003ecaff672f673370", std::nullopt, MeshIdentityVerdict::Ours},
      {"2818003ecaff672f673371", std::nullopt, MeshIdentityVerdict::Foreign},
      {"2818003ecaff672f6733", std::nullopt, MeshIdentityVerdict::None},
      {"2818013ecaff672f673370", 0x1201, MeshIdentityVerdict::None},  // type 1 of length 11
      {"28180100861765aefcc57b34ae608fbbc1f2c6", std::nullopt, MeshIdentityVerdict::None},
      {"28180100861765aefcc57b34ae608fbbc1f2c6", 0x1201, MeshIdentityVerdict::Ours},
      {"28180100861765aefcc57b34ae608fbbc1f2c6", 0x1202, MeshIdentityVerdict::Foreign},
      {"2718003ecaff672f673370", std::nullopt, MeshIdentityVerdict::None},  // provisioning
      {"2818023ecaff672f673370", std::nullopt, MeshIdentityVerdict::None},
      {"2818", std::nullopt, MeshIdentityVerdict::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(identity.Classify(H(c.data), c.unicast), c.want) << c.data;
  }
}

TEST(HexUtilTest, ReadsHexTextWithPrefixAndWhitespace) {
  EXPECT_EQ(HexUtil::ToBytes("0x0A 1b"), (Bytes{0x0A, 0x1B}));
  // The prefix may be upper case, and whitespace may even split the two digits of one byte: 0, a,
  // 1 and B become 0A 1B.
  EXPECT_EQ(HexUtil::ToBytes("0X0 a\t1\nB"), (Bytes{0x0A, 0x1B}));
  EXPECT_EQ(HexUtil::ToBytes(""), Bytes{});
  struct Bad {
    const char* text;
    const char* message;
  };
  // The prefix counts just at the very start, so after a leading space the x is read as a digit
  // and refused.
  const Bad bad[] = {
      {" 0x0A", "'x' is not a hex digit."},
      {"ABC", "Hex string has an odd number of digits (3)."},
      {"0x", ""},
      {"zz", "'z' is not a hex digit."},
  };
  for (const Bad& b : bad) {
    // An entry without message text is expected to parse to no bytes instead of throwing.
    if (*b.message == 0) {
      EXPECT_EQ(HexUtil::ToBytes(b.text), Bytes{});
      continue;
    }
    try {
      HexUtil::ToBytes(b.text);
      ADD_FAILURE() << b.text;
    } catch (const HexFormatError& e) {
      EXPECT_STREQ(e.what(), b.message) << b.text;
    }
  }
  EXPECT_EQ(HexUtil::FromHexDigit('f'), 15);
  EXPECT_EQ(HexUtil::ToHex(Bytes{0x0A, 0xFF}), "0aff");
}

}  // namespace
}  // namespace lumora::mesh
