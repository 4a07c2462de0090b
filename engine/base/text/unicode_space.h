// White space in the Unicode sense: the ASCII spaces, U+0085, U+00A0 and the space, line and
// paragraph separators. Text a person wrote (names, titles) and hex a person pasted are read this
// way; wire fields stay with the ASCII sense (ascii_blank.h).
#pragma once

#include <string_view>

#include "engine/base/text/utf8.h"

namespace lumora::text {

constexpr bool IsUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// True when the UTF-8 text is empty or only such white space; ill-formed bytes are not blank.
inline bool IsUnicodeBlank(std::string_view text) {
  while (!text.empty()) {
    const Utf8Sequence next = DecodeUtf8(text);
    if (!next.well_formed || !IsUnicodeWhiteSpace(next.code_point)) return false;
    text.remove_prefix(next.length);
  }
  return true;
}

}  // namespace lumora::text
