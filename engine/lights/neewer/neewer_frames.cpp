/*
 * Turns light settings into checksummed byte frames, and reads power states and MAC addresses back
 * out of received bytes. Each command method limits its arguments, lays out a payload and passes
 * it to Frame, which wraps it in prefix, tag, length and checksum; Addressed puts a MAC and a
 * sub-command in front of the payload and ends in the same Frame. Received input that does not fit
 * yields nullopt, whereas a MAC of the wrong size on the sending side throws.
 */
#include "engine/lights/neewer/neewer_frames.h"

#include <algorithm>
#include <cmath>

#include "engine/base/text/hex_digits.h"
#include "engine/core/model/argument_error.h"

namespace lumora::neewer {
namespace {

std::uint8_t Percent(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 100)); }

}  // namespace

Bytes NeewerCommandEncoder::Frame(std::uint8_t tag, std::span<const std::uint8_t> payload) {
  Bytes out;
  out.reserve(payload.size() + 4);
  out.push_back(kPrefix);
  out.push_back(tag);
  // The length counts the payload alone and has one byte, so a payload must not exceed 255 bytes.
  out.push_back(static_cast<std::uint8_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  // The checksum is the low byte of the sum of everything before it, prefix included: 0x78 + 0x81
  // + 0x01 + 0x01 gives 0xFB for power on.
  std::uint8_t sum = 0;
  for (std::uint8_t b : out) sum = static_cast<std::uint8_t>(sum + b);
  out.push_back(sum);
  return out;
}

Bytes NeewerCommandEncoder::Addressed(std::uint8_t tag, std::span<const std::uint8_t> mac,
                                      std::uint8_t sub_command,
                                      std::span<const std::uint8_t> payload) {
  if (mac.size() != 6) throw core::ArgumentError("mac", "A MAC is six bytes.");
  Bytes inner(mac.begin(), mac.end());
  inner.push_back(sub_command);
  inner.insert(inner.end(), payload.begin(), payload.end());
  return Frame(tag, inner);
}

Bytes NeewerCommandEncoder::PowerOn() {
  const std::uint8_t on[] = {0x01};
  return Frame(kPower, on);
}

Bytes NeewerCommandEncoder::PowerOff() {
  const std::uint8_t off[] = {0x02};
  return Frame(kPower, off);
}

Bytes NeewerCommandEncoder::Brightness(int percent) {
  const std::uint8_t p[] = {Percent(percent)};
  return Frame(kBrightness, p);
}

Bytes NeewerCommandEncoder::Temperature(int kelvin) {
  const std::uint8_t k[] = {KelvinHundreds(kelvin)};
  return Frame(kTemperature, k);
}

std::uint8_t NeewerCommandEncoder::KelvinHundreds(int kelvin) {
  // Adding 49 before dividing rounds to the nearest hundred with halves down: 5650 gives 56, 5651
  // gives 57. The wider type keeps that addition from overflowing near the top of int.
  const long long k = std::max(kelvin, 0);
  return static_cast<std::uint8_t>(std::min<long long>((k + 49) / 100, 255));
}

Bytes NeewerCommandEncoder::Cct(int brightness, int kelvin, int green_magenta,
                                bool with_green_magenta, std::uint8_t curve) {
  Bytes payload = {Percent(brightness), KelvinHundreds(kelvin)};
  if (with_green_magenta) {
    // Shifts -50..50 to 0..100 to fit an unsigned byte; a neutral 0 is sent as 50.
    payload.push_back(static_cast<std::uint8_t>(std::clamp(green_magenta, -50, 50) + 50));
  }
  payload.push_back(curve);
  payload.push_back(0x00);
  return Frame(kCct, payload);
}

int NeewerCommandEncoder::TintToGm(double tint) {
  // NaN would pass through the clamp, and converting it to int is undefined.
  if (std::isnan(tint)) return 0;
  // The sign flips and the range halves: 100 becomes -50, and 3 becomes -1.5, then -2.
  const double t = std::clamp(tint, -100.0, 100.0);
  // std::round rounds halves away from zero.
  return static_cast<int>(std::round(t * -50.0 / 100.0));
}

Bytes NeewerCommandEncoder::Hsi(int hue, int saturation, int brightness, bool long_form) {
  const int h = std::clamp(hue, 0, 360);
  // A hue above 255 needs two bytes, low one first: 300 is sent as 0x2C, 0x01.
  Bytes payload = {static_cast<std::uint8_t>(h & 0xFF), static_cast<std::uint8_t>(h >> 8),
                   Percent(saturation), Percent(brightness)};
  if (long_form) payload.push_back(0x00);
  return Frame(kHsi, payload);
}

std::span<const std::uint8_t> NeewerCommandEncoder::PayloadOf(const Bytes& frame) {
  if (frame.size() < 4) return {};
  // The span points into `frame`, so the vector has to outlive it.
  return std::span<const std::uint8_t>(frame).subspan(3, frame.size() - 4);
}

bool NeewerStatusDecoder::ChecksumValid(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return false;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return sum == bytes.back();
}

std::optional<bool> NeewerStatusDecoder::TryReadPowerByte(std::uint8_t value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> NeewerStatusDecoder::TryDecodePower(std::span<const std::uint8_t> reply) {
  if (reply.size() < 5 || reply[0] != 0x78 || reply[1] != 0x02) return std::nullopt;
  if (reply.size() != static_cast<std::size_t>(reply[2]) + 4 || !ChecksumValid(reply)) {
    return std::nullopt;
  }
  return TryReadPowerByte(reply[3]);
}

std::optional<bool> NeewerStatusDecoder::TryDecodePower(std::span<const std::uint8_t> reply,
                                                        std::span<const std::uint8_t> mac) {
  if (auto plain = TryDecodePower(reply)) return plain;
  // The shortest addressed reply has three header bytes, six of MAC, a sub-command, the state at
  // offset 10 and the checksum.
  if (mac.size() != 6 || reply.size() < 12) return std::nullopt;
  if (reply[0] != 0x78 || reply[1] != 0x04) return std::nullopt;
  if (reply.size() != static_cast<std::size_t>(reply[2]) + 4) return std::nullopt;
  if (!std::equal(mac.begin(), mac.end(), reply.begin() + 3)) return std::nullopt;
  if (!ChecksumValid(reply)) return std::nullopt;
  return TryReadPowerByte(reply[10]);
}

std::optional<Mac> NeewerMac::From(const NeewerAdvertisement& advertisement) {
  if (auto mac = FromDeviceId(advertisement.device_id)) return mac;
  return FromManufacturerData(advertisement.manufacturer_data);
}

std::optional<Mac> NeewerMac::FromDeviceId(std::string_view device_id) {
  std::string digits;
  for (char c : device_id) {
    if (c != ':') digits.push_back(c);
  }
  // An id in another form, such as a UUID, ends here, and From turns to the manufacturer data.
  if (digits.size() != 12) return std::nullopt;
  Mac mac;
  for (std::size_t i = 0; i < 12; i += 2) {
    const int high = text::HexDigitValue(digits[i]);
    const int low = text::HexDigitValue(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    mac.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return mac;
}

std::optional<Mac> NeewerMac::FromManufacturerData(const std::optional<Bytes>& data) {
  if (!data || data->size() != 6) return std::nullopt;
  // The manufacturer data holds the MAC last byte first, so it is copied in reverse.
  return Mac(data->rbegin(), data->rend());
}

}  // namespace lumora::neewer
