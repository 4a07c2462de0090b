/*
 * Checks the address derivation against a second hash written over UTF-16 literals, then the reuse
 * or replacement of stored values through an in-memory settings service. Both getters write to the
 * settings they are given, so each case builds its own service.
 */
#include "engine/lights/amaran/amaran_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/in_memory_settings.h"

namespace lumora::amaran {
namespace {

// FNV-1a over UTF-16 code units, written out for the test.
std::uint16_t Expected(const std::u16string& units) {
  std::uint32_t h = 2166136261u;
  for (char16_t c : units) h = (h ^ c) * 16777619u;
  // The remainder is at most 31743, so the result ends at 32767.
  return static_cast<std::uint16_t>(1024 + h % 31744);
}

TEST(AmaranIdentityTest, TheSourceAddressIsDerivedFromTheUtf16UnitsOfTheDeviceUid) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e", u"0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"", u""},
      {"é€", u"é€"},
      {"\xF0\x9F\x92\xA1", u"\U0001F4A1"},  // one code point, two units
  };
  for (const auto& [uid, units] : cases) {
    const std::uint16_t address = DeriveSourceAddress(uid);
    EXPECT_EQ(address, Expected(units)) << uid;
    EXPECT_GE(address, 1024);
    EXPECT_LE(address, 32767);
    EXPECT_EQ(DeriveSourceAddress(uid), address) << "stable";
  }
}

TEST(AmaranIdentityTest, AStoredAddressOutsideTheRangeIsReplacedAndStored) {
  const std::string uid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The two limits are kept as stored, while one step beyond either limit, non-numeric text and
  // empty text all lead to the derived address.
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {"1023", DeriveSourceAddress(uid)},
      {"32768", DeriveSourceAddress(uid)},
      {"1024", 1024},
      {"32767", 32767},
      {"x", DeriveSourceAddress(uid)},
      {"", DeriveSourceAddress(uid)}};
  for (const auto& [stored, expected] : cases) {
    testing::InMemorySettingsService settings({{kDeviceUidKey, uid}, {kSourceAddressKey, stored}});
    EXPECT_EQ(AmaranSourceAddress(settings), expected) << stored;
    EXPECT_EQ(settings.Get(kSourceAddressKey, std::int32_t{0}), expected) << stored;
  }
}

TEST(AmaranIdentityTest, TheDeviceUidIsMadeOnceAsALowerCaseUuid) {
  // An empty stored UID counts as none, so this takes the creating path.
  testing::InMemorySettingsService settings({{kDeviceUidKey, ""}});
  const std::string uid = AmaranDeviceUid(settings);
  // The fixed 4 and the 8, 9, a or b are the version and variant digits of a random UUID.
  EXPECT_THAT(uid, ::testing::MatchesRegex(
                       "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(settings.Get(kDeviceUidKey, ""), uid);
  // The second call must read the stored UID back; a new random one would differ.
  EXPECT_EQ(AmaranDeviceUid(settings), uid);
  // A fresh installation derives its address from that uid.
  EXPECT_EQ(AmaranSourceAddress(settings), DeriveSourceAddress(uid));
}

}  // namespace
}  // namespace lumora::amaran
