// Capturing what a controller shows as an intent, and comparing it with a stored one.
#include <cmath>
#include <cstdlib>

#include "engine/scenes/scene_service.h"

namespace lumora::scenes {
namespace {

// Turns what a controller shows into an intent and judges whether a fresh intent still matches a
// stored one. CaptureIntent keeps the values that the showing tone and the capabilities make
// meaningful, so leftovers never reach a comparison. Shows settles power first and leaves the rest
// to ShowsAppearance, which lets numbers drift within the tolerances but wants mode and shape
// exact.
constexpr double kBrightnessTolerance = 1.5;
constexpr double kTemperatureTolerance = 60;
constexpr int kColourChannelTolerance = 3;
constexpr double kRgbwTolerance = 1.5;
constexpr double kTintTolerance = 1;
constexpr double kSizeTolerance = 0.5;

// Two unset values match, but a set one never matches an unset one. The bound is inclusive: 50
// against 51.5 passes with a tolerance of 1.5, 51.6 does not.
bool Near(const std::optional<double>& a, const std::optional<double>& b, double tolerance) {
  if (!a && !b) return true;
  return a && b && std::fabs(*a - *b) <= tolerance;
}

bool NearColour(const std::optional<util::Color>& a, const std::optional<util::Color>& b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  // Each channel is judged alone, so all three may be 3 away at once.
  return std::abs(a->R - b->R) <= kColourChannelTolerance &&
         std::abs(a->G - b->G) <= kColourChannelTolerance &&
         std::abs(a->B - b->B) <= kColourChannelTolerance;
}

bool NearRgbw(const std::optional<core::RgbwLevels>& a, const std::optional<core::RgbwLevels>& b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  return std::fabs(a->Red - b->Red) <= kRgbwTolerance &&
         std::fabs(a->Green - b->Green) <= kRgbwTolerance &&
         std::fabs(a->Blue - b->Blue) <= kRgbwTolerance &&
         std::fabs(a->White - b->White) <= kRgbwTolerance;
}

}  // namespace

core::LightIntent SceneService::CaptureIntent(const core::ILightController& controller,
                                              const std::optional<core::LightControlState>& state) {
  // A passed state replaces the controller's own, but the capabilities are still the controller's.
  const core::LightControlState s = state ? *state : controller.State();
  const core::LightCapabilities caps = controller.Capabilities();
  std::optional<core::ToneOption> tone;
  if (s.Mode) {
    for (core::ToneOption& t : caps.Tones()) {
      if (t.Id == *s.Mode) {
        tone = std::move(t);
        break;
      }
    }
  }
  core::LightIntent intent;
  intent.Power = s.IsOn;
  intent.Brightness = s.Brightness;
  // An unset or unoffered mode leaves the mode and all tone values unset.
  if (tone) {
    intent.Mode = tone->Id;
    switch (tone->Control) {
      case core::ToneControl::Temperature:
        intent.TemperatureK = s.TemperatureK;
        break;
      case core::ToneControl::Hue:
        intent.Colour = s.Colour;
        break;
      case core::ToneControl::Rgbw:
        intent.Rgbw = s.Rgbw;
        break;
    }
  }
  if (caps.HasTint) intent.Tint = s.Tint;
  if (caps.HasShape) {
    intent.Shape = s.Shape;
    intent.Size = s.Size;
  }
  return intent;
}

bool SceneService::Shows(const core::LightIntent& now, const core::LightIntent& stored) {
  if (now.Power != stored.Power) return false;
  // Both are off here, so a differing brightness or mode is ignored. An unset stored power does
  // not equal false and goes on to the appearance.
  if (stored.Power == false) return true;
  return ShowsAppearance(now, stored);
}

bool SceneService::ShowsAppearance(const core::LightIntent& now, const core::LightIntent& stored) {
  return Near(now.Brightness, stored.Brightness, kBrightnessTolerance) && now.Mode == stored.Mode &&
         Near(now.TemperatureK, stored.TemperatureK, kTemperatureTolerance) &&
         NearColour(now.Colour, stored.Colour) && NearRgbw(now.Rgbw, stored.Rgbw) &&
         Near(now.Tint, stored.Tint, kTintTolerance) && now.Shape == stored.Shape &&
         Near(now.Size, stored.Size, kSizeTolerance);
}

}  // namespace lumora::scenes
