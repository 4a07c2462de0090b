/*
 * Recognises lights from the raw bytes, name and address text of an advertisement. BrandOf tries
 * the product code in the service data first and only then the name and manufacturer data through
 * IsGodox, which in turn uses the address parser and the reversed-address comparison. Each check
 * tests the length before it indexes, so short data is turned down rather than read past its end.
 */
#include "engine/net/mesh/mesh_advertisements.h"

#include <fmt/format.h>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"
#include "engine/base/text/hex_digits.h"

namespace lumora::mesh {

std::optional<std::string> MeshPairingIdentity::ReadAmaranProductCode(ByteView data) {
  // Bytes 2 to 6 hold the code, byte 7 a hyphen and bytes 8 to 13 hex digits. Bytes 14 to 19 must
  // be present but their values are not looked at.
  if (data.size() < 20 || data[0] != 0x27 || data[1] != 0x18 || data[7] != '-') {
    return std::nullopt;
  }
  for (std::size_t i = 2; i <= 6; ++i) {
    const std::uint8_t c = data[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
  }
  for (std::size_t i = 8; i <= 13; ++i) {
    if (text::HexDigitValue(static_cast<char>(data[i])) < 0) return std::nullopt;
  }
  return std::string(data.begin() + 2, data.begin() + 7);
}

std::optional<std::uint64_t> MeshPairingIdentity::TryParseBluetoothAddress(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string digits;
  if (text->size() == 12) {
    digits = *text;
  } else if (text->size() == 17) {
    for (std::size_t i = 0; i < 17; ++i) {
      // Colons belong at 2, 5, 8, 11 and 14; the other twelve characters are collected as digits
      // and checked below.
      if (i % 3 == 2) {
        if ((*text)[i] != ':') return std::nullopt;
      } else {
        digits.push_back((*text)[i]);
      }
    }
  } else {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    const int v = text::HexDigitValue(c);
    if (v < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(v);
  }
  return value;
}

bool MeshPairingIdentity::MatchesReversedAddress(ByteView bytes, std::uint64_t address) {
  if (bytes.size() < 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    // The lowest address byte comes first: 0xA4C1385A3C11 matches 11 3C 5A 38 C1 A4. Bytes after
    // the sixth are ignored.
    if (bytes[i] != static_cast<std::uint8_t>(address >> (8 * i))) return false;
  }
  return true;
}

bool MeshPairingIdentity::IsGodox(const std::optional<std::string>& device_id,
                                  const std::optional<std::string>& name,
                                  ByteView manufacturer_data) {
  // A matching name is enough by itself, even with no manufacturer data.
  if (name && text::EqualsIgnoreAsciiCase(text::TrimAsciiSpace(*name), "GD_LED")) return true;
  if (manufacturer_data.size() < 10) return false;
  const int radio_id = manufacturer_data[6] | (manufacturer_data[7] << 8);
  if (radio_id == 0) return false;
  // A readable address settles the answer: a mismatch returns false and never falls through to the
  // looser three-byte test below.
  if (auto address = TryParseBluetoothAddress(device_id)) {
    return MatchesReversedAddress(manufacturer_data, *address);
  }
  return manufacturer_data[3] == 0x38 && manufacturer_data[4] == 0xC1 &&
         manufacturer_data[5] == 0xA4;
}

MeshPairingBrand MeshPairingIdentity::BrandOf(const net::MeshAdvertisement& a) {
  if (a.service_data && ReadAmaranProductCode(*a.service_data)) return MeshPairingBrand::Amaran;
  const ByteView manufacturer = a.manufacturer_data ? ByteView(*a.manufacturer_data) : ByteView{};
  if (IsGodox(a.device_id, a.name, manufacturer)) return MeshPairingBrand::Godox;
  return MeshPairingBrand::None;
}

std::string MeshDeviceId::FromBluetoothAddress(std::uint64_t address) {
  // Pads with zeros to twelve digits, so 1 becomes "000000000001", a form TryParseBluetoothAddress
  // can read back.
  return fmt::format("{:012X}", address);
}

}  // namespace lumora::mesh
