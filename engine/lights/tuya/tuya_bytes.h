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

// The text with NUL characters trimmed from both ends, as lights pad their JSON.
inline std::string_view TextWithoutNuls(ByteView bytes) {
  std::string_view text = AsText(bytes);
  while (!text.empty() && text.front() == '\0') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

}  // namespace lumora::tuya
