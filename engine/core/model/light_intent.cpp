/*
 * Prints and compares every field of a light intent; a field added to the struct has to be added
 * by hand to both functions, or two intents that differ only in it would compare equal.
 */
#include "engine/core/model/light_intent.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string LightIntent::ToString() const {
  return RecordText("LightIntent")
      .Field("Power", Power)
      .Field("Brightness", Brightness)
      .Field("Mode", Mode)
      .Field("TemperatureK", TemperatureK)
      .Field("Colour", Colour)
      .Field("Tint", Tint)
      .Field("Rgbw", Rgbw)
      .Field("Shape", Shape)
      .Field("Size", Size)
      .Done();
}

bool operator==(const LightIntent& a, const LightIntent& b) {
  // For the fields compared with ==, an absent value equals only another absent one.
  return a.Power == b.Power && SameDouble(a.Brightness, b.Brightness) && a.Mode == b.Mode &&
         SameDouble(a.TemperatureK, b.TemperatureK) && a.Colour == b.Colour &&
         SameDouble(a.Tint, b.Tint) && a.Rgbw == b.Rgbw && a.Shape == b.Shape &&
         SameDouble(a.Size, b.Size);
}

}  // namespace lumora::core
