/*
 * Turns light settings into the byte frames a fixture accepts. Each public command builder clamps,
 * wraps or masks its inputs to bytes and hands them to one of two framers, which add the command
 * and the closing checksum. Brightness takes the same split into whole percent and tenths in all
 * the colour and white commands, but travels in different places in the two frame kinds. Nothing
 * is stored between calls.
 */
#include "engine/lights/godox/godox_payload.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/model/argument_error.h"

namespace lumora::godox {

namespace {

// Out-of-range argument, naming the parameter as the other argument errors do.
[[noreturn]] void ThrowOutOfRange(const std::string& param, const std::string& message) {
  throw std::out_of_range(message + " (Parameter '" + param + "')");
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
std::int32_t RoundAway(double x) { return static_cast<std::int32_t>(std::round(x)); }

}  // namespace

// Works lowest bit first from a zero start, hence the right shifts and the reflected polynomial
// 0x8C. A count beyond the span is cut to its size.
std::uint8_t GodoxPayload::Crc8Maxim(std::span<const std::uint8_t> bytes, std::size_t count) {
  std::uint8_t crc = 0;
  count = std::min(count, bytes.size());
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint8_t>((crc >> 1) ^ 0x8C)
                      : static_cast<std::uint8_t>(crc >> 1);
    }
  }
  return crc;
}

Frame GodoxPayload::BuildV2(std::uint8_t command, std::uint8_t extra,
                            std::span<const std::uint8_t> data) {
  if (data.size() > kMaxV2Data) {
    ThrowOutOfRange("data", "A Godox V2 frame carries at most " + std::to_string(kMaxV2Data) +
                                " data bytes; got " + std::to_string(data.size()) + ".");
  }
  // Data bytes not supplied stay 0xFF, and the checksum covers them too. Data fills positions 1 to
  // 5, so five bytes is the limit that leaves position 6 for the extra byte.
  Frame frame(8, 0xFF);
  frame[0] = command;
  std::ranges::copy(data, frame.begin() + 1);
  frame[6] = extra;
  frame[7] = Crc8Maxim(frame, 7);
  return frame;
}

Frame GodoxV3Payload::Build(std::uint8_t command, std::span<const std::uint8_t> data) {
  // 252 data bytes make a length of 255, the largest that fits; 253 would make 256.
  if (data.size() + 3 >= 256) {
    ThrowOutOfRange("data", "A V3 frame's length is a single byte, so at most " +
                                std::to_string(kMaxData) + " data bytes fit; got " +
                                std::to_string(data.size()) + ".");
  }
  Frame frame(data.size() + 3);
  frame[0] = command;
  // The length counts the whole frame, including command, length byte and checksum: 15 data bytes
  // give 18.
  frame[1] = static_cast<std::uint8_t>(data.size() + 3);
  std::ranges::copy(data, frame.begin() + 2);
  frame.back() = GodoxPayload::Crc8Maxim(frame, frame.size() - 1);
  return frame;
}

std::uint16_t GodoxPayload::SplitBrightness(double brightness) {
  // NaN counts as off.
  const double x = std::isnan(brightness) ? 0.0 : std::clamp(brightness, 0.0, 100.0);
  const double whole = std::floor(x);
  const double tenths = std::nearbyint((x - whole) * 10.0);  // halves to even
  // Capped at 9 so that rounding never carries into the whole percent: 99.96 gives 99 and 9, not
  // 100. An ordinary 42.25 gives 42 and 2, packed as 0x022A.
  const int t = tenths <= 0 ? 0 : tenths >= 9 ? 9 : static_cast<int>(tenths);
  return static_cast<std::uint16_t>(static_cast<int>(whole) | (t << 8));
}

std::int32_t GodoxPayload::TintToFixtureUnits(const GodoxGm* gm, double tint) {
  if (!gm) throw core::ArgumentNullError("gm");
  if (gm->Max <= 0) return 0;
  const double t = std::isnan(tint) ? 0.0 : std::clamp(tint, -100.0, 100.0);
  // The sign flips and the range scales to the fixture's: tint 50 with a maximum of 50 gives -25.
  return RoundAway(-t * gm->Max / 100.0);
}

std::uint8_t GodoxPayload::ToLegacyChannel(std::int32_t level) {
  // Maps percent to a byte: 50 gives 127.5, rounded to 128.
  return static_cast<std::uint8_t>(RoundAway(std::clamp(level, 0, 100) * 255 / 100.0));
}

Frame GodoxPayload::Cct(std::int32_t kelvin, const GodoxGm* gm, double brightness, double tint) {
  // Replaced here because TintToFixtureUnits throws on null.
  if (!gm) gm = GodoxGm::Empty().get();
  const std::uint16_t split = SplitBrightness(brightness);
  // Kelvin travels in hundreds: 5600 gives 56, and 2850 gives 28.5, rounded to 29.
  const std::int32_t k = std::clamp(RoundAway(kelvin / 100.0), 0, 255);
  const std::int32_t units = TintToFixtureUnits(gm, tint);
  // The tint is sent twice, offset by 50 here and as a signed byte below: -25 units give 25 and
  // 0xE7. Without G/M control they are 50 and 0.
  const auto d2 = static_cast<std::uint8_t>((units + 50) & 0xFF);  // wraps below -50
  const auto d4 =
      gm->Max > 0
          ? static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(units, -128, 127)))
          : std::uint8_t{0};
  const std::array<std::uint8_t, 5> data{static_cast<std::uint8_t>(split & 0xFF),
                                         static_cast<std::uint8_t>(k), d2, 0, d4};
  return BuildV2(kCct, static_cast<std::uint8_t>(split >> 8), data);
}

Frame GodoxPayload::Hsi(std::int32_t hue, std::int32_t saturation, double brightness) {
  const std::uint16_t split = SplitBrightness(brightness);
  // The second modulo brings negative hues into 0 to 359: -30 becomes 330, sent low byte first as
  // 4A 01.
  const std::int32_t h = ((hue % 360) + 360) % 360;
  const std::int32_t s = std::clamp(saturation, 0, 100);
  const std::array<std::uint8_t, 5> data{
      static_cast<std::uint8_t>(split & 0xFF), static_cast<std::uint8_t>(h & 0xFF),
      static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(s), 0};
  return BuildV2(kHsi, static_cast<std::uint8_t>(split >> 8), data);
}

Frame GodoxPayload::Rgbw(std::int32_t red, std::int32_t green, std::int32_t blue,
                         std::int32_t white, double brightness) {
  const std::uint16_t split = SplitBrightness(brightness);
  // Channels are masked, not clamped, so 256 would become 0; pass 0 to 255, the range
  // ToLegacyChannel returns.
  const std::array<std::uint8_t, 5> data{
      static_cast<std::uint8_t>(split & 0xFF), static_cast<std::uint8_t>(red & 0xFF),
      static_cast<std::uint8_t>(green & 0xFF), static_cast<std::uint8_t>(blue & 0xFF),
      static_cast<std::uint8_t>(white & 0xFF)};
  return BuildV2(kRgbw, static_cast<std::uint8_t>(split >> 8), data);
}

Frame GodoxPayload::RgbWide(std::int32_t red, std::int32_t green, std::int32_t blue,
                            std::int32_t white, std::int32_t fifth, std::int32_t sixth,
                            std::int32_t byte2, double brightness) {
  const std::uint16_t split = SplitBrightness(brightness);
  std::array<std::uint8_t, 15> data{};
  data[0] = static_cast<std::uint8_t>(split & 0xFF);
  // The V3 frame has no extra byte, so the tenths travel inside the data.
  data[1] = static_cast<std::uint8_t>(split >> 8);
  data[2] = static_cast<std::uint8_t>(byte2 & 0xFF);
  const std::array<std::int32_t, 6> levels{red, green, blue, white, fifth, sixth};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Levels go out in tenths of a percent, high byte first: 75 gives 750, sent as 02 EE. The six
    // pairs fill positions 3 to 14.
    const std::int32_t v = std::clamp(levels[i], 0, 100) * 10;
    data[3 + 2 * i] = static_cast<std::uint8_t>(v >> 8);
    data[4 + 2 * i] = static_cast<std::uint8_t>(v & 0xFF);
  }
  return GodoxV3Payload::Build(kRgbWide, data);
}

Frame GodoxPayload::Power(bool on) {
  // The value is inverted: 0 switches the light on, 1 off.
  const std::array<std::uint8_t, 1> data{static_cast<std::uint8_t>(on ? 0 : 1)};
  return BuildV2(kPower, 0xFF, data);
}

}  // namespace lumora::godox
