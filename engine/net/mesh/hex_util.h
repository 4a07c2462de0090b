// Hexadecimal text to bytes and back, for keys stored or imported as text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::mesh {

// Text that is not hexadecimal.
class HexFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HexUtil {
 public:
  // A leading "0x" or "0X" is skipped; whitespace anywhere else is ignored.
  static Bytes ToBytes(std::string_view hex);
  static int FromHexDigit(char c);
  // Lower-case digits, two per byte.
  static std::string ToHex(ByteView bytes);
};

}  // namespace lumora::mesh
