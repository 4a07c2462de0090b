// The conversions between the engine's values and WLED's wire integers, and the LED channels a
// device reports.
#pragma once

#include <vector>

#include "engine/core/model/light_interfaces.h"

namespace lumora::wled {

struct WledWire {
  // Percent to "bri" 1..255: 0 % sends 1, since "on" false is how the light is turned off.
  static int ToWireBrightness(double percent);
  static double FromWireBrightness(int bri);
  // Percent to a channel level 0..255.
  static int ToWireLevel(double percent);
  static double FromWireLevel(int value);
  // The i-th number of a colour array held to 0..255; 0 when the array is shorter.
  static int Channel(const std::vector<int>& colour, std::size_t i);
};

struct WledTemperature {
  static constexpr double kMinimumKelvin = 1900;
  static constexpr double kMaximumKelvin = 10060;
  // Kelvin to the relative "cct" 0..255, 32 K a step from 1900 K.
  static int ToWire(double kelvin);
  static double FromRelative(int cct);
};

struct WledChannels {
  bool Rgb = false;
  bool White = false;
  bool Cct = false;

  // From "info"."leds"."lc": absent, 0 or negative is RGB only.
  static WledChannels FromLightCapabilities(std::optional<int> lc);
  core::KelvinRange TemperatureRange() const;
  friend bool operator==(const WledChannels&, const WledChannels&) = default;
};

}  // namespace lumora::wled
