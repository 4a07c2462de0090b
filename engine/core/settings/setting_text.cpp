/*
 * Converts booleans, integers and doubles to setting text and back. Integer parsing runs in two
 * stages: one scan reads sign and magnitude for all widths, then a template checks the range of
 * the target type. Doubles are written by rearranging the digits of a scientific form, and read by
 * copying checked characters into a buffer for the C library. Failures come back as a reason
 * beside an empty value, not as exceptions.
 */
#include "engine/core/settings/setting_text.h"

#include <locale.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lumora::core {
namespace {

// The reasons are string literals, so the view in a returned SettingParse stays valid.
constexpr std::string_view kNotAnInteger = "the text is not a whole decimal number";
constexpr std::string_view kOutOfRange = "the value is outside the range of the type";

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

// Sizes are compared first because the views need not end in a null character.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign and digits of an integer text; the magnitude saturates so that overflow stays visible.
struct IntegerText {
  bool negative = false;
  bool overflow = false;
  std::uint64_t magnitude = 0;
};

std::optional<IntegerText> ReadInteger(std::string_view text) {
  text = Trim(text);
  IntegerText out;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // The scan goes on after an overflow, so a long number with a stray letter is reported as not
    // an integer rather than out of range.
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 just fits 64 bits and 6 overflows.
    if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      out.overflow = true;
    } else {
      out.magnitude = out.magnitude * 10 + digit;
    }
  }
  return out;
}

template <class T>
SettingParse<T> ParseIntegerAs(std::string_view text) {
  const auto read = ReadInteger(text);
  if (!read) return {std::nullopt, kNotAnInteger};
  if (read->overflow) return {std::nullopt, kOutOfRange};
  using Limits = std::numeric_limits<T>;
  if (read->negative) {
    // |min| of a signed type is max + 1.
    const std::uint64_t limit =
        Limits::is_signed ? static_cast<std::uint64_t>(Limits::max()) + 1 : 0;
    // For a 32-bit signed type the limit is 2147483648. For an unsigned type it is 0, so "-0"
    // reads as 0 and "-1" is out of range.
    if (read->magnitude > limit) return {std::nullopt, kOutOfRange};
    if constexpr (Limits::is_signed) {
      // The minimum is returned directly because for 64 bits its magnitude does not fit
      // std::int64_t and could not be negated there.
      if (read->magnitude == limit) return {Limits::min(), {}};
      return {static_cast<T>(-static_cast<std::int64_t>(read->magnitude)), {}};
    } else {
      return {T{0}, {}};
    }
  }
  if (read->magnitude > static_cast<std::uint64_t>(Limits::max())) {
    return {std::nullopt, kOutOfRange};
  }
  return {static_cast<T>(read->magnitude), {}};
}

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::string FormatSettingBool(bool value) { return value ? "True" : "False"; }

std::string FormatSettingInt(std::int64_t value) { return std::to_string(value); }

std::string FormatSettingUInt(std::uint64_t value) { return std::to_string(value); }

std::string FormatSettingDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back exactly, at most 24
  // characters here, so the buffer cannot run out.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  // sci is "[-]d[.ddd]e(+|-)xx"
  const bool negative = sci.front() == '-';
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars takes a minus sign but not a plus, so the plus is skipped.
  std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                  exp_text.data() + exp_text.size(), exponent);

  // The sign comes from the text, not from a comparison with zero, which keeps "-0" distinct.
  std::string out = negative ? "-" : "";
  if (exponent > -5 && exponent < 15) {
    if (exponent >= 0) {
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      // Digits "15" with exponent 3 need four integer places and become "1500"; "125" with
      // exponent 1 splits into "12.5".
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      // For 0.0001 the exponent is -4, giving three zeros before the digit.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits.front();
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  // The exponent has at least two digits, as in "1E-05".
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

SettingParse<bool> ParseSettingBool(std::string_view text) {
  const std::string_view t = Trim(text);
  if (EqualsIgnoreCase(t, "true")) return {true, {}};
  if (EqualsIgnoreCase(t, "false")) return {false, {}};
  return {std::nullopt, "the text is neither true nor false"};
}

SettingParse<std::int32_t> ParseSettingInt32(std::string_view text) {
  return ParseIntegerAs<std::int32_t>(text);
}

SettingParse<std::int64_t> ParseSettingInt64(std::string_view text) {
  return ParseIntegerAs<std::int64_t>(text);
}

SettingParse<std::uint32_t> ParseSettingUInt32(std::string_view text) {
  return ParseIntegerAs<std::uint32_t>(text);
}

SettingParse<double> ParseSettingDouble(std::string_view text) {
  constexpr std::string_view kNotANumber = "the text is not a number";
  std::string_view t = Trim(text);
  std::string clean;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    if (t.front() == '-') clean.push_back('-');
    t.remove_prefix(1);
  }
  // Only a minus sign can have been stored so far, so a non-empty buffer means negative.
  const bool negative = !clean.empty();
  if (EqualsIgnoreCase(t, "Infinity")) {
    return {negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity(),
            {}};
  }
  // A sign before NaN is accepted and dropped.
  if (EqualsIgnoreCase(t, "NaN")) return {std::numeric_limits<double>::quiet_NaN(), {}};

  std::size_t i = 0;
  bool int_digits = false;
  // Commas count only after a first digit and are left out of the buffer. Group sizes are not
  // checked, so "1,2,3" reads as 123, while ",5" is refused.
  while (i < t.size() && (IsDigit(t[i]) || (t[i] == ',' && int_digits))) {
    if (t[i] != ',') {
      clean.push_back(t[i]);
      int_digits = true;
    }
    ++i;
  }
  bool frac_digits = false;
  if (i < t.size() && t[i] == '.') {
    clean.push_back('.');
    ++i;
    while (i < t.size() && IsDigit(t[i])) {
      clean.push_back(t[i++]);
      frac_digits = true;
    }
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." does not.
  if (!int_digits && !frac_digits) return {std::nullopt, kNotANumber};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    clean.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean.push_back(t[i++]);
    bool exp_digits = false;
    while (i < t.size() && IsDigit(t[i])) {
      clean.push_back(t[i++]);
      exp_digits = true;
    }
    if (!exp_digits) return {std::nullopt, kNotANumber};
  }
  // Leftover characters must be refused here, because strtod_l gets no end pointer and would
  // silently ignore a tail.
  if (i != t.size()) return {std::nullopt, kNotANumber};
  // strtod in the C locale gives the correctly rounded value, an infinity past the range and
  // zero or a subnormal below it; the grammar above has already refused hex and named forms.
  const double value = strtod_l(clean.c_str(), nullptr, CLocale());
  return {value, {}};
}

}  // namespace lumora::core
