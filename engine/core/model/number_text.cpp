/*
 * Formats a double by taking its decimal digits from to_chars and then placing the point and
 * rounding on the digit string. Neither step depends on the locale.
 */
#include "engine/core/model/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace lumora::core {

std::string FormatDecimals(double value, int max_decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  max_decimals = std::clamp(max_decimals, 0, 15);
  const bool negative = std::signbit(value);
  // 15 significant digits: d.dddddddddddddde±x.
  char buffer[32];
  // The sign is left out here and put back at the end. 50.125 gives "5.01250000000000e+01".
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                     std::chars_format::scientific, 14);
  const std::string sci(buffer, written.ptr);
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, 1) + sci.substr(2, e_pos - 2);
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // The digit string read as an integer times 10^(exponent - 14). Place the decimal point: the
  // integer part holds (exponent + 1) digits.
  int int_len = exponent + 1;
  // 0.05 has exponent -2, so one zero is put in front and all digits belong to the fraction.
  if (int_len <= 0) {
    digits.insert(0, static_cast<std::size_t>(-int_len), '0');
    int_len = 0;
  } else if (int_len > static_cast<int>(digits.size())) {
    digits.append(static_cast<std::size_t>(int_len) - digits.size(), '0');
  }
  // Keep int_len + max_decimals digits, rounding half away from zero on the next one.
  const std::size_t keep = static_cast<std::size_t>(int_len + max_decimals);
  if (digits.size() > keep) {
    // 50.125 to two decimals keeps "5012"; the next digit is 5, so it becomes "5013", read as
    // 50.13.
    const bool round_up = digits[keep] >= '5';
    digits.resize(keep);
    if (round_up) {
      std::size_t i = digits.size();
      while (i > 0) {
        --i;
        if (digits[i] == '9') {
          digits[i] = '0';
        } else {
          ++digits[i];
          break;
        }
        if (i == 0) {
          // The carry ran past the first digit: 9.96 to one decimal turns "99" into "100" and the
          // integer part grows to two digits.
          digits.insert(digits.begin(), '1');
          ++int_len;
          break;
        }
      }
      // No digit was kept, as for 0.7 with no decimals, which rounds up to "1".
      if (digits.empty()) {
        digits = "1";
        int_len = 1;
      }
    }
  }
  std::string int_part = digits.substr(0, static_cast<std::size_t>(int_len));
  std::string frac_part = digits.substr(static_cast<std::size_t>(int_len));
  while (!frac_part.empty() && frac_part.back() == '0') frac_part.pop_back();
  const auto first_nonzero = int_part.find_first_not_of('0');
  int_part = first_nonzero == std::string::npos ? "0" : int_part.substr(first_nonzero);
  const bool is_zero = int_part == "0" && frac_part.empty();
  std::string out;
  // -0.001 to two decimals ends as zero and gets no sign.
  if (negative && !is_zero) out += '-';
  out += int_part;
  if (!frac_part.empty()) {
    out += '.';
    out += frac_part;
  }
  return out;
}

}  // namespace lumora::core
