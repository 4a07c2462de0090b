/*
 * Builds, lists, prints and compares the capabilities of a light. FromTraits fills the flags from
 * the interfaces a light implements, and Tones turns those flags into a tone list unless an
 * explicit list stands in for it. ToString prints the tones as well, while equality compares the
 * stored fields and leaves the derived list out.
 */
#include "engine/core/model/light_capabilities.h"

#include "engine/core/model/light_interfaces.h"
#include "engine/core/model/record_text.h"

namespace lumora::core {

std::vector<ToneOption> LightCapabilities::Tones() const {
  // An explicit list that is empty still counts as present, so the result is no tones even when
  // HasWhite is set.
  if (ExplicitTones) return *ExplicitTones;
  std::vector<ToneOption> tones;
  if (HasWhite) {
    // White is marked accurate whatever ColourAccurate says; the other two derived tones take the
    // flag.
    tones.push_back({std::string(ToneIds::kWhite), "White", ToneControl::Temperature, true});
  }
  if (HasColour) {
    tones.push_back({std::string(ToneIds::kColour), "Colour", ToneControl::Hue, ColourAccurate});
  }
  if (HasRgbw) {
    tones.push_back({std::string(ToneIds::kRgbw), "RGBW", ToneControl::Rgbw, ColourAccurate});
  }
  return tones;
}

LightCapabilities LightCapabilities::FromTraits(const ILight& light) {
  LightCapabilities caps;
  caps.HasDiscretePower = true;
  // The kelvin limits stay absent for a light without this interface, which keeps a missing limit
  // distinct from 0.
  if (const auto* white = dynamic_cast<const ITunableWhiteLight*>(&light)) {
    const KelvinRange range = white->TemperatureRange();
    caps.HasWhite = true;
    caps.MinTemperatureK = range.Minimum;
    caps.MaxTemperatureK = range.Maximum;
  }
  const bool colour = dynamic_cast<const IColourLight*>(&light) != nullptr;
  caps.HasColour = colour;
  // A light with RGBW but no colour interface therefore gets an RGBW tone that is not colour
  // accurate.
  caps.ColourAccurate = colour;
  caps.HasTint = dynamic_cast<const ITintableWhiteLight*>(&light) != nullptr;
  caps.HasRgbw = dynamic_cast<const IRgbwLight*>(&light) != nullptr;
  caps.HasReadback = dynamic_cast<const IReadableLight*>(&light) != nullptr;
  caps.HasSaturation = colour;
  return caps;
}

std::string LightCapabilities::ToString() const {
  return RecordText("LightCapabilities")
      .Field("HasDiscretePower", HasDiscretePower)
      .Field("HasWhite", HasWhite)
      .Field("HasColour", HasColour)
      .Field("ColourAccurate", ColourAccurate)
      .Field("MinTemperatureK", MinTemperatureK)
      .Field("MaxTemperatureK", MaxTemperatureK)
      .Field("TemperatureStepK", TemperatureStepK)
      .Field("HasTint", HasTint)
      .Field("HasRgbw", HasRgbw)
      .Field("HasReadback", HasReadback)
      .Field("ExplicitTones", ExplicitTones)
      .Field("HasShape", HasShape)
      .Field("ReportsEmittedColour", ReportsEmittedColour)
      .Field("HasBandedBrightness", HasBandedBrightness)
      .Field("HasSaturation", HasSaturation)
      .Field("Tones", Tones())
      .Done();
}

// SameDouble lets two NaN limits compare equal, which plain == would not. A new field has to be
// added here and in ToString by hand.
bool operator==(const LightCapabilities& a, const LightCapabilities& b) {
  return a.HasDiscretePower == b.HasDiscretePower && a.HasWhite == b.HasWhite &&
         a.HasColour == b.HasColour && a.ColourAccurate == b.ColourAccurate &&
         SameDouble(a.MinTemperatureK, b.MinTemperatureK) &&
         SameDouble(a.MaxTemperatureK, b.MaxTemperatureK) &&
         SameDouble(a.TemperatureStepK, b.TemperatureStepK) && a.HasTint == b.HasTint &&
         a.HasRgbw == b.HasRgbw && a.HasReadback == b.HasReadback &&
         a.ExplicitTones == b.ExplicitTones && a.HasShape == b.HasShape &&
         a.ReportsEmittedColour == b.ReportsEmittedColour &&
         a.HasBandedBrightness == b.HasBandedBrightness && a.HasSaturation == b.HasSaturation;
}

}  // namespace lumora::core
