// Kelvin to the light's mired scale and back, rounded half to even, and the tunable range that
// every Elgato light shares (the kelvin images of 344 and 143 mired).
#pragma once

#include "engine/lights/kit/round_half_even.h"

namespace lumora::elgato {

struct KeyLightTemperature {
  static constexpr double kMinimumKelvin = 2907;
  static constexpr double kMaximumKelvin = 6993;
  static constexpr int kMinimumMired = 143;
  static constexpr int kMaximumMired = 344;

  // 0 or less gives 344; otherwise clamped to 143..344.
  static int ToMired(int kelvin);
  // 0 or less gives 0; not clamped.
  static int ToKelvin(int mired);
};

using lights::kit::RoundHalfEven;

}  // namespace lumora::elgato
