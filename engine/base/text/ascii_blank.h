// Blank text in the ASCII sense: space, tab, line feed, vertical tab, form feed and carriage return
// only, whatever the locale. Wire fields, identifiers and configuration values are blank this way;
// text a person wrote is blank in the Unicode sense (core::IsUnicodeBlank).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::text {

constexpr bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when the text is empty or only ASCII white space.
constexpr bool IsAsciiBlank(std::string_view text) {
  for (const char c : text) {
    if (!IsAsciiSpace(c)) return false;
  }
  return true;
}

inline bool IsAsciiBlank(const std::string& text) { return IsAsciiBlank(std::string_view(text)); }

// An absent text is blank too.
inline bool IsAsciiBlank(const std::optional<std::string>& text) {
  return !text || IsAsciiBlank(std::string_view(*text));
}

// The text without ASCII white space at either end.
constexpr std::string_view TrimAsciiSpace(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The text without ASCII white space at either end; none when absent or blank.
inline std::optional<std::string> TrimmedAscii(const std::optional<std::string>& text) {
  if (IsAsciiBlank(text)) return std::nullopt;
  return std::string(TrimAsciiSpace(*text));
}

}  // namespace lumora::text
