// The bytes of the Neewer Bluetooth LE protocol: command frames (plain and addressed to a MAC),
// the light's power replies, and the light's MAC from its advertisement. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/net/ble/neewer_transport.h"

namespace lumora::neewer {

using Bytes = std::vector<std::uint8_t>;
using Mac = std::vector<std::uint8_t>;
using net::NeewerAdvertisement;

struct NeewerCommandEncoder {
  static constexpr std::uint8_t kPrefix = 0x78;
  static constexpr std::uint8_t kPower = 0x81;
  static constexpr std::uint8_t kBrightness = 0x82;
  static constexpr std::uint8_t kTemperature = 0x83;
  static constexpr std::uint8_t kPowerQuery = 0x85;
  static constexpr std::uint8_t kHsi = 0x86;
  static constexpr std::uint8_t kCct = 0x87;
  static constexpr std::uint8_t kAddressedPower = 0x8D;
  static constexpr std::uint8_t kAddressedPowerQuery = 0x8E;
  static constexpr std::uint8_t kAddressedHsi = 0x8F;
  static constexpr std::uint8_t kAddressedCct = 0x90;

  static Bytes Frame(std::uint8_t tag, std::span<const std::uint8_t> payload);
  // A MAC of other than six bytes is an argument error naming "mac".
  static Bytes Addressed(std::uint8_t tag, std::span<const std::uint8_t> mac,
                         std::uint8_t sub_command, std::span<const std::uint8_t> payload);
  static Bytes PowerOn();
  static Bytes PowerOff();
  static Bytes Brightness(int percent);
  static Bytes Temperature(int kelvin);
  static std::uint8_t KelvinHundreds(int kelvin);
  static Bytes Cct(int brightness, int kelvin, int green_magenta, bool with_green_magenta,
                   std::uint8_t curve);
  static int TintToGm(double tint);
  static Bytes Hsi(int hue, int saturation, int brightness, bool long_form);
  // The payload bytes of a frame (after the length byte, before the checksum).
  static std::span<const std::uint8_t> PayloadOf(const Bytes& frame);
};

struct NeewerStatusDecoder {
  static bool ChecksumValid(std::span<const std::uint8_t> bytes);
  // The power state of a plain reply.
  static std::optional<bool> TryDecodePower(std::span<const std::uint8_t> reply);
  // A plain reply, or an addressed one for `mac` (which may be empty).
  static std::optional<bool> TryDecodePower(std::span<const std::uint8_t> reply,
                                            std::span<const std::uint8_t> mac);
  static std::optional<bool> TryReadPowerByte(std::uint8_t value);
};

struct NeewerMac {
  // From the device id (a Bluetooth address), else from the manufacturer data.
  static std::optional<Mac> From(const NeewerAdvertisement& advertisement);
  static std::optional<Mac> FromDeviceId(std::string_view device_id);
  static std::optional<Mac> FromManufacturerData(const std::optional<Bytes>& data);
};

}  // namespace lumora::neewer
