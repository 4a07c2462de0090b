// The picture asset of each light icon and the geometry of its glowing face, in the units of the
// 32 by 32 icon box, so that every surface draws a light the same way.
#pragma once

#include <string>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

enum class EmissiveShape : int { RoundedRectangle = 0, Ellipse = 1, Ring = 2 };

std::string ToString(EmissiveShape shape);

struct LightEmissive {
  EmissiveShape Shape = EmissiveShape::RoundedRectangle;
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  double CornerRadius = 0;
  double StrokeWidth = 0;

  std::string ToString() const;
  // Two NaN fields count as equal.
  friend bool operator==(const LightEmissive& a, const LightEmissive& b);
};

struct LightIconCatalogue {
  // The icon's member name; a value outside the enumeration is "Default".
  static std::string Asset(LightIcon icon);
  // A value outside the enumeration takes the Default row.
  static LightEmissive Emissive(LightIcon icon);
};

}  // namespace lumora::core
