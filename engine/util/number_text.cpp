#include "engine/util/number_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lumora::util {

std::string FormatShortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = fmt::format("{}", value);
  // Upper-case exponent letter, as the engine's other number texts show it.
  std::replace(text.begin(), text.end(), 'e', 'E');
  return text;
}

}  // namespace lumora::util
