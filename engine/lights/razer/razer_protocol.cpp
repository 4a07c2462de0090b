#include "engine/lights/razer/razer_protocol.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/model/argument_error.h"

namespace lumora::razer {

Bytes RazerProtocol::BuildCommand(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPayload) {
    throw core::ArgumentError("payload", "payload is " + std::to_string(payload.size()) +
                                             " bytes; the frame's payload region is " +
                                             std::to_string(kMaxPayload) + ".");
  }
  Bytes frame(kFrameLength, 0x00);
  frame[0] = kStart;
  frame[3] = 0x5F;
  std::copy(payload.begin(), payload.end(), frame.begin() + kPayloadOffset);
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < kChecksumOffset; ++i) sum ^= frame[i];
  frame[kChecksumOffset] = sum;
  return frame;
}

std::uint8_t RazerProtocol::PercentToByte(int percent) {
  return static_cast<std::uint8_t>(std::clamp(percent, 0, 100) * 255 / 100);
}

Bytes RazerProtocol::Brightness(int percent) {
  const std::uint8_t payload[] = {0x03, 0x03, 0x03, 0x00, 0x20, PercentToByte(percent)};
  return BuildCommand(payload);
}

Bytes RazerProtocol::Temperature(int kelvin) {
  const auto value = static_cast<std::uint16_t>(kelvin);
  const std::uint8_t payload[] = {0x04,
                                  0x03,
                                  0x01,
                                  0x00,
                                  0x20,
                                  static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value & 0xFF)};
  return BuildCommand(payload);
}

Bytes RazerProtocol::ChromaBrightness(int percent) {
  const std::uint8_t payload[] = {0x03, 0x0F, 0x04, 0x00, 0x00, PercentToByte(percent)};
  return BuildCommand(payload);
}

Bytes RazerProtocol::Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint8_t payload[] = {0x0C, 0x0F, 0x02, 0x01, 0x05, 0x01, 0x00, 0x00, 0x01, r, g, b};
  return BuildCommand(payload);
}

Bytes RazerProtocol::Registration() {
  Bytes payload = {0x48, 0x00, 0x49, 0x01};
  payload.insert(payload.end(), kClientHardwareAddress.begin(), kClientHardwareAddress.end());
  const std::uint8_t tail[] = {0x08, 0x53, 0x79, 0x6E, 0x61, 0x70, 0x73, 0x65, 0x33};
  payload.insert(payload.end(), std::begin(tail), std::end(tail));
  return BuildCommand(payload);
}

const Bytes& RazerProtocol::KeepAlive() {
  static const Bytes frame = {0xAA, 0x00, 0x00, 0x13, 0x02, 0x09, 0x12, 0x02, 0x20, 0x26,
                              0x01, 0x09, 0x00, 0x11, 0x00, 0x00, 0x40, 0x15, 0x00};
  return frame;
}

const Bytes& RazerProtocol::MacQuery() {
  static const Bytes frame = {0xAA, 0x00, 0x00, 0x05, 0x89};
  return frame;
}

bool RazerProtocol::IsMacReply(std::span<const std::uint8_t> frame) {
  return frame.size() >= 5 && frame[0] == kStart && frame[1] == kReplyKind && frame[4] == kMacTag;
}

std::optional<std::string> RazerProtocol::TryParseMacFromReply(
    std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 11 || !IsMacReply(bytes)) return std::nullopt;
  const auto mac = bytes.subspan(5, 6);
  if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
    return std::nullopt;
  }
  return FormatMac(mac);
}

std::string RazerProtocol::FormatMac(std::span<const std::uint8_t> bytes) {
  return fmt::format("{:02X}", fmt::join(bytes.first(std::min<std::size_t>(bytes.size(), 6)), ":"));
}

int RazerTemperature::Clamp(int kelvin) {
  const int within = std::clamp(kelvin, kMinKelvin, kMaxKelvin);
  return std::clamp((within + 50) / 100 * 100, kMinKelvin, kMaxKelvin);
}

}  // namespace lumora::razer
