/*
 * Checks the encoder, the status decoder and the MAC parser against literal bytes, with no light
 * or transport involved. Most checks run through tables whose rows carry a label or input that is
 * printed on failure, so one failing row does not hide the others. The expected frames include
 * their checksums, which means a change to any payload byte also changes the last byte of its row.
 */
#include "engine/lights/neewer/neewer_frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

using Encoder = NeewerCommandEncoder;
using Decoder = NeewerStatusDecoder;
using ::testing::ElementsAreArray;

// Six different bytes, so that a reversed or shifted copy cannot compare equal.
const Mac kMac = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

// One encoder result beside the exact bytes expected; `what` names the row in a failure message.
struct FrameCase {
  const char* what;
  Bytes frame;
  Bytes expected;
};

TEST(NeewerCommandEncoder, BuildsTheFramesTheLightTakes) {
  // Named because the addressed case below reuses its payload through PayloadOf, which returns a
  // view into this vector.
  const Bytes hsi_long = Encoder::Hsi(300, 100, 50, true);
  const Bytes cct_gm = Encoder::Cct(50, 5600, 0, true, 0);
  const FrameCase cases[] = {
      {"power on", Encoder::PowerOn(), {0x78, 0x81, 0x01, 0x01, 0xFB}},
      {"power off", Encoder::PowerOff(), {0x78, 0x81, 0x01, 0x02, 0xFC}},
      {"brightness 50", Encoder::Brightness(50), {0x78, 0x82, 0x01, 0x32, 0x2D}},
      {"brightness 150", Encoder::Brightness(150), {0x78, 0x82, 0x01, 0x64, 0x5F}},
      {"brightness -5", Encoder::Brightness(-5), {0x78, 0x82, 0x01, 0x00, 0xFB}},
      {"5600 K", Encoder::Temperature(5600), {0x78, 0x83, 0x01, 0x38, 0x34}},
      {"3200 K", Encoder::Temperature(3200), {0x78, 0x83, 0x01, 0x20, 0x1C}},
      {"cct",
       Encoder::Cct(50, 5600, 0, false, 4),
       {0x78, 0x87, 0x04, 0x32, 0x38, 0x04, 0x00, 0x71}},
      {"cct with gm", cct_gm, {0x78, 0x87, 0x05, 0x32, 0x38, 0x32, 0x00, 0x00, 0xA0}},
      {"hsi long", hsi_long, {0x78, 0x86, 0x05, 0x2C, 0x01, 0x64, 0x32, 0x00, 0xC6}},
      {"hsi short",
       Encoder::Hsi(240, 100, 50, false),
       {0x78, 0x86, 0x04, 0xF0, 0x00, 0x64, 0x32, 0x88}},
      {"power query", Encoder::Frame(Encoder::kPowerQuery, {}), {0x78, 0x85, 0x00, 0xFD}},
      {"addressed on",
       Encoder::Addressed(Encoder::kAddressedPower, kMac, Encoder::kPower, Bytes{0x01}),
       {0x78, 0x8D, 0x08, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x81, 0x01, 0x54}},
      {"addressed query",
       Encoder::Addressed(Encoder::kAddressedPowerQuery, kMac, Encoder::kPowerQuery, {}),
       {0x78, 0x8E, 0x07, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x85, 0x57}},
      {"addressed hsi",
       Encoder::Addressed(Encoder::kAddressedHsi, kMac, Encoder::kHsi,
                          Encoder::PayloadOf(hsi_long)),
       {0x78, 0x8F, 0x0C, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x86, 0x2C, 0x01, 0x64, 0x32, 0x00,
        0x21}},
  };
  for (const auto& c : cases) EXPECT_THAT(c.frame, ElementsAreArray(c.expected)) << c.what;
}

TEST(NeewerCommandEncoder, ClampsAndRoundsItsValues) {
  // The three values around 5650 pin the rounding, where the exact half goes down; the last two
  // pin the limits at 0 and at one byte.
  const std::pair<int, int> kelvin[] = {{5649, 56}, {5650, 56}, {5651, 57}, {-10, 0}, {30000, 255}};
  for (const auto& [k, byte] : kelvin) EXPECT_EQ(Encoder::KelvinHundreds(k), byte) << k;
  // Index 5 follows prefix, tag, length, brightness and kelvin. The 80 is limited to 50, and the
  // offset of 50 makes it 100.
  EXPECT_EQ(Encoder::Cct(50, 5600, 80, true, 0)[5], 100) << "green-magenta 80 is sent as 100";
  // Hue 400 is limited to 360, which is 0x0168 and is sent as 0x68, 0x01.
  const Bytes hue400 = Encoder::Hsi(400, 100, 50, false);
  EXPECT_EQ(hue400[3], 0x68);
  EXPECT_EQ(hue400[4], 0x01);
  // A tint of 1 gives -0.5 and must become -1; rounding halves to even would give 0 instead.
  const std::pair<double, int> tints[] = {{100, -50}, {150, -50}, {-100, 50},
                                          {1, -1},    {3, -2},    {0, 0}};
  for (const auto& [tint, gm] : tints) EXPECT_EQ(Encoder::TintToGm(tint), gm) << tint;
  EXPECT_EQ(Encoder::TintToGm(std::nan("")), 0);
}

TEST(NeewerCommandEncoder, RefusesAMacOfOtherThanSixBytes) {
  const Bytes five = {1, 2, 3, 4, 5};
  try {
    Encoder::Addressed(Encoder::kAddressedPower, five, Encoder::kPower, Bytes{0x01});
    // Reached only when Addressed returns normally, so a missing exception fails the test.
    FAIL() << "no error";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "mac");
    EXPECT_THAT(e.what(), ::testing::HasSubstr("A MAC is six bytes."));
  }
}

// One reply with the MAC it is decoded for; an empty `mac` means none is known, and a nullopt
// `power` means the reply must be refused.
struct ReplyCase {
  const char* what;
  Bytes reply;
  Mac mac;
  std::optional<bool> power;
};

TEST(NeewerStatusDecoder, DecodesOnlyWholePowerReplies) {
  // Length 0x08 plus four gives the twelve bytes, and the state 0x02 stands just before the
  // checksum.
  const Bytes addressed_off = {0x78, 0x04, 0x08, 0xA1, 0xB2, 0xC3,
                               0xD4, 0xE5, 0xF6, 0x85, 0x02, 0xD0};
  const ReplyCase cases[] = {
      {"plain on", {0x78, 0x02, 0x01, 0x01, 0x7C}, {}, true},
      {"plain off", {0x78, 0x02, 0x01, 0x02, 0x7D}, {}, false},
      {"not a power state", {0x78, 0x02, 0x01, 0x03, 0x7E}, {}, std::nullopt},
      {"wrong checksum", {0x78, 0x02, 0x01, 0x01, 0x7D}, {}, std::nullopt},
      {"four bytes", {0x78, 0x02, 0x01, 0x01}, {}, std::nullopt},
      {"length byte off", {0x78, 0x02, 0x02, 0x01, 0x7D}, {}, std::nullopt},
      {"addressed for its mac", addressed_off, kMac, false},
      {"addressed for another mac",
       addressed_off,
       {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF7},
       std::nullopt},
      {"addressed without a mac", addressed_off, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoder::TryDecodePower(c.reply, c.mac), c.power) << c.what;
  EXPECT_EQ(Decoder::TryDecodePower(Bytes{0x78, 0x02, 0x01, 0x01, 0x7C}), true);
  // A lone byte has nothing in front of it to sum, so it does not count as a checksum.
  EXPECT_FALSE(Decoder::ChecksumValid(Bytes{0x01}));
}

TEST(NeewerMac, ComesFromTheDeviceIdFirst) {
  EXPECT_EQ(NeewerMac::FromDeviceId("A1:B2:C3:D4:E5:F6"), kMac);
  EXPECT_EQ(NeewerMac::FromDeviceId("a1b2c3d4e5f6"), kMac);
  // Too short, too long, a letter outside hex, a sign in a string of the right length, and a UUID.
  for (const char* id : {"A1B2C3D4E5", "A1B2C3D4E5F6A7", "A1B2C3D4E5G6", "+1B2C3D4E5F6",
                         "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}) {
    EXPECT_EQ(NeewerMac::FromDeviceId(id), std::nullopt) << id;
  }
  const Bytes reversed = {0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(NeewerMac::FromManufacturerData(reversed), kMac);
  EXPECT_EQ(NeewerMac::FromManufacturerData(Bytes{1, 2, 3, 4, 5}), std::nullopt);
  EXPECT_EQ(NeewerMac::FromManufacturerData(Bytes{1, 2, 3, 4, 5, 6, 7}), std::nullopt);
  EXPECT_EQ(NeewerMac::FromManufacturerData(std::nullopt), std::nullopt);

  // The manufacturer data would give a different MAC here, so a result of kMac proves which source
  // was used.
  NeewerAdvertisement ad{.device_id = "A1B2C3D4E5F6",
                         .name = "NEEWER-RGB1",
                         .manufacturer_data = Bytes{1, 2, 3, 4, 5, 6}};
  EXPECT_EQ(NeewerMac::From(ad), kMac) << "the device id wins";
  // The UUID yields no MAC, which forces the fallback to the reversed manufacturer bytes.
  ad.device_id = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  ad.manufacturer_data = reversed;
  EXPECT_EQ(NeewerMac::From(ad), kMac);
  EXPECT_EQ(*ad.manufacturer_data, reversed) << "the advertisement's bytes stay as they were";
}

}  // namespace
}  // namespace lumora::neewer
