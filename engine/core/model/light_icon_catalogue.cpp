/*
 * Looks up an icon's asset name and glowing face by its number. Asset and Emissive both pass the
 * icon through RowOf first, so an unknown value gets the same fallback in both. The text form and
 * the equality of the geometry record are defined here too.
 */
#include "engine/core/model/light_icon_catalogue.h"

#include <array>
#include <cmath>

#include "engine/util/number_text.h"

namespace lumora::core {
namespace {

using enum EmissiveShape;

// Indexed by icon number.
constexpr std::array<LightEmissive, 11> kRows{{
    {RoundedRectangle, 1.6, 4.8, 28.8, 22.4, 3.2, 0},  // Default
    {RoundedRectangle, 2, 2, 28, 20, 3, 0},            // Screen
    {RoundedRectangle, 0, 0, 32, 32, 10, 0},           // ElgatoKeyLightAir
    {Ring, 0, 0, 32, 32, 0, 6},                        // ElgatoRingLight
    {RoundedRectangle, 0, 4, 32, 24, 3, 0},            // RazerKeyLightChroma
    {RoundedRectangle, 3, 3, 26, 18, 0, 0},            // NeewerGl1
    {RoundedRectangle, 4, 2, 24, 20, 0, 0},            // LitraGlow
    {RoundedRectangle, 0, 2, 32, 12, 6, 0},            // LitraBeam
    {Ellipse, 4, 4, 24, 24, 0, 0},                     // GodoxMl40
    {Ellipse, 0, 0, 32, 32, 0, 0},                     // AmaranVergeMax
    {Ellipse, 3, 3, 26, 26, 0, 0},                     // ElgatoKeyLightNeo
}};

// The range is tested on the signed number before the conversion, so -1 and 11 both give row 0 and
// the table is never indexed out of bounds.
std::size_t RowOf(LightIcon icon) {
  const int n = static_cast<int>(icon);
  return n >= 0 && n < static_cast<int>(kRows.size()) ? static_cast<std::size_t>(n) : 0;
}

// Plain == is false for two NaNs, which would make a record holding one unequal to its own copy.
bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

std::string ToString(EmissiveShape shape) {
  switch (shape) {
    case RoundedRectangle:
      return "RoundedRectangle";
    case Ellipse:
      return "Ellipse";
    case Ring:
      return "Ring";
  }
  // Reached for a value that is no enumerator: 7 gives "7".
  return std::to_string(static_cast<int>(shape));
}

std::string LightEmissive::ToString() const {
  using util::FormatShortest;
  // The qualification is needed because inside the member ToString the unqualified name finds the
  // member and not the free function.
  return "LightEmissive { Shape = " + core::ToString(Shape) + ", X = " + FormatShortest(X) +
         ", Y = " + FormatShortest(Y) + ", Width = " + FormatShortest(Width) +
         ", Height = " + FormatShortest(Height) +
         ", CornerRadius = " + FormatShortest(CornerRadius) +
         ", StrokeWidth = " + FormatShortest(StrokeWidth) + " }";
}

bool operator==(const LightEmissive& a, const LightEmissive& b) {
  return a.Shape == b.Shape && SameDouble(a.X, b.X) && SameDouble(a.Y, b.Y) &&
         SameDouble(a.Width, b.Width) && SameDouble(a.Height, b.Height) &&
         SameDouble(a.CornerRadius, b.CornerRadius) && SameDouble(a.StrokeWidth, b.StrokeWidth);
}

std::string LightIconCatalogue::Asset(LightIcon icon) {
  // The row number is turned back into an icon, so an out-of-range value is named as icon 0.
  return core::ToString(static_cast<LightIcon>(RowOf(icon)));
}

LightEmissive LightIconCatalogue::Emissive(LightIcon icon) { return kRows[RowOf(icon)]; }

}  // namespace lumora::core
