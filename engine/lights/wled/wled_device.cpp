/*
 * Reduces a MAC to its digits and rebuilds it in one spelling.
 */
#include "engine/lights/wled/wled_device.h"

#include <cctype>

namespace lumora::wled {

std::optional<std::string> WledMac::Normalise(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string digits;
  for (const char c : *text) {
    if (c == '-' || c == ':') continue;
    // A thirteenth digit is refused here, so the check after the loop only catches too few.
    if (!std::isxdigit(static_cast<unsigned char>(c)) || digits.size() == 12) return std::nullopt;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (digits.size() != 12) return std::nullopt;
  std::string out;
  // Pairs start at 0, 2 up to 10: "AABBCCDDEEFF" becomes "AA:BB:CC:DD:EE:FF".
  for (std::size_t i = 0; i < 12; i += 2) {
    if (i > 0) out += ':';
    out.append(digits, i, 2);
  }
  return out;
}

}  // namespace lumora::wled
