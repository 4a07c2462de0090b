/*
 * Decides whether a light or group can show a preset, whether it is showing it now, and which
 * colour stands for it. The eligibility and match checks each have a core that works on plain
 * look, state and capability values, and an overload that takes a controller and applies the core
 * to a single light or to each group member. Group matching calls the eligibility check first, so
 * members that cannot show a look don't count against it. No function here changes a light.
 */
#include "engine/scenes/presets/preset_fit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/number_text.h"
#include "engine/util/hue_colour.h"
#include "engine/util/temperature.h"

namespace lumora::scenes {
namespace {

PresetFit No(std::string reason) { return PresetFit{false, std::move(reason)}; }

// The result points into the given vector, so the caller must keep that vector alive while using
// it. Ids compare exactly, case included.
const core::ToneOption* ToneById(const std::vector<core::ToneOption>& tones,
                                 const std::string& id) {
  for (const auto& tone : tones) {
    if (tone.Id == id) return &tone;
  }
  return nullptr;
}

bool HasControl(const std::vector<core::ToneOption>& tones, core::ToneControl control) {
  for (const auto& tone : tones) {
    if (tone.Control == control) return true;
  }
  return false;
}

// A limit the light does not report prints as nothing: with only a maximum of 6500 the message
// reads "supports –6500K".
std::string Bound(const std::optional<double>& value) {
  return value ? core::FormatDecimals(*value, 0) : "";
}

const PresetLook& LookOf(const PresetDefinition& preset) {
  // Static, so the returned reference outlives the call. A preset without a look is treated as one
  // that asks for nothing.
  static const PresetLook kNone{};
  return preset.Look ? *preset.Look : kNone;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Takes the shorter way round the hue circle: 350 and 10 differ by 340, and min(340, 20) gives 20.
// The fmod keeps differences beyond a full turn in range.
double CircularDistance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

}  // namespace

std::string PresetFit::ToString() const {
  return fmt::format("PresetFit {{ CanApply = {}, Reason = {} }}", CanApply, Reason.value_or(""));
}

PresetFit PresetEligibility::Evaluate(const PresetLook* look,
                                      const core::LightCapabilities* capabilities) {
  if (look == nullptr) throw core::ArgumentNullError("look");
  if (capabilities == nullptr) throw core::ArgumentNullError("capabilities");
  // Kept in a local because named points into it until the end of the function.
  const std::vector<core::ToneOption> tones = capabilities->Tones();
  const core::ToneOption* named = nullptr;
  if (look->ToneId) {
    named = ToneById(tones, *look->ToneId);
    if (named == nullptr) return No("This light has no '" + *look->ToneId + "' tone.");
  }
  // Comes before the capability checks, so a contradictory preset gets a reason about itself and
  // not about the light.
  if (look->TemperatureK && look->HueDegrees) {
    return No("This preset sets both a temperature and a hue, so it is ambiguous.");
  }
  if (look->TemperatureK && !HasControl(tones, core::ToneControl::Temperature)) {
    return No("This light can't adjust colour temperature.");
  }
  if (look->HueDegrees && !HasControl(tones, core::ToneControl::Hue)) {
    return No("This light has no colour channel.");
  }
  // The checks above only ask whether some tone has the right control. A light with both a white
  // and a colour tone passes them, so the named tone must be compared with the requested value
  // too.
  if (named != nullptr) {
    if (named->Control == core::ToneControl::Temperature && look->HueDegrees) {
      return No("This preset asks for a hue in the '" + named->Label +
                "' tone, which is a white tone.");
    }
    if (named->Control == core::ToneControl::Hue && look->TemperatureK) {
      return No("This preset asks for a colour temperature in the '" + named->Label +
                "' tone, which is a colour tone.");
    }
  }
  // Only a temperature has a range to check. Brightness and tint never make a look ineligible.
  if (!look->TemperatureK) return PresetFit::Fits();
  const double kelvin = *look->TemperatureK;
  const auto& min = capabilities->MinTemperatureK;
  const auto& max = capabilities->MaxTemperatureK;
  // A missing limit is not enforced, and a value equal to a limit fits.
  if ((min && kelvin < *min) || (max && kelvin > *max)) {
    return No("Needs " + core::FormatDecimals(kelvin, 0) + "K. This light supports " + Bound(min) +
              "\u2013" + Bound(max) + "K.");
  }
  return PresetFit::Fits();
}

PresetFit PresetEligibility::Evaluate(const PresetDefinition* preset,
                                      const core::ILightController* controller) {
  if (preset == nullptr) throw core::ArgumentNullError("preset");
  if (controller == nullptr) throw core::ArgumentNullError("controller");
  const PresetLook& look = LookOf(*preset);
  // The cast picks out groups; any other controller is judged as one light from its own
  // capabilities.
  const auto* group = dynamic_cast<const core::IGroupController*>(controller);
  if (group == nullptr) {
    const core::LightCapabilities caps = controller->Capabilities();
    return Evaluate(&look, &caps);
  }
  const auto members = group->MemberControllers();
  if (members.empty()) return No("This group has no lights in it.");
  std::vector<std::pair<std::string, std::optional<std::string>>> failed;
  for (const auto& member : members) {
    const core::LightCapabilities caps = member->Capabilities();
    PresetFit fit = Evaluate(&look, &caps);
    if (!fit.CanApply) failed.emplace_back(member->Name(), std::move(fit.Reason));
  }
  if (failed.empty()) return PresetFit::Fits();
  // A partial fit can still be applied, so CanApply is true while Reason carries a notice. With 2
  // of 5 members failing it reads "2 of 5 lights in this group…"; a single failing member is named
  // instead.
  if (failed.size() < members.size()) {
    if (failed.size() == 1) {
      return PresetFit{true,
                       failed.front().first + " can't show this and will keep its current tone."};
    }
    return PresetFit{true, std::to_string(failed.size()) + " of " + std::to_string(members.size()) +
                               " lights in this group can't show this and will keep their "
                               "current tone."};
  }
  // The set folds equal reasons together. If every member lacks a colour channel, that one reason
  // is appended; if the reasons differ, such as by supported range, only the general sentence is
  // given.
  std::set<std::string> reasons;
  for (const auto& f : failed) reasons.insert(f.second.value_or(""));
  if (reasons.size() == 1 && !reasons.begin()->empty()) {
    return No("No light in this group can show this. " + *reasons.begin());
  }
  return No("No light in this group can show this.");
}

bool PresetMatch::IsShowing(const PresetLook* look, const core::LightControlState* state,
                            const core::LightCapabilities* capabilities,
                            const std::optional<ScreenExtras>& screen) {
  if (look == nullptr) throw core::ArgumentNullError("look");
  if (state == nullptr) throw core::ArgumentNullError("state");
  if (capabilities == nullptr) throw core::ArgumentNullError("capabilities");
  if (!state->IsOn) return false;
  // Both sides are optionals, and the look's is set here, so a state without a mode also counts as
  // a mismatch.
  if (look->ToneId && state->Mode != look->ToneId) return false;
  const std::vector<core::ToneOption> tones = capabilities->Tones();
  // Stays null when the mode is unset or not among the light's tones; a look with a temperature or
  // hue then cannot match.
  const core::ToneOption* active = state->Mode ? ToneById(tones, *state->Mode) : nullptr;
  if (look->TemperatureK) {
    if (active == nullptr || active->Control != core::ToneControl::Temperature) return false;
    const auto& step = capabilities->TemperatureStepK;
    // Allows half a step, so a light that moves in steps of 100 K may be 50 K off. Without a
    // positive step the allowance is 25 K.
    const double tolerance = step && *step > 0 ? *step / 2 : 25.0;
    if (std::fabs(state->TemperatureK - *look->TemperatureK) > tolerance) return false;
  }
  if (look->HueDegrees) {
    if (active == nullptr || active->Control != core::ToneControl::Hue) return false;
    // With no hue in the state it has to come from the colour, and a colour without a hue gives
    // nothing to compare.
    if (!state->HueDegrees && !util::HueColour::HasHue(state->Colour)) return false;
    // A pale colour does not count as showing the look even at the right hue; the swatch likewise
    // draws hues at full saturation.
    if (capabilities->HasSaturation && util::HueColour::SaturationFromColour(state->Colour) < 95) {
      return false;
    }
    const double hue =
        state->HueDegrees ? *state->HueDegrees : util::HueColour::FromColour(state->Colour);
    // Measured around the circle, so a state at 359 matches a look at 0, being 1 degree away.
    if (CircularDistance(hue, *look->HueDegrees) > 2) return false;
  }
  if (look->Brightness && std::fabs(state->Brightness - *look->Brightness) > 1) return false;
  // A light without tint is not held to the look's tint, whereas brightness is compared on every
  // light.
  if (look->Tint && capabilities->HasTint && std::fabs(state->Tint - *look->Tint) > 1) {
    return false;
  }
  // Shape and size count only where the light supports shapes, and each only if the state reports
  // it.
  if (screen && capabilities->HasShape) {
    if (state->Shape && !SameIgnoringCase(*state->Shape, screen->Shape)) return false;
    if (state->Size && std::fabs(*state->Size - screen->Size) > 0.5) return false;
  }
  return true;
}

bool PresetMatch::IsShowing(const PresetLook* look, const core::ILightController* controller,
                            const std::optional<ScreenExtras>& screen) {
  if (look == nullptr) throw core::ArgumentNullError("look");
  if (controller == nullptr) throw core::ArgumentNullError("controller");
  const auto* group = dynamic_cast<const core::IGroupController*>(controller);
  if (group == nullptr) {
    const core::LightControlState state = controller->State();
    const core::LightCapabilities caps = controller->Capabilities();
    return IsShowing(look, &state, &caps, screen);
  }
  bool any = false;
  for (const auto& member : group->MemberControllers()) {
    const core::LightCapabilities caps = member->Capabilities();
    // Members that cannot show the look are passed over, in line with the notice that they keep
    // their current tone.
    if (!PresetEligibility::Evaluate(look, &caps).CanApply) continue;
    const core::LightControlState state = member->State();
    if (!IsShowing(look, &state, &caps, screen)) return false;
    any = true;
  }
  // False for an empty group, or one where no member is eligible, so showing needs at least one
  // real match.
  return any;
}

util::Color PresetSwatch::Colour(const PresetLook* look) {
  if (look == nullptr) throw core::ArgumentNullError("look");
  // Hue wins over temperature if both are set. A look with neither, such as one that only names a
  // tone, falls through to opaque white.
  if (look->HueDegrees) return util::HueColour::ToColour(*look->HueDegrees, 100);
  if (look->TemperatureK) return util::Temperature::GetColorFromTemperature(*look->TemperatureK);
  return util::Color{255, 255, 255, 255};
}

std::uint32_t PresetSwatch::Packed(const PresetLook* look) { return Colour(look).ToArgb(); }

}  // namespace lumora::scenes
