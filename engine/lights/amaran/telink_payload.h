// The 10-byte vendor frames amaran's Telink lamps take and send under access opcode 0x26:
// byte 0 the checksum of bytes 1-9, bytes 5-8 a little-endian value word, byte 9 the frame kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::amaran {

using Frame = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kTelinkOpcode = 0x26;
inline constexpr std::size_t kTelinkFrameSize = 10;

enum class TelinkMode : int { Hsi = 1, Cct = 2 };

struct TelinkStatus {
  bool On = false;
  double BrightnessPercent = 0;
  std::optional<double> Kelvin;
  TelinkMode Mode = TelinkMode::Cct;
  std::int32_t Hue = 0;
  std::int32_t Saturation = 0;
  std::int32_t GreenMagentaOffset = 0;

  friend bool operator==(const TelinkStatus&, const TelinkStatus&) = default;
  // "TelinkStatus { On = True, BrightnessPercent = 50, Kelvin = 5600, Mode = Cct, ... }"
  std::string ToString() const;
};

struct TelinkPayload {
  static constexpr std::uint8_t kStatusRequest = 0x0E;
  static constexpr std::uint8_t kPower = 0x8C;
  static constexpr std::uint8_t kIntensity = 0x8F;
  static constexpr std::uint8_t kCct = 0x82;
  static constexpr std::uint8_t kHsi = 0x81;

  // Every builder clamps its arguments and returns a new signed frame.
  static Frame StatusRequest();
  static Frame OnOff(bool on);
  // Tenths of a percent, 0-1000.
  static Frame Brightness(int intensity);
  static Frame Cct(int kelvin, int intensity, int tint);
  static Frame Hsi(int hue, int saturation, int intensity);
  // A copy with the intensity field replaced; std::out_of_range below 10 bytes.
  static Frame WithIntensity(const Frame& frame, int intensity);
  // Writes the checksum into byte 0; std::out_of_range below 10 bytes.
  static Frame& Sign(Frame& frame);
  // Absent for anything but a well-formed 10-byte HSI or CCT status.
  static std::optional<TelinkStatus> DecodeStatus(const std::optional<Frame>& payload);
};

}  // namespace lumora::amaran
