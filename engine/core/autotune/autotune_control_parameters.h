// The thresholds of a step controller for brightness and colour temperature. Data only.
#pragma once

#include "engine/base/json/json_form.h"

namespace lumora::core {

struct AutotuneControlParameters {
  // Starts at 0.3. This and the other defaults apply to any member that the JSON being read leaves
  // out.
  double BrightnessStep = 0.3;
  double BrightnessIncreaseLuminanceInputThreshold = 40;
  double BrightnessIncreaseLuminanceRatioThreshold = 1.4;
  double BrightnessDecreaseLuminanceInputThreshold = 180;
  double BrightnessDecreaseLuminanceOutputThreshold = 200;
  // The defaults leave a band from 0.35 to 0.65 between the two colour temperature thresholds.
  double ColorTemperatureCoolerThreshold = 0.35;
  double ColorTemperatureWarmerThreshold = 0.65;

  // Compares each double exactly, with no tolerance, so a JSON round trip must restore identical
  // values.
  friend bool operator==(const AutotuneControlParameters&,
                         const AutotuneControlParameters&) = default;
};

}  // namespace lumora::core

template <>
struct lumora::json::JsonForm<lumora::core::AutotuneControlParameters> {
  static void Write(JsonWriter& w, const lumora::core::AutotuneControlParameters& v);
  static lumora::core::AutotuneControlParameters Read(const boost::json::value& v,
                                                      std::string_view what);
};
