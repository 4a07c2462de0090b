/*
 * Pins the exact bytes that the payload builders put on the wire, by comparing finished frames as
 * hex text and by reading single bytes out of them. The scaling helpers are also called directly,
 * so a wrong frame can be traced to rounding, clamping or the check byte. The last test walks both
 * frame formats up to their length limits and just beyond.
 */
#include "engine/lights/godox/godox_payload.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"

namespace lumora::godox {
namespace {

// Uppercase pairs joined by single spaces, with none at either end, so a mismatch prints in the
// same form as the expected strings.
std::string Hex(const Frame& frame) {
  std::string s;
  for (std::uint8_t b : frame) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// These live at namespace scope because the builders and case tables take a pointer to the range;
// a null pointer stands for a light without one.
const GodoxGm kGm100{100};
const GodoxGm kGm50{50};

TEST(GodoxPayloadTest, Crc8MaximCheckValue) {
  const std::string check = "123456789";
  const std::vector<std::uint8_t> bytes(check.begin(), check.end());
  // 0xA1 is the published check value of CRC-8/MAXIM for the digits 1 to 9. Over zero bytes the
  // result is the initial value, 0.
  EXPECT_EQ(GodoxPayload::Crc8Maxim(bytes, bytes.size()), 0xA1);
  EXPECT_EQ(GodoxPayload::Crc8Maxim(bytes, 0), 0x00);
}

TEST(GodoxPayloadTest, Frames) {
  // Byte order differs between frames: hue 300 is 0x012C and goes out low byte first as 2C 01,
  // while the wide frame sends 100 percent as 1000 tenths, high byte first, as 03 E8. The wide
  // frame's second byte, 0x12, is its whole length of 18, check byte included.
  const std::vector<std::pair<Frame, std::string>> cases = {
      {GodoxPayload::Power(true), "FE 00 FF FF FF FF FF 7F"},
      {GodoxPayload::Power(false), "FE 01 FF FF FF FF FF 48"},
      {GodoxPayload::Cct(5600, nullptr, 50, 0), "F0 32 38 32 00 00 00 32"},
      {GodoxPayload::Cct(3200, &kGm100, 37.46, 20), "F0 25 20 1E 00 EC 05 CB"},
      {GodoxPayload::Hsi(240, 100, 80), "F1 50 F0 00 64 00 00 CA"},
      {GodoxPayload::Hsi(300, 100, 80), "F1 50 2C 01 64 00 00 3A"},
      {GodoxPayload::Rgbw(GodoxPayload::ToLegacyChannel(100), GodoxPayload::ToLegacyChannel(50),
                          GodoxPayload::ToLegacyChannel(0), GodoxPayload::ToLegacyChannel(25), 60),
       "F2 3C FF 80 00 40 00 25"},
      {GodoxPayload::RgbWide(100, 50, 0, 25, 0, 0, 0, 60),
       "F9 12 3C 00 00 03 E8 01 F4 00 00 00 FA 00 00 00 00 F0"},
  };
  for (const auto& [frame, hex] : cases) {
    EXPECT_EQ(Hex(frame), hex);
    // Every frame checks out against its own last byte.
    EXPECT_EQ(GodoxPayload::Crc8Maxim(frame, frame.size() - 1), frame.back()) << hex;
  }
}

TEST(GodoxPayloadTest, TintBecomesFixtureUnits) {
  struct Case {
    const GodoxGm* gm;
    double tint;
    std::uint8_t d2, d4;
  };
  // The sign flips on the way: tint -100 on a range of 100 gives +100, stored as 50 + 100 = 150
  // (0x96) and as 100 (0x64). Tint 100 gives -100, so the bytes wrap to 0xCE (-50) and 0x9C
  // (-100). Tint 250 is held at 100 first.
  const std::vector<Case> cases = {
      {&kGm100, -100, 0x96, 0x64}, {&kGm50, -100, 100, 50}, {&kGm100, 100, 0xCE, 0x9C},
      {&kGm100, 0, 50, 0},         {nullptr, 60, 50, 0},    {&kGm100, 250, 0xCE, 0x9C},
      {&kGm50, 25, 37, 0xF3},  // -12.5 rounds away from zero to -13
  };
  for (const Case& c : cases) {
    const Frame f = GodoxPayload::Cct(5600, c.gm, 50, c.tint);
    EXPECT_EQ(f[3], c.d2) << c.tint;
    EXPECT_EQ(f[5], c.d4) << c.tint;
  }
  // Cct accepts a null range and sends neutral, but the helper itself refuses one.
  EXPECT_THROW(GodoxPayload::TintToFixtureUnits(nullptr, 0), core::ArgumentNullError);
}

TEST(GodoxPayloadTest, KelvinAndHueAreBroughtIntoRange) {
  const std::vector<std::pair<std::int32_t, std::uint8_t>> kelvins = {
      {30000, 255}, {2850, 29}, {-400, 0}, {5600, 56}};
  // Kelvin travels in hundreds, rounded and held to one byte: 2850 gives 28.5 and then 29, and
  // 30000 would be 300 but stops at 255.
  for (const auto& [k, d1] : kelvins) EXPECT_EQ(GodoxPayload::Cct(k, nullptr, 0, 0)[2], d1) << k;
  const std::vector<std::pair<std::int32_t, std::int32_t>> hues = {
      {-30, 330}, {360, 0}, {725, 5}, {359, 359}};
  for (const auto& [in, out] : hues) {
    // Hue wraps around the circle, so -30 becomes 330 and 725 becomes 5, whereas saturation 150 is
    // cut to 100.
    const Frame f = GodoxPayload::Hsi(in, 150, 0);
    EXPECT_EQ(f[2] | (f[3] << 8), out) << in;
    EXPECT_EQ(f[4], 100);
  }
}

TEST(GodoxPayloadTest, SplitBrightness) {
  struct Case {
    double in;
    int whole, tenths;
  };
  // Tenths never carry into the whole part: 99.96 has 9.6 tenths, which would round to 10 but
  // stays at 9, giving 99 and 9 rather than 100 and 0.
  const std::vector<Case> cases = {{37.46, 37, 5}, {99.96, 99, 9}, {100, 100, 0}, {-3, 0, 0},
                                   {12.96, 12, 9}, {0.05, 0, 0},   {250, 100, 0}, {12.5, 12, 5}};
  for (const Case& c : cases) {
    const std::uint16_t s = GodoxPayload::SplitBrightness(c.in);
    EXPECT_EQ(s & 0xFF, c.whole) << c.in;
    EXPECT_EQ(s >> 8, c.tenths) << c.in;
  }
}

TEST(GodoxPayloadTest, LegacyChannels) {
  // Percent scales to 0..255 with rounding: 50 gives 127.5 and then 128, 25 gives 63.75 and then
  // 64. Input outside 0..100 is clamped first.
  const std::vector<std::pair<std::int32_t, int>> cases = {{50, 128}, {100, 255}, {0, 0},
                                                           {-5, 0},   {140, 255}, {25, 64}};
  for (const auto& [in, out] : cases) EXPECT_EQ(GodoxPayload::ToLegacyChannel(in), out) << in;
}

TEST(GodoxPayloadTest, LengthErrors) {
  const std::vector<std::uint8_t> six(6, 0);
  try {
    GodoxPayload::BuildV2(0xF0, 0, six);
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("A Godox V2 frame carries at most 5 data bytes; got 6."),
              std::string::npos);
  }
  const std::vector<std::uint8_t> too_many(253, 0);
  try {
    GodoxV3Payload::Build(0xF9, too_many);
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "A V3 frame's length is a single byte, so at most 252 data bytes fit; got 253."),
              std::string::npos);
  }
  // Opcode, length and check byte add three to the data, so 252 data bytes fill the length byte
  // exactly at 255 and the check byte sits at index 254.
  const Frame longest = GodoxV3Payload::Build(0xF9, std::vector<std::uint8_t>(252, 7));
  EXPECT_EQ(longest.size(), 255u);
  EXPECT_EQ(longest[1], 0xFF);
  EXPECT_EQ(GodoxPayload::Crc8Maxim(longest, 254), longest[254]);
  EXPECT_EQ(GodoxV3Payload::Build(0x01, {}).size(), 3u);
}

}  // namespace
}  // namespace lumora::godox
