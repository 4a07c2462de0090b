/*
 * Converts both ways by dividing one million by the value, so 5000 K gives 200 mired and 200 mired
 * gives 5000 K.
 */
#include "engine/lights/elgato/key_light_temperature.h"

#include <algorithm>

namespace lumora::elgato {

int KeyLightTemperature::ToMired(int kelvin) {
  if (kelvin <= 0) return kMaximumMired;
  // 2000 K gives 500, clamped to 344.
  return std::clamp(RoundHalfEven(1'000'000.0 / kelvin), kMinimumMired, kMaximumMired);
}

int KeyLightTemperature::ToKelvin(int mired) {
  if (mired <= 0) return 0;
  return RoundHalfEven(1'000'000.0 / mired);
}

}  // namespace lumora::elgato
