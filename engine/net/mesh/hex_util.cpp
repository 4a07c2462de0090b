/*
 * Converts hex text to bytes in two passes over decoded characters, first counting the non-blank
 * ones, then pairing them, and writes bytes back as text. Bad input surfaces as HexFormatError.
 */
#include "engine/net/mesh/hex_util.h"

#include "engine/base/text/hex_digits.h"
#include "engine/base/text/unicode_space.h"
#include "engine/base/text/utf8.h"

namespace lumora::mesh {

int HexUtil::FromHexDigit(char c) {
  if (const int v = text::HexDigitValue(c); v >= 0) return v;
  throw HexFormatError("'" + std::string(1, c) + "' is not a hex digit.");
}

Bytes HexUtil::ToBytes(std::string_view hex) {
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  std::u32string chars;
  for (std::size_t i = 0; i < hex.size();) {
    const text::Utf8Sequence seq = text::DecodeUtf8(hex.substr(i));
    chars.push_back(seq.code_point);
    // A sequence length of zero still moves on one byte, so the loop always ends.
    i += seq.length == 0 ? 1 : seq.length;
  }
  std::size_t digits = 0;
  for (char32_t c : chars) {
    if (!text::IsUnicodeWhiteSpace(c)) ++digits;
  }
  // This runs before any digit is checked, so "abz" is reported as an odd count, not as a bad
  // digit.
  if (digits % 2 != 0) {
    throw HexFormatError("Hex string has an odd number of digits (" + std::to_string(digits) +
                         ").");
  }
  Bytes out;
  out.reserve(digits / 2);
  int high = -1;
  for (char32_t c : chars) {
    if (text::IsUnicodeWhiteSpace(c)) continue;
    // Must come before the cast to char, which would cut U+0141 down to 0x41 and accept it as 'A'.
    if (c > 0x7F) {
      std::string shown;
      text::AppendUtf8(shown, c);
      throw HexFormatError("'" + shown + "' is not a hex digit.");
    }
    const int v = FromHexDigit(static_cast<char>(c));
    if (high < 0) {
      high = v;
    } else {
      // For "7d", high is 7 and v is 13, giving 0x7D.
      out.push_back(static_cast<std::uint8_t>((high << 4) | v));
      high = -1;
    }
  }
  return out;
}

std::string HexUtil::ToHex(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) text::AppendLowerHex(out, b);
  return out;
}

}  // namespace lumora::mesh
