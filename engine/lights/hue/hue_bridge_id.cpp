/*
 * Filters a bridge id character by character, so separators vanish and case is levelled:
 * "00:17:88:FF:FE:12:34:56" becomes "001788fffe123456", while 15 or 17 digits give nothing.
 */
#include "engine/lights/hue/hue_bridge_id.h"

#include <cctype>

namespace lumora::hue {

std::optional<std::string> HueBridgeId::Normalise(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string digits;
  for (const char c : *text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
      digits.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
      if (digits.size() > 16) return std::nullopt;
    }
  }
  if (digits.size() != 16) return std::nullopt;
  return digits;
}

}  // namespace lumora::hue
