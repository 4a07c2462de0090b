/*
 * Turns a look into the change request a controller takes, and renders the preset records as
 * single-line text.
 */
#include "engine/scenes/presets/preset_records.h"

#include <fmt/format.h>

#include "engine/util/hue_colour.h"

namespace lumora::scenes {
namespace {

// Keeps absent apart from zero: a brightness of 0 prints as "0", a missing one as nothing.
template <class T>
std::string Text(const std::optional<T>& value) {
  if (!value) return "";
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return fmt::format("{}", *value);
  }
}

}  // namespace

// Fields the look leaves out stay unset in the intent. Shape and size are not filled in here,
// because they belong to the preset's screen extras and not to the look.
core::LightIntent PresetLook::ToIntent(const PresetLook& look, std::optional<bool> power) {
  core::LightIntent intent;
  intent.Power = power;
  intent.Brightness = look.Brightness;
  intent.Mode = look.ToneId;
  intent.TemperatureK = look.TemperatureK;
  intent.Tint = look.Tint;
  // Tests for presence, not for a non-zero value: hue 0 is red and must still set a colour.
  if (look.HueDegrees) intent.Colour = util::HueColour::ToColour(*look.HueDegrees, 100);
  return intent;
}

std::string PresetLook::ToString() const {
  return fmt::format(
      "PresetLook {{ ToneId = {}, TemperatureK = {}, HueDegrees = {}, Brightness = {}, Tint = {} "
      "}}",
      Text(ToneId), Text(TemperatureK), Text(HueDegrees), Text(Brightness), Text(Tint));
}

std::string ScreenExtras::ToString() const {
  return fmt::format("ScreenExtras {{ Shape = {}, Size = {} }}", Shape, Size);
}

std::string PresetDefinition::ToString() const {
  return fmt::format(
      "PresetDefinition {{ Id = {}, AnalyticsId = {}, Name = {}, Description = {}, Asset = {}, "
      "Look = {}, Screen = {} }}",
      Id, AnalyticsId, Name, Description, Asset, Look ? Look->ToString() : "",
      Screen ? Screen->ToString() : "");
}

}  // namespace lumora::scenes
