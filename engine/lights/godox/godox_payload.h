// The vendor frames a Godox light obeys, sent as the parameters of one vendor access message:
// the 8-byte V2 frame for power, white, colour and legacy RGBW output, and the length-prefixed
// V3 frame for wide RGBW output. Both end in a CRC-8/MAXIM byte. Every builder is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/lights/godox/godox_model.h"

namespace lumora::godox {

using Frame = std::vector<std::uint8_t>;

// The vendor opcode every frame travels under.
inline constexpr std::uint32_t kGodoxOpcode = 0xF01102;

class GodoxPayload {
 public:
  static constexpr std::uint8_t kCct = 0xF0;
  static constexpr std::uint8_t kHsi = 0xF1;
  static constexpr std::uint8_t kRgbw = 0xF2;
  static constexpr std::uint8_t kRgbWide = 0xF9;
  static constexpr std::uint8_t kPower = 0xFE;
  static constexpr std::size_t kMaxV2Data = 5;

  // `gm` null means no G/M control.
  static Frame Cct(std::int32_t kelvin, const GodoxGm* gm, double brightness, double tint);
  static Frame Hsi(std::int32_t hue, std::int32_t saturation, double brightness);
  static Frame Rgbw(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t white,
                    double brightness);
  static Frame RgbWide(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t white,
                       std::int32_t fifth, std::int32_t sixth, std::int32_t byte2,
                       double brightness);
  static Frame Power(bool on);
  // Throws std::out_of_range for more than five data bytes.
  static Frame BuildV2(std::uint8_t command, std::uint8_t extra,
                       std::span<const std::uint8_t> data);
  // Low byte the whole percent, high byte the tenths digit.
  static std::uint16_t SplitBrightness(double brightness);
  // Throws core::ArgumentNullError for a null `gm`.
  static std::int32_t TintToFixtureUnits(const GodoxGm* gm, double tint);
  static std::uint8_t ToLegacyChannel(std::int32_t level);
  static std::uint8_t Crc8Maxim(std::span<const std::uint8_t> bytes, std::size_t count);
};

class GodoxV3Payload {
 public:
  static constexpr std::size_t kMaxData = 252;
  // Throws std::out_of_range when the length does not fit its byte.
  static Frame Build(std::uint8_t command, std::span<const std::uint8_t> data);
};

}  // namespace lumora::godox
