// One Tuya device that can be paired, as an import found it (a tinytuya devices text or the
// cloud): its name, device id, local key, last known address and category.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::tuya {

struct TuyaEntry {
  std::string Name;                     // empty when the source has none
  std::string DevId;                    // trimmed
  std::string LocalKey;                 // a credential: never logged, never in a text form
  std::optional<std::string> Address;   // a trimmed IP address, when the source has a valid one
  std::optional<std::string> Category;  // the Tuya category code as given

  friend bool operator==(const TuyaEntry&, const TuyaEntry&) = default;
};

// The text without JSON white space (space, tab, line feed, carriage return) at either end, as
// the fields of an entry are read.
constexpr std::string_view TrimEntryText(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace lumora::tuya
