#include "app/controls/value_entry.h"

#include <cmath>

#include "app/engine/prop_id.h"

namespace lumora::app {

QString ValueEntry::format(const QString& unit, double value) {
  if (unit == QLatin1String("percent")) return SliderUnit::percent(value);
  if (unit == QLatin1String("kelvin")) return SliderUnit::kelvin(value);
  if (unit == QLatin1String("degrees")) return SliderUnit::degrees(value);
  if (unit == QLatin1String("tint")) return SliderUnit::tint(value);
  return openingDraft(value);
}

QString ValueEntry::openingDraft(double value) {
  if (!std::isfinite(value)) return {};
  const double r = std::round(value);  // halves away from zero
  // 2^63 is the first double past the 64-bit range.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return {};
  return QString::number(static_cast<qint64>(r));
}

QVariant ValueEntry::commit(const QString& draft, bool edited) const {
  const auto value = lib_.commitTypedValue(draft, edited, NativeLib::TypedSide::asTyped);
  if (!value) return {};
  return *value;
}

}  // namespace lumora::app
