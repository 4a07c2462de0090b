// White space in the Unicode sense: the ASCII spaces, U+0085, U+00A0 and the space, line and
// paragraph separators. Text a person wrote (names, titles) and hex a person pasted are read this
// way; wire fields stay with the ASCII sense (ascii_blank.h). U+180E is no longer white space,
// though PCRE2's \s (core::IsUnicodeBlank) still counts it.
#pragma once

namespace lumora::text {

constexpr bool IsUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace lumora::text
