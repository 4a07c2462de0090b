/*
 * Turns the engine's raw numbers into typed keys, refusing those without an enumerator, and writes
 * slider values as text through one shared rounding step.
 */
#include "app/engine/prop_id.h"

#include <cmath>

namespace lumora::app {

std::optional<PropId> propIdFrom(int32_t key) {
  switch (key) {
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 15:
    case 16:
    case 25:
      return std::nullopt;
    default:
      // The range check alone would let a gap such as 3 through, so the gaps are listed first. A
      // new key above 44 needs this bound raised too.
      if (key < 0 || key > 44) return std::nullopt;
      return static_cast<PropId>(key);
  }
}

std::optional<Connectivity> connectivityFrom(int32_t raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<Connectivity>(raw);
}

namespace SliderUnit {
namespace {
// Slider values are finite; anything else is shown as 0 rather than overflowing the cast.
long long rounded(double value) {
  // NaN compares false with the limit, so it needs the finite test. The limit lies well inside the
  // range of long long.
  if (!std::isfinite(value) || std::fabs(value) > 9.0e15) return 0;
  return std::llround(value);
}
}  // namespace

QString percent(double value) { return QString::number(rounded(value)) + QStringLiteral("%"); }
QString kelvin(double value) { return QString::number(rounded(value)) + QStringLiteral(" K"); }
QString degrees(double value) { return QString::number(rounded(value)) + QStringLiteral("°"); }
QString tint(double value) {
  // The sign is read after rounding, so -0.4 shows "0" rather than "G 0", and -2.5 shows "G 3".
  const long long n = rounded(value);
  if (n == 0) return QStringLiteral("0");
  if (n < 0) return QStringLiteral("G ") + QString::number(-n);
  return QStringLiteral("M ") + QString::number(n);
}
}  // namespace SliderUnit

}  // namespace lumora::app
