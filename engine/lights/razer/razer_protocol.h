// The bytes of the Key Light Chroma's TCP control protocol: 105-byte command frames, the two
// short frames sent as they stand, and the light's MAC reply. Stateless.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumora::razer {

using Bytes = std::vector<std::uint8_t>;

struct RazerProtocol {
  static constexpr std::size_t kFrameLength = 105;
  static constexpr std::size_t kPayloadOffset = 10;
  static constexpr std::size_t kMaxPayload = 93;
  static constexpr std::size_t kChecksumOffset = 103;
  static constexpr std::uint8_t kStart = 0xAA;
  static constexpr std::uint8_t kReplyKind = 0x02;
  static constexpr std::uint8_t kMacTag = 0x89;
  static constexpr std::size_t kMinFrameLength = 4;
  static constexpr std::size_t kMaxFrameLength = 4096;

  // Sent by every registration: the light only wants some client address, so ours is fixed.
  static constexpr std::array<std::uint8_t, 6> kClientHardwareAddress = {0x02, 0x4C, 0x4D,
                                                                         0x52, 0x5A, 0x01};

  // A payload of more than 93 bytes is an argument error naming "payload".
  static Bytes BuildCommand(std::span<const std::uint8_t> payload);
  static Bytes Brightness(int percent);
  // Writes the value as given: callers clamp it with RazerTemperature::Clamp first.
  static Bytes Temperature(int kelvin);
  static Bytes ChromaBrightness(int percent);
  static Bytes Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  static Bytes Registration();
  static const Bytes& KeepAlive();
  static const Bytes& MacQuery();

  static std::uint8_t PercentToByte(int percent);
  static std::optional<std::string> TryParseMacFromReply(std::span<const std::uint8_t> bytes);
  // The first six bytes as 0A:1B:2C:3D:4E:5F.
  static std::string FormatMac(std::span<const std::uint8_t> bytes);
  // A reply frame carrying the MAC tag, whatever its MAC bytes.
  static bool IsMacReply(std::span<const std::uint8_t> frame);
};

struct RazerTemperature {
  static constexpr int kMinKelvin = 3000;
  static constexpr int kMaxKelvin = 7000;
  // The light's range, to the nearest 100 K (halves up).
  static int Clamp(int kelvin);
};

}  // namespace lumora::razer
