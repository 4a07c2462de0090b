// Looks whose colours the measurement never saw on some light: the colours are set, the
// brightness is left as it is, and the status says so.
#include <stdexcept>

#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

namespace {

// Used for a light that is off or at zero, which has no brightness of its own to keep.
constexpr double kSwitchOnBrightness = 10;

}  // namespace

// Compares the kind of colour, not its value: a sample taken at hue 200 also covers a look colour
// at hue 30. Samples need a confidence of at least 0.5 and must have a hue or a temperature, not
// both. If there are responses, they alone decide; the stored colour kind counts only without
// them.
bool LightingController::MeasuredFor(const LightInfluence& influence, const LookColour& colour) {
  if (influence.Responses && !influence.Responses->empty()) {
    for (const SamplePtr& sample : *influence.Responses) {
      if (!sample || sample->Confidence < 0.5 || !sample->Output) continue;
      const LightOutput& output = *sample->Output;
      if (colour.IsHue ? output.HueDegrees && !output.TemperatureK
                       : output.TemperatureK && !output.HueDegrees) {
        return true;
      }
    }
    return false;
  }
  return influence.ColourKind == (colour.IsHue ? ColourKind::Hue : ColourKind::Kelvin);
}

// False means that nothing was written, because there is no profile or each colour that matters
// was measured. True means that the colours were handled here and the status was set.
core::Task<bool> LightingController::ApplyUnmeasuredPresetAsync(
    ControllerList lights, LightingTarget target, std::optional<FaceSample> sample, bool hold,
    core::CancellationToken cancellation) {
  if (!look_.Profile) co_return false;
  const ProfilePtr profile = look_.Profile;
  LightBrightnessMap current;
  for (const ControllerPtr& light : lights) {
    const core::LightControlState state = light->State();
    // An off light counts as 0 whatever brightness it still reports.
    current[light->Id()] = state.IsOn ? state.Brightness : 0.0;
  }
  const std::string preset = target.PresetId.value_or(std::string());
  LookColourMap colours =
      LightingSolver::PresetColours(*profile, preset, target.KeySide, current, /*unmeasured=*/true);
  if (preset == "ring-light-eyes") {
    // Only the key light takes the look's colour here.
    if (const std::optional<std::string> key = LightingPresets::HardKey(*profile, current)) {
      LookColourMap only;
      // If the key light has no colour in the map, the map ends up empty and the call returns
      // false below.
      if (auto found = colours.find(*key); found != colours.end()) only.insert(*found);
      colours = std::move(only);
    }
  }
  bool unmeasured = false;
  for (const auto& [id, colour] : colours) {
    const InfluencePtr influence = profile->Find(id);
    // A light that doesn't affect the face can't make the look count as unmeasured.
    if (influence && influence->AffectsFace && !MeasuredFor(*influence, colour)) unmeasured = true;
  }
  if (!unmeasured) co_return false;

  for (const ControllerPtr& light : lights) {
    const auto found = colours.find(light->Id());
    if (found == colours.end()) continue;
    const LookColour& colour = found->second;
    const core::LightControlState state = light->State();
    const InfluencePtr influence = profile->Find(light->Id());
    // A light that doesn't affect the face is coloured only if it is already on.
    if ((!influence || !influence->AffectsFace) && !state.IsOn) continue;
    const double brightness =
        state.IsOn && state.Brightness > 0 ? state.Brightness : kSwitchOnBrightness;
    const core::ToneControl control =
        colour.IsHue ? core::ToneControl::Hue : core::ToneControl::Temperature;
    const std::vector<core::ToneOption> tones = light->Capabilities().Tones();
    const auto tone =
        std::find_if(tones.begin(), tones.end(),
                     [control](const core::ToneOption& t) { return t.Control == control; });
    if (tone == tones.end()) throw std::logic_error("no matching element");
    LightOutput output;
    output.Mode = tone->Id;
    if (colour.IsHue) {
      output.HueDegrees = colour.Value;
    } else {
      output.TemperatureK = colour.Value;
    }
    LightSetting setting;
    setting.LightId = light->Id();
    setting.Brightness = brightness;
    setting.Mode = output.Mode;
    setting.TemperatureK = output.TemperatureK;
    setting.HueDegrees = output.HueDegrees;
    // Skipping comes before the wait, so a light that already matches costs no delay.
    if (!SettingChanges(lights, setting)) continue;
    co_await WaitForWriteSpacingAsync(cancellation);
    co_await WriteAsync(light, output.Intent(brightness), cancellation, /*cap=*/true);
  }

  // The solution is read back only from lights that the profile knows.
  ControllerList known;
  for (const ControllerPtr& light : lights) {
    if (profile->Find(light->Id())) known.push_back(light);
  }
  look_.AppliedSolution = SolutionFromState(*profile, known);
  look_.LastSample = sample;
  SetStatus("Applied look colours, but brightness couldn't be adjusted.",
            LightingActivity::CannotReach, LightingActivityReason::NeedsMeasurement, hold);
  co_return true;
}

}  // namespace lumora::looks
