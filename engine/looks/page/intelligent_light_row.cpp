/*
 * Compares a light's direction component by component, then raises the same pair of events around
 * the change as the header's shared setter.
 */
#include "engine/looks/page/intelligent_light_row.h"

#include <cmath>

namespace lumora::looks {
namespace {

// Plain == never matches NaN with NaN, which would raise events on every repeated set.
bool SameComponent(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameDirection(const std::optional<LightDirection>& a, const std::optional<LightDirection>& b) {
  if (!a || !b) return !a && !b;
  return SameComponent(a->X, b->X) && SameComponent(a->Y, b->Y) && SameComponent(a->Z, b->Z);
}

}  // namespace

void IntelligentLightRow::SetDirection(std::optional<LightDirection> value) {
  if (SameDirection(direction_, value)) return;
  changing_.Raise(std::string("Direction"));
  direction_ = value;
  changed_.Raise(std::string("Direction"));
}

}  // namespace lumora::looks
