// The four channel levels of an RGBW mixer, each in percent 0 to 100.
#pragma once

#include <string>

namespace lumora::core {

struct RgbwLevels {
  double Red = 0;
  double Green = 0;
  double Blue = 0;
  double White = 0;

  // Each channel brought into 0 to 100.
  RgbwLevels Clamped() const;
  std::string ToString() const;

  friend bool operator==(const RgbwLevels& a, const RgbwLevels& b);
};

}  // namespace lumora::core
