/*
 * Turns typed text into a finite double in two stages: a pattern checks the shape and splits it
 * into sign, integer and fraction, then the digits are rewritten in ASCII for a locale-free
 * conversion. The pattern is built anew on each parse because the separator is part of it.
 * TryCommit adds the slider's rules on top of TryParse. Every refusal sets the output to 0, so a
 * caller finds no stale number there.
 */
#include "engine/core/model/typed_value.h"

// PCRE2 needs the code unit width before its header is included; 8 selects the functions for UTF-8
// bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/model/unicode_text.h"

namespace lumora::core {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// The separator is matched literally: each of its code points is written as an escape, so no
// character of it can act as pattern syntax.
std::optional<std::string> BuildPattern(std::string_view separator) {
  // Group 1 is the optional sign, group 2 the integer digits and group 3, added below, the
  // fraction digits. The later code relies on these numbers.
  std::string pattern = R"(\A([-\x{2212}])?(\d+))";
  if (!separator.empty()) {
    const auto points = DecodeUtf8(separator);
    if (!points) return std::nullopt;
    pattern += "(?:";
    // A comma becomes \x{2C}, for example, and a separator of several characters becomes several
    // escapes in a row, all of which must match.
    for (char32_t cp : *points)
      pattern += fmt::format("\\x{{{:X}}}", static_cast<std::uint32_t>(cp));
    // Separator and fraction digits are optional only together, so "5," is refused.
    pattern += R"((\d+))?)";
  }
  pattern += R"(\z)";
  return pattern;
}

// Appends the ASCII digits of a run of Unicode decimal digits.
bool AppendAsciiDigits(std::string_view digits, std::string& out) {
  const auto points = DecodeUtf8(digits);
  if (!points) return false;
  for (char32_t cp : *points) {
    // The conversion below reads ASCII only, so U+0663 has to become '3' here.
    const auto v = DecimalDigitValue(cp);
    if (!v) return false;
    out += static_cast<char>('0' + *v);
  }
  return true;
}

bool Fail(double& value) {
  value = 0;
  return false;
}

}  // namespace

bool TypedValue::TryParse(std::string_view text, std::string_view separator, double& value) {
  const std::string_view trimmed = TrimWhiteSpace(text);
  const auto pattern = BuildPattern(separator);
  if (!pattern) return Fail(value);

  int error = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern->data()), pattern->size(),
                    PCRE2_UTF | PCRE2_UCP, &error, &error_offset, nullptr));
  if (!code) return Fail(value);
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(trimmed.data()),
                             trimmed.size(), 0, 0, md.get(), nullptr);
  if (rc < 0) return Fail(value);  // no match, or text that is not UTF-8
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // The match count is one more than the highest group that took part. For "42" it is 3, so group
  // 3 fails the first test, while the skipped sign group lies below the count and is recognised by
  // its unset offset.
  auto group = [&](int i) -> std::optional<std::string_view> {
    if (i >= rc || ov[2 * i] == PCRE2_UNSET) return std::nullopt;
    return trimmed.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  };

  const bool negative = group(1).has_value();
  std::string plain;
  if (negative) plain += '-';
  // Group 2 is mandatory in the pattern, so after a match it can be dereferenced without a check.
  if (!AppendAsciiDigits(*group(2), plain)) return Fail(value);
  const std::size_t int_end = plain.size();
  if (const auto fraction = group(3)) {
    plain += '.';
    if (!AppendAsciiDigits(*fraction, plain)) return Fail(value);
  }

  double parsed = 0;
  const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either too large (not finite: refused) or too small to be told from zero.
    const bool integer_is_zero = plain.find_first_not_of('0', negative ? 1 : 0) >= int_end;
    // For "0." followed by 400 zeros and a 1, the first non-zero character lies past the integer
    // part, so the result is zero. For 400 nines it is at index 0, so the number is too large.
    if (!integer_is_zero) return Fail(value);
    parsed = 0;
  } else if (ec != std::errc() || ptr != plain.data() + plain.size() || !std::isfinite(parsed)) {
    return Fail(value);
  }
  // Negative zero compares equal to zero, so "-0" takes the first branch and loses its sign.
  value = parsed == 0 ? 0.0 : parsed;  // no negative zero
  return true;
}

bool TypedValue::TryCommit(std::string_view text, std::string_view separator, bool edited,
                           TypedSide side, double& value) {
  if (!edited) return Fail(value);
  // An enum can hold a number outside its named values through a cast; such a side is refused
  // before the text is read.
  if (side != TypedSide::None && side != TypedSide::Above && side != TypedSide::Below) {
    return Fail(value);
  }
  double parsed = 0;
  if (!TryParse(text, separator, parsed)) return Fail(value);
  // TryParse has already turned "-0" into plain zero, so it passes this test on a sided slider.
  if (side != TypedSide::None && parsed < 0) return Fail(value);
  // Negating zero for the Below side would bring back the negative zero that TryParse removed.
  if (parsed == 0) {
    value = 0;
  } else {
    value = side == TypedSide::Below ? -parsed : parsed;
  }
  return true;
}

}  // namespace lumora::core
