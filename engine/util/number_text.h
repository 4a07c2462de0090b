// Number texts of the colour maths (messages and record text forms), independent of the locale.
#pragma once

#include <string>

namespace lumora::util {

// The shortest text that reads back to the same double ("1000", "0.2126", "1E+20"); "NaN",
// "Infinity" and "-Infinity" for the values that are not finite.
std::string FormatShortest(double value);

}  // namespace lumora::util
