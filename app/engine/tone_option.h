// One tone of a light as the light stores carry it.
#pragma once

#include <QString>

namespace lumora::app {

enum class ToneControl { temperature, hue, rgbw };

struct ToneOption {
  QString id;
  QString label;
  ToneControl control = ToneControl::temperature;
  bool colourAccurate = false;
  friend bool operator==(const ToneOption&, const ToneOption&) = default;
};

}  // namespace lumora::app
