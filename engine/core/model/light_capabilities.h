// What one light, or a group acting as one light, can do: the tones it offers, its kelvin range,
// tint, RGBW, read-back and the rest. The resolver clamps and routes every change by it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/tone_option.h"

namespace lumora::core {

class ILight;

struct LightCapabilities {
  bool HasDiscretePower = false;
  bool HasWhite = false;
  bool HasColour = false;
  bool ColourAccurate = false;
  std::optional<double> MinTemperatureK{};
  std::optional<double> MaxTemperatureK{};
  std::optional<double> TemperatureStepK{};
  bool HasTint = false;
  bool HasRgbw = false;
  bool HasReadback = false;
  // Replaces the derived tone list when present. Compared by identity: two separately built
  // lists are different capabilities even when their tones are equal.
  std::shared_ptr<const std::vector<ToneOption>> ExplicitTones{};
  bool HasShape = false;
  bool ReportsEmittedColour = false;
  bool HasBandedBrightness = false;
  bool HasSaturation = false;

  // The tones the user can pick: ExplicitTones when present, else white, colour and RGBW as the
  // flags allow, in that order. A new list on every call.
  std::vector<ToneOption> Tones() const;

  // Derived from the capability interfaces that the light's class implements.
  static LightCapabilities FromTraits(const ILight& light);

  std::string ToString() const;
  friend bool operator==(const LightCapabilities& a, const LightCapabilities& b);
};

}  // namespace lumora::core
