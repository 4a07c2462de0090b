/*
 * Exercises the advertisement recognisers, then the scan window and the scan tally that work on
 * their results. The recogniser tests run tables of byte strings, mostly one change away from a
 * valid one, so a failing row points at the rule that broke. The window tests share one sample
 * network key, and the tally test moves a virtual clock by hand, so its one-minute limit is
 * checked without waiting.
 */
#include "engine/net/mesh/mesh_advertisements.h"

#include <gtest/gtest.h>

#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"
#include "engine/net/mesh/scan_tally.h"
#include "testing/virtual_clock.h"

namespace lumora::mesh {
namespace {

Bytes H(std::string_view hex) { return HexUtil::ToBytes(hex); }

// Builds 0x27 0x18, the tag, then `extra` zero bytes. A 12-character tag with 7 extra makes 21
// bytes, one above the reader's minimum of 20.
Bytes ProvisioningData(std::string_view tag, std::size_t extra) {
  Bytes data{0x27, 0x18};
  data.insert(data.end(), tag.begin(), tag.end());
  data.resize(data.size() + extra, 0);
  return data;
}

TEST(MeshPairingIdentityTest, AmaranProductCode) {
  struct Case {
    Bytes data;
    std::optional<std::string> want;
  };
  // Only the small z is at fault: the code must be upper case, while the small b after the hyphen
  // also appears in a row that passes.
  Bytes lower = ProvisioningData("400z5-A1b2C3", 7);
  // The G lands at index 13, the last position that must be a hex digit.
  Bytes bad_hex = ProvisioningData("400Z5-A1b2CG", 7);
  Bytes short_data = ProvisioningData("400Z5-A1b2C3", 5);  // 19 bytes
  Bytes proxy = ProvisioningData("400Z5-A1b2C3", 7);
  proxy[0] = 0x28;
  const Case cases[] = {
      {ProvisioningData("400Z5-A1b2C3", 7), "400Z5"},
      {ProvisioningData("40085-ABCDEF", 7), "40085"},
      {lower, std::nullopt},
      {bad_hex, std::nullopt},
      {short_data, std::nullopt},
      {proxy, std::nullopt},
      {ProvisioningData("400Z5_A1b2C3", 7), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeshPairingIdentity::ReadAmaranProductCode(c.data), c.want) << HexUtil::ToHex(c.data);
  }
}

TEST(MeshPairingIdentityTest, GodoxByNameOrManufacturerData) {
  // The first six bytes are A4:C1:38:5A:3C:11 reversed, and bytes 6 and 7 give a radio id of
  // 0x3412, so the zero check passes.
  const Bytes data = H("113C5A38C1A412340000");
  // Byte 5 is A5 instead of A4, which breaks the three-byte test used when no address can be read.
  const Bytes other_block = H("113C5A38C1A512340000");
  struct Case {
    std::optional<std::string> device_id;
    std::optional<std::string> name;
    Bytes manufacturer;
    bool want;
  };
  // The address ending in 12 differs only in byte 0 and must fail, although bytes 3 to 5 would
  // pass the looser test. The dashed address and "uuid" do not parse, so those rows reach the
  // looser test unless the length or a zero radio id stops them first.
  const Case cases[] = {
      {std::nullopt, " gd_led ", {}, true},
      {std::nullopt, "GD-LED", data, true},  // the data still says Godox
      {std::nullopt, "GD-LED", {}, false},
      {"A4:C1:38:5A:3C:11", std::nullopt, data, true},
      {"A4C1385A3C11", std::nullopt, data, true},
      {"A4:C1:38:5A:3C:12", std::nullopt, data, false},
      {"A4-C1-38-5A-3C-11", std::nullopt, data, true},
      {"A4-C1-38-5A-3C-11", std::nullopt, other_block, false},
      {"uuid", std::nullopt, H("113C5A38C1A4123400"), false},  // 9 bytes
      {"uuid", std::nullopt, H("113C5A38C1A400000000"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeshPairingIdentity::IsGodox(c.device_id, c.name, c.manufacturer), c.want)
        << c.device_id.value_or("-") << " " << c.name.value_or("-");
  }
}

TEST(MeshPairingIdentityTest, AddressTextAndDeviceId) {
  EXPECT_EQ(MeshPairingIdentity::TryParseBluetoothAddress("A4:C1:38:5A:3C:11"), 0xA4C1385A3C11u);
  EXPECT_EQ(MeshPairingIdentity::TryParseBluetoothAddress("a4c1385a3c11"), 0xA4C1385A3C11u);
  // In turn: 17 characters with the wrong separator, 11 digits, 12 characters ending in a non-hex
  // one, and empty text.
  for (const char* bad : {"A4-C1-38-5A-3C-11", "A4C1385A3C1", "A4C1385A3C1G", ""}) {
    EXPECT_FALSE(MeshPairingIdentity::TryParseBluetoothAddress(std::string(bad))) << bad;
  }
  EXPECT_FALSE(MeshPairingIdentity::TryParseBluetoothAddress(std::nullopt));
  EXPECT_EQ(MeshDeviceId::FromBluetoothAddress(1), "000000000001");
  EXPECT_EQ(MeshDeviceId::FromBluetoothAddress(0xA4C1385A3C11), "A4C1385A3C11");

  net::MeshAdvertisement a;
  a.device_id = "X";
  a.service_data = ProvisioningData("400Z5-A1b2C3", 7);
  EXPECT_EQ(MeshPairingIdentity::BrandOf(a), MeshPairingBrand::Amaran);
  // Each reset removes the evidence that decided the previous answer. The device id "X" is not an
  // address and there is no manufacturer data, so nothing is left for the last check.
  a.service_data.reset();
  a.name = "GD_LED";
  EXPECT_EQ(MeshPairingIdentity::BrandOf(a), MeshPairingBrand::Godox);
  a.name.reset();
  EXPECT_EQ(MeshPairingIdentity::BrandOf(a), MeshPairingBrand::None);
}

// Pins the exact text, including "none" for the manufacturer data that was never set and the
// capital F in "False".
TEST(MeshAdvertisementTest, TextFormNamesEveryField) {
  net::MeshAdvertisement a;
  a.device_id = "A4C1385A3C11";
  a.name = "GD_LED";
  a.rssi_dbm = -61;
  a.kind = net::MeshNodeKind::Provisioned;
  a.service_data = H("2818");
  EXPECT_EQ(net::ToString(a),
            "MeshAdvertisement { DeviceId = A4C1385A3C11, Name = GD_LED, RssiDbm = -61, Kind = "
            "Provisioned, ManufacturerData = none, ServiceData = 2818, IsRestoredLink = False }");
}

std::shared_ptr<const MeshNetworkIdentity> SampleIdentity() {
  return std::make_shared<MeshNetworkIdentity>(H("7dd7364cd842ad18c17c2b820c84c3d6"));
}

// Uses three separate windows because each keeps what it has folded and remembered.
TEST(MeshIdentityScanWindowTest, FoldReportsFirstsAndGatesTheFallback) {
  MeshIdentityScanWindow<std::string> seen(SampleIdentity());
  EXPECT_FALSE(seen.Fold(MeshIdentityVerdict::Ours).first);
  // An Ours verdict has already been folded, so even a preferred fallback must not be handed out.
  seen.RememberFallback("preferred", true);
  EXPECT_TRUE(seen.Fold(MeshIdentityVerdict::None).first);
  EXPECT_FALSE(seen.TryTakeFallback());

  MeshIdentityScanWindow<std::string> blind(SampleIdentity());
  blind.RememberFallback("first", false);
  // Among fallbacks that are not preferred the earliest is kept, so "second" does not replace
  // "first". The same holds between the preferred "mine" and "later" below.
  blind.RememberFallback("second", false);
  EXPECT_EQ(blind.TryTakeFallback(), "first");
  blind.RememberFallback("mine", true);
  blind.RememberFallback("later", true);
  EXPECT_EQ(blind.TryTakeFallback(), "mine");

  MeshIdentityScanWindow<std::string> foreign(SampleIdentity());
  // The first flag is kept per verdict: a repeated Foreign is no longer a first, but the None
  // after it still is.
  EXPECT_TRUE(foreign.Fold(MeshIdentityVerdict::Foreign).first);
  EXPECT_FALSE(foreign.Fold(MeshIdentityVerdict::Foreign).first);
  EXPECT_TRUE(foreign.Fold(MeshIdentityVerdict::None).first);
  EXPECT_FALSE(foreign.Fold(MeshIdentityVerdict::None).first);
}

TEST(MeshIdentityScanWindowTest, StoredNodeCountsOnlyItsOwnNodeIdentity) {
  // After the 28 18 prefix, type byte 01 marks a node identity, with an 8-byte hash and 8-byte
  // random value. The shorter records below have type 00 and carry an 8-byte network id.
  const Bytes mine = H("28180100861765aefcc57b34ae608fbbc1f2c6");
  struct Case {
    Bytes data;
    std::uint16_t unicast;
    MeshIdentityVerdict want;
  };
  // A network id does not depend on the unicast address, so 0x1202 still gets Ours there. Changing
  // its last byte from 70 to 71 makes it another network, hence Foreign.
  const Case cases[] = {
      {mine, 0x1201, MeshIdentityVerdict::Ours},
      {mine, 0x1202, MeshIdentityVerdict::None},  // another node's identity is not foreign
      {H("2818003ecaff672f673370"), 0x1202, MeshIdentityVerdict::Ours},
      {H("2818003ecaff672f673371"), 0x1202, MeshIdentityVerdict::Foreign},
  };
  for (const Case& c : cases) {
    // A fresh window per row keeps one verdict from affecting the next.
    MeshIdentityScanWindow<int> window(SampleIdentity());
    EXPECT_EQ(window.ClassifyStoredNode(c.data, c.unicast).verdict, c.want);
  }
  EXPECT_THROW(MeshIdentityScanWindow<int>(nullptr), std::invalid_argument);
}

TEST(ScanTallyTest, LineOncePerMinuteOrWhenForced) {
  testing::VirtualClock clock;
  ScanTally tally(true, clock);
  // Forcing gives a line even with no time passed and nothing counted. The next unforced line is
  // due 60 seconds later, so 59 seconds gives none and one more gives it.
  EXPECT_EQ(tally.TakeIfDue(true),
            "scan in the last 0 s: 0 mesh adverts (0 provisioned, 0 unprovisioned, 0 unknown kind, "
            "0 restored), 0 from this light; identity: 0 ours, 0 foreign, 0 none");
  net::MeshAdvertisement a;
  a.kind = net::MeshNodeKind::Provisioned;
  tally.Saw(a, true);
  a.kind = net::MeshNodeKind::UnknownMeshService;
  a.is_restored_link = true;
  tally.Saw(a, false);
  tally.Judged(MeshIdentityVerdict::Ours);
  tally.Judged(MeshIdentityVerdict::Foreign);
  // A value outside the named verdicts is counted as none, which accounts for the "1 none"
  // expected below.
  tally.Judged(static_cast<MeshIdentityVerdict>(7));
  clock.Advance(std::chrono::seconds(59));
  EXPECT_FALSE(tally.TakeIfDue(false));
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(
      tally.TakeIfDue(false),
      "scan in the last 60 s: 2 mesh adverts (1 provisioned, 0 unprovisioned, 1 unknown kind, "
      "1 restored), 1 from this light; identity: 1 ours, 1 foreign, 1 none");
  // Built with false, the tally leaves the "from this light" part out of its line. Restart must
  // also drop the advert just seen, so all counts read zero.
  ScanTally shared(false, clock);
  shared.Saw(a, false);
  shared.Restart();
  EXPECT_EQ(shared.TakeIfDue(true),
            "scan in the last 0 s: 0 mesh adverts (0 provisioned, 0 unprovisioned, 0 unknown kind, "
            "0 restored); identity: 0 ours, 0 foreign, 0 none");
}

}  // namespace
}  // namespace lumora::mesh
