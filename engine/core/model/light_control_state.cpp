/*
 * Prints and compares a light's state field by field, so a field added to the struct has to be
 * added to both functions.
 */
#include "engine/core/model/light_control_state.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string LightControlState::ToString() const {
  return RecordText("LightControlState")
      .Field("IsOn", IsOn)
      .Field("Brightness", Brightness)
      .Field("Mode", Mode)
      .Field("TemperatureK", TemperatureK)
      .Field("Colour", Colour)
      .Field("Tint", Tint)
      .Field("Rgbw", Rgbw)
      .Field("Availability", Availability)
      .Field("Shape", Shape)
      .Field("Size", Size)
      .Field("HueDegrees", HueDegrees)
      .Field("IsHdrActive", IsHdrActive)
      .Field("SavedIsOn", SavedIsOn)
      .Done();
}

// Numbers go through SameDouble, so a NaN reading equals the same reading taken again instead of
// looking like a change each time. An absent value differs from a present 0 or false.
bool operator==(const LightControlState& a, const LightControlState& b) {
  return a.IsOn == b.IsOn && SameDouble(a.Brightness, b.Brightness) && a.Mode == b.Mode &&
         SameDouble(a.TemperatureK, b.TemperatureK) && a.Colour == b.Colour &&
         SameDouble(a.Tint, b.Tint) && a.Rgbw == b.Rgbw && a.Availability == b.Availability &&
         a.Shape == b.Shape && SameDouble(a.Size, b.Size) &&
         SameDouble(a.HueDegrees, b.HueDegrees) && a.IsHdrActive == b.IsHdrActive &&
         a.SavedIsOn == b.SavedIsOn;
}

}  // namespace lumora::core
