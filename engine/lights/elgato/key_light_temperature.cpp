#include "engine/lights/elgato/key_light_temperature.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumora::elgato {

int RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // the default rounding mode: to nearest, ties to even
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

int KeyLightTemperature::ToMired(int kelvin) {
  if (kelvin <= 0) return kMaximumMired;
  return std::clamp(RoundHalfEven(1'000'000.0 / kelvin), kMinimumMired, kMaximumMired);
}

int KeyLightTemperature::ToKelvin(int mired) {
  if (mired <= 0) return 0;
  return RoundHalfEven(1'000'000.0 / mired);
}

}  // namespace lumora::elgato
