/*
 * Writes a tone option as record-style text and maps an optional tone id to a tone, where "rgbw"
 * counts as White too.
 */
#include "engine/core/model/tone_option.h"

#include "engine/core/model/record_text.h"

namespace lumora::core {

std::string ToneOption::ToString() const {
  return RecordText("ToneOption")
      .Field("Id", Id)
      .Field("Label", Label)
      .Field("Control", Control)
      .Field("ColourAccurate", ColourAccurate)
      .Done();
}

Tone ToneIds::ToTone(const std::optional<std::string>& id) {
  return id && *id == kColour ? Tone::Colour : Tone::White;
}

}  // namespace lumora::core
