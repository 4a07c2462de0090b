/*
 * Converts by clamping first and scaling afterwards, so out-of-range input lands on the nearest
 * end.
 */
#include "engine/lights/wled/wled_wire.h"

#include <algorithm>

#include "engine/lights/kit/round_half_even.h"

namespace lumora::wled {

using lights::kit::RoundHalfEven;

// The floor applies after rounding: 0.1 % gives 0.255, rounds to 0 and is sent as 1.
int WledWire::ToWireBrightness(double percent) {
  return std::max(1, RoundHalfEven(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0));
}

double WledWire::FromWireBrightness(int bri) { return std::clamp(bri, 0, 255) * 100.0 / 255.0; }

int WledWire::ToWireLevel(double percent) {
  return RoundHalfEven(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0);
}

double WledWire::FromWireLevel(int value) { return std::clamp(value, 0, 255) * 100.0 / 255.0; }

int WledWire::Channel(const std::vector<int>& colour, std::size_t i) {
  return i < colour.size() ? std::clamp(colour[i], 0, 255) : 0;
}

// 5600 K gives 3700 / 32 = 115.625, so 116, which FromRelative reads back as 5612 K.
int WledTemperature::ToWire(double kelvin) {
  const double k = std::clamp(kelvin, kMinimumKelvin, kMaximumKelvin);
  return std::clamp(RoundHalfEven((k - kMinimumKelvin) / 32.0), 0, 255);
}

double WledTemperature::FromRelative(int cct) {
  return std::clamp(cct, 0, 255) * 32.0 + kMinimumKelvin;
}

// The three low bits are independent: 5 means Rgb and Cct without White. Higher bits are ignored.
WledChannels WledChannels::FromLightCapabilities(std::optional<int> lc) {
  if (!lc || *lc <= 0) return WledChannels{.Rgb = true};
  return WledChannels{.Rgb = (*lc & 1) != 0, .White = (*lc & 2) != 0, .Cct = (*lc & 4) != 0};
}

core::KelvinRange WledChannels::TemperatureRange() const {
  return Cct ? core::KelvinRange{1900, 10060} : core::KelvinRange{1700, 10000};
}

}  // namespace lumora::wled
