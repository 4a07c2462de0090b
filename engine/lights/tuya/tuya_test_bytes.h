// Hexadecimal helpers of the Tuya tests.
#pragma once

#include <string>
#include <string_view>

#include "engine/lights/tuya/tuya_bytes.h"

namespace lumora::tuya::test {

inline Bytes Hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

template <class C>
std::string ToHex(const C& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

inline ByteView Key(std::string_view text) { return AsBytes(text); }

}  // namespace lumora::tuya::test
