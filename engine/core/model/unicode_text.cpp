/*
 * Answers questions about white space and decimal digits in UTF-8 text by leaning on PCRE2's
 * Unicode tables, and decodes UTF-8 by hand with strict checks. The patterns are compiled once, on
 * first use, and kept in function-local statics. Text that is not valid UTF-8 makes the match
 * fail, and each public function turns that into its own answer. Digit values come from counting
 * neighbours, since the pattern only says whether a code point is a digit.
 */
#include "engine/core/model/unicode_text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace lumora::core {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// UCP makes \s and \d cover Unicode and not just ASCII. The patterns are constants of this code,
// so a failure to compile is a programming error and throws.
CodePtr Compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_DOTALL, &error, &offset, nullptr);
  if (code == nullptr) throw std::logic_error("bad built-in pattern");
  return CodePtr(code);
}

// Matches the whole pattern and returns the ovector pairs, or none on no match or bad UTF-8.
std::optional<std::vector<PCRE2_SIZE>> Match(const pcre2_code* code, std::string_view text) {
  MatchDataPtr md(pcre2_match_data_create_from_pattern(code, nullptr));
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                             md.get(), nullptr);
  // PCRE2 reports both a plain mismatch and invalid UTF-8 as negative numbers, so the two look the
  // same to callers.
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // The offsets are copied because the match data that owns them is freed on return. Each group
  // takes two entries, start and end.
  return std::vector<PCRE2_SIZE>(ov, ov + 2 * static_cast<std::size_t>(rc));
}

// The caller must have ruled out surrogates and values above 0x10FFFF. As an example, U+0663
// becomes the bytes D9 A3.
std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

bool IsDecimalDigit(char32_t cp) {
  static const CodePtr kDigit = Compile(R"(\A\d\z)");
  // ASCII is answered without a match, which keeps ordinary digits cheap.
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  // These values have no valid UTF-8 form, so they are turned away before encoding.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  return Match(kDigit.get(), EncodeUtf8(cp)).has_value();
}

}  // namespace

bool IsUnicodeBlank(std::string_view text) {
  static const CodePtr kBlank = Compile(R"(\A\s*\z)");
  return Match(kBlank.get(), text).has_value();
}

std::string_view TrimWhiteSpace(std::string_view text) {
  // The possessive \s*+ gives nothing back, and the lazy group stops before the trailing white
  // space: " 1 2 " yields "1 2". DOTALL lets the group cross line breaks inside the text. Text of
  // white space only leaves the group empty.
  static const CodePtr kTrim = Compile(R"(\A\s*+(.*?)\s*+\z)");
  const auto m = Match(kTrim.get(), text);
  if (!m) return text;
  // The result is a view into the caller's text and is valid only as long as that text.
  return text.substr((*m)[2], (*m)[3] - (*m)[2]);
}

std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int len = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything below it is an overlong form. C0 80
    // decodes to 0, which is under 0x80, and is refused.
    char32_t min = 0;
    if (b0 < 0x80) {
      len = 1, cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      // A continuation byte in leading position, or a byte from F8 up, cannot start a sequence.
      return std::nullopt;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end stays within
    // the text.
    if (i + static_cast<std::size_t>(len) > text.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::optional<int> DecimalDigitValue(char32_t code_point) {
  if (!IsDecimalDigit(code_point)) return std::nullopt;
  // Unicode encodes every set of decimal digits as one contiguous run of ten, 0 to 9, and runs
  // that touch (the mathematical digits) each start at a zero: the distance back to the start of
  // the run of digits, modulo 10, is the value.
  int back = 0;
  char32_t cp = code_point;
  // For U+1D7FF the walk takes 49 steps back to U+1D7CE, and 49 modulo 10 gives 9. The test for
  // zero keeps the unsigned subtraction from wrapping.
  while (cp > 0 && back < 200 && IsDecimalDigit(cp - 1)) {
    --cp;
    ++back;
  }
  return back % 10;
}

}  // namespace lumora::core
