// The rules that make a light id usable as part of a settings key ("light.<id>.brightness"), and
// the way any raw device identifier becomes such an id.
#pragma once

#include <string>
#include <string_view>

namespace lumora::core {

struct LightId {
  static constexpr std::size_t kMaxLength = 128;

  // 1 to 128 characters, each an ASCII letter or digit, '-', '.' or '_'.
  static bool IsKeySafe(std::string_view id);
  // The first 8 bytes of the SHA-256 of the id's UTF-8 bytes as 16 lower-case hex digits.
  static std::string Hash(std::string_view id);
  // The id itself when key-safe, else "h" followed by Hash(id); always key-safe.
  static std::string Safe(std::string_view id);
};

}  // namespace lumora::core
