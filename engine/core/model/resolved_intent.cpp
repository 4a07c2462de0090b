/*
 * Gives the resolved values a text form through RecordText, in declaration order, and a
 * field-by-field equality.
 */
#include "engine/core/model/resolved_intent.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string IntentAdjustment::ToString() const {
  return RecordText("IntentAdjustment").Field("Property", Property).Field("Reason", Reason).Done();
}

std::string ResolvedIntent::ToString() const {
  return RecordText("ResolvedIntent")
      .Field("Power", Power)
      .Field("Brightness", Brightness)
      .Field("Mode", Mode)
      .Field("TemperatureK", TemperatureK)
      .Field("Colour", Colour)
      .Field("Rgbw", Rgbw)
      .Field("Tint", Tint)
      .Field("Adjustments", Adjustments)
      .Done();
}

// Written out because a defaulted comparison would call two NaN values different, while SameDouble
// treats them as equal. Adjustments must match in order as well as content.
bool operator==(const ResolvedIntent& a, const ResolvedIntent& b) {
  return a.Power == b.Power && SameDouble(a.Brightness, b.Brightness) && a.Mode == b.Mode &&
         SameDouble(a.TemperatureK, b.TemperatureK) && a.Colour == b.Colour && a.Rgbw == b.Rgbw &&
         SameDouble(a.Tint, b.Tint) && a.Adjustments == b.Adjustments;
}

}  // namespace lumora::core
