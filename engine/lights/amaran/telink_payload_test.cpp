#include "engine/lights/amaran/telink_payload.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumora::amaran {
namespace {

Frame Hex(const std::string& text) {
  Frame out;
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(TelinkPayloadTest, BuildsTheFramesByteForByte) {
  struct Case {
    const char* what;
    Frame frame;
    const char* hex;
  };
  const Case cases[] = {
      {"status request", TelinkPayload::StatusRequest(), "0E 00 00 00 00 00 00 00 00 0E"},
      {"on", TelinkPayload::OnOff(true), "8D 00 00 00 00 00 00 00 01 8C"},
      {"off", TelinkPayload::OnOff(false), "8C 00 00 00 00 00 00 00 00 8C"},
      {"brightness 500", TelinkPayload::Brightness(500), "0C 00 00 00 00 00 00 00 7D 8F"},
      {"cct 5600", TelinkPayload::Cct(5600, 500, 0), "63 00 00 00 00 40 01 23 7D 82"},
      {"cct high range", TelinkPayload::Cct(12000, 1000, -10), "0C 00 00 00 00 04 80 0C FA 82"},
      {"hsi", TelinkPayload::Hsi(120, 100, 1000), "A3 00 00 00 00 00 19 0F FA 81"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.frame, Hex(c.hex)) << c.what;
}

TEST(TelinkPayloadTest, ClampsEveryArgument) {
  struct Case {
    const char* what;
    Frame got;
    Frame want;
  };
  const Case cases[] = {
      {"brightness above", TelinkPayload::Brightness(1200), TelinkPayload::Brightness(1000)},
      {"brightness below", TelinkPayload::Brightness(-3), TelinkPayload::Brightness(0)},
      {"kelvin low", TelinkPayload::Cct(700, 500, 0), TelinkPayload::Cct(800, 500, 0)},
      {"kelvin high", TelinkPayload::Cct(25000, 500, 0), TelinkPayload::Cct(20000, 500, 0)},
      {"kelvin rounds down", TelinkPayload::Cct(5604, 500, 0), TelinkPayload::Cct(5600, 500, 0)},
      {"kelvin rounds up", TelinkPayload::Cct(5605, 500, 0), TelinkPayload::Cct(5610, 500, 0)},
      {"tint low", TelinkPayload::Cct(5600, 500, -12), TelinkPayload::Cct(5600, 500, -10)},
      {"hue 360", TelinkPayload::Hsi(360, 50, 500), TelinkPayload::Hsi(0, 50, 500)},
      {"hue negative", TelinkPayload::Hsi(-5, 50, 500), TelinkPayload::Hsi(0, 50, 500)},
      {"saturation", TelinkPayload::Hsi(10, 150, 500), TelinkPayload::Hsi(10, 100, 500)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

std::uint32_t WordOf(const Frame& f) {
  return f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<std::uint32_t>(f[8]) << 24);
}

TEST(TelinkPayloadTest, TemperatureFieldAndHighRangeFlag) {
  struct Case {
    int kelvin;
    std::uint32_t field;
    bool high;
  };
  const Case cases[] = {
      {10000, 1000, false}, {10010, 1, true}, {800, 80, false}, {20000, 1000, true}};
  for (const auto& c : cases) {
    const auto v = WordOf(TelinkPayload::Cct(c.kelvin, 0, 0));
    EXPECT_EQ((v >> 12) & 0x3FF, c.field) << c.kelvin;
    EXPECT_EQ((v & 4) != 0, c.high) << c.kelvin;
  }
  EXPECT_EQ((WordOf(TelinkPayload::Cct(5600, 0, 10)) >> 5) & 0x7F, 20u);
  EXPECT_EQ((WordOf(TelinkPayload::Cct(5600, 0, -12)) >> 5) & 0x7F, 0u);
}

TEST(TelinkPayloadTest, WithIntensityTouchesOnlyTheIntensityAndChecksum) {
  const Frame cct = TelinkPayload::Cct(5600, 500, 3);
  const Frame before = cct;
  const Frame out = TelinkPayload::WithIntensity(cct, 1000);
  EXPECT_EQ(cct, before);
  EXPECT_EQ(out, TelinkPayload::Cct(5600, 1000, 3));
  for (std::size_t i : {1u, 2u, 3u, 4u, 5u, 6u, 9u}) EXPECT_EQ(out[i], cct[i]) << i;
  EXPECT_EQ(out[7] & 0x3F, cct[7] & 0x3F);
  EXPECT_EQ(TelinkPayload::WithIntensity(cct, 5000), TelinkPayload::WithIntensity(cct, 1000));

  Frame shortFrame(9, 0);
  EXPECT_THROW(TelinkPayload::WithIntensity(shortFrame, 1), std::out_of_range);
  EXPECT_THROW(TelinkPayload::Sign(shortFrame), std::out_of_range);
}

Frame Status(std::uint8_t flags, std::uint32_t word, std::uint8_t kind) {
  Frame f(10, 0);
  f[1] = flags;
  for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<std::uint8_t>(word >> (8 * i));
  f[9] = kind;
  return TelinkPayload::Sign(f);
}

TEST(TelinkPayloadTest, DecodesStatusReplies) {
  const std::uint32_t cct_word = (500u << 22) | (560u << 12) | (10u << 5);
  struct Case {
    const char* what;
    std::optional<Frame> payload;
    std::optional<TelinkStatus> want;
  };
  const Case cases[] = {
      {"cct kind 2", Status(1, cct_word, 0x02),
       TelinkStatus{true, 50, 5600.0, TelinkMode::Cct, 0, 0, 0}},
      {"cct kind 0x82", Status(0, cct_word, 0x82),
       TelinkStatus{false, 50, 5600.0, TelinkMode::Cct, 0, 0, 0}},
      {"hsi", Status(1, (1000u << 22) | (120u << 13) | (100u << 6), 0x01),
       TelinkStatus{true, 100, std::nullopt, TelinkMode::Hsi, 120, 100, 0}},
      {"hsi limits", Status(1, (511u << 13) | (127u << 6), 0x81),
       TelinkStatus{true, 0, std::nullopt, TelinkMode::Hsi, 360, 100, 0}},
      {"high range", Status(1, (800u << 22) | (200u << 12) | (13u << 5) | 4u, 0x02),
       TelinkStatus{true, 80, std::nullopt, TelinkMode::Cct, 0, 0, 3}},
      {"intensity 1023", Status(1, (1023u << 22) | (560u << 12) | (10u << 5), 0x02),
       TelinkStatus{true, 100, 5600.0, TelinkMode::Cct, 0, 0, 0}},
      {"tint 127", Status(1, (560u << 12) | (127u << 5), 0x02),
       TelinkStatus{true, 0, 5600.0, TelinkMode::Cct, 0, 0, 10}},
      {"kind 0x0E", Status(1, cct_word, 0x0E), std::nullopt},
      {"kind 0x83", Status(1, cct_word, 0x83), std::nullopt},
      {"absent", std::nullopt, std::nullopt},
      {"nine bytes", Frame(9, 0), std::nullopt},
      {"eleven bytes", Frame(11, 0), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TelinkPayload::DecodeStatus(c.payload), c.want) << c.what;

  Frame bad = Status(1, cct_word, 0x02);
  bad[0] ^= 1;
  EXPECT_FALSE(TelinkPayload::DecodeStatus(bad));
}

TEST(TelinkPayloadTest, StatusTextForm) {
  EXPECT_EQ((TelinkStatus{true, 50, 5600.0, TelinkMode::Cct, 0, 0, 0}).ToString(),
            "TelinkStatus { On = True, BrightnessPercent = 50, Kelvin = 5600, Mode = Cct, Hue = 0, "
            "Saturation = 0, GreenMagentaOffset = 0 }");
  EXPECT_EQ(
      (TelinkStatus{false, 33.7, std::nullopt, TelinkMode::Hsi, 120, 90, 0}).ToString(),
      "TelinkStatus { On = False, BrightnessPercent = 33.7, Kelvin = , Mode = Hsi, Hue = 120, "
      "Saturation = 90, GreenMagentaOffset = 0 }");
}

}  // namespace
}  // namespace lumora::amaran
