// Byte buffers of the Tuya wire code.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumora::tuya {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace lumora::tuya
