// Number texts of the light model, always in the invariant form: '.' as the decimal point, no
// digit grouping, whatever locale the host process has set.
#pragma once

#include <string>

namespace lumora::core {

// The value rounded to at most `max_decimals` decimals with trailing zeros removed, never in
// exponent form ("0.##" for 2, "0" for 0). Rounding works on the value's 15 significant digits and
// takes halves away from zero, so 50.125 gives "50.13". A result that rounds to zero is "0", never
// "-0".
std::string FormatDecimals(double value, int max_decimals);

}  // namespace lumora::core
