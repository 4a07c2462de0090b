// The text form of the settings file: one JSON object whose members are all strings, written
// indented, one member per line. Reading mends a damaged file: it keeps what is still whole.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {

using SettingsMap = std::map<std::string, std::string, std::less<>>;

struct SettingsDocument {
  SettingsMap values;
  // Why the text is not a settings document; none when it is one. Then `values` holds the
  // complete top-level string members before the first fault (a file cut short keeps every
  // entry before the cut), the later of two with one name winning as in a whole file.
  std::optional<std::string> fault;
};

// Reads the file's text as UTF-8: a byte-order mark is skipped and a byte that is no UTF-8
// becomes U+FFFD, so it costs one character, not the file. The JSON literal null is an empty
// document.
SettingsDocument ReadSettingsDocument(std::string_view text);

// The values as the file holds them.
std::string WriteSettingsDocument(const SettingsMap& values);

// True when the text is a JSON object with members: data a user would want back.
bool HoldsReadableSettings(std::string_view text);

}  // namespace lumora::core
