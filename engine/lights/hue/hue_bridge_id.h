// Bridge ids as certificates, mDNS TXT records, the bridge's configuration and saved records
// spell them, brought to one form: 16 lower-case hexadecimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::hue {

struct HueBridgeId {
  // Keeps the hexadecimal digits only; exactly 16 of them, lower-cased, or nothing.
  static std::optional<std::string> Normalise(std::optional<std::string_view> text);
};

}  // namespace lumora::hue
