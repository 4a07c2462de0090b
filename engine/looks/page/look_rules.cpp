/*
 * Answers the Looks page's questions about its chosen and applied look from the arguments alone,
 * with no state kept between calls. The targets in LookInputs may be null, and the rules test them
 * before reading. A target that TakenElsewhere reports can be passed to Adopt, which settles what
 * the page then shows as chosen and records as applied.
 */
#include "engine/looks/page/look_rules.h"

#include <algorithm>

namespace lumora::looks {
namespace {

// An absent list and a list of empty slots both mean no region edits; one filled slot is enough to
// count.
bool HasRegion(const LightingTarget& target) {
  return target.Regions && std::any_of(target.Regions->begin(), target.Regions->end(),
                                       [](const auto& region) { return region.has_value(); });
}

// A custom look captured at full intensity.
bool IsCapturedCustom(const LightingTarget& target) {
  // An absent PresetId compares unequal to "custom", so a target without a name does not match.
  return target.PresetId == "custom" && target.IntensityPercent == 100;
}

}  // namespace

bool LookRules::IsEdited(const LookInputs& in) {
  if (!LightingPresets::IsPreset(in.PresetId)) return false;
  // Tested before the target, so an edited light counts even when no look has been built yet.
  if (in.LightsEdited) return true;
  const LightingTarget* selected = in.Selected;
  // The comparison is exact: gains of 1 and 1.2 read as edited, while 1 and 1 or no gains do not.
  return selected != nullptr && selected->Gains &&
         std::any_of(selected->Gains->begin(), selected->Gains->end(),
                     [](double gain) { return gain != 1.0; });
}

std::optional<std::string> LookRules::AppliedLookId(const LookInputs& in, bool hold_paused,
                                                    bool shows_applied_output) {
  if (!(in.HasApplied || in.ContinuousRunning) || in.LightsEdited || hold_paused ||
      !shows_applied_output)
    return std::nullopt;
  const LightingTarget* applied = in.Applied;
  // The order matters: the pointer and then the optional are checked before the id is read.
  if (applied == nullptr || !applied->PresetId || !LightingPresets::IsPreset(*applied->PresetId))
    return std::nullopt;
  return applied->PresetId;
}

std::optional<std::string> LookRules::DefaultLookId(const LookInputs& in, bool hold_present,
                                                    bool needs_measurement,
                                                    std::span<const LightingPresetCard> cards) {
  if (!in.DefaultOffered || in.HasApplied || in.Applying || in.ContinuousRunning)
    return std::nullopt;
  // A hold can be present before ContinuousRunning is set, so it is tested separately.
  if (hold_present || needs_measurement) return std::nullopt;
  // The order of the cards decides which look is offered.
  for (const auto& card : cards)
    if (card.IsAvailable) return card.Id;
  return std::nullopt;
}

std::optional<std::string> LookRules::NotReadyStatus(const LightingProfile* profile,
                                                     bool profile_needs_measure,
                                                     bool profile_from_source,
                                                     const std::optional<std::string>& required) {
  if (profile != nullptr && !profile_needs_measure) return std::nullopt;
  if (profile == nullptr) return "Your lights haven't been measured yet.";
  if (profile_from_source && required) return *required;
  return "Measure again: the profile is from the other source";
}

const LightingTarget* LookRules::TakenElsewhere(bool page_operation, bool controller_operation,
                                                const std::optional<LightingTarget>& controller,
                                                const std::optional<LightingTarget>& applied) {
  // A first target counts as new, because a filled optional never equals an empty one.
  if (page_operation || controller_operation || !controller || controller == applied)
    return nullptr;
  // Points into the caller's optional, so it is valid only while that optional keeps its value.
  return &*controller;
}

bool LookRules::SetsFullIntensity(const LightingTarget& taken) { return IsCapturedCustom(taken); }

bool LookRules::IsRepeat(const LookInputs& in, bool applying, std::string_view preset_id,
                         std::optional<LightPosition> key_side) {
  // Without an asked side the id alone decides; with one, a missing target cannot match.
  return applying && preset_id == in.PresetId &&
         (!key_side || (in.Selected != nullptr && in.Selected->KeySide == key_side));
}

std::optional<ValueList> LookRules::KeptGains(const LookInputs& in, bool keep_gains,
                                              std::string_view preset_id,
                                              std::optional<LightPosition> side) {
  // An absent side is compared like any other: asking for none when the chosen look is keyed left
  // drops the gains.
  if (!keep_gains || in.Selected == nullptr || in.Selected->PresetId != preset_id ||
      in.Selected->KeySide != side)
    return std::nullopt;
  return in.Selected->Gains;
}

LookRules::IntensityTarget LookRules::ForIntensity(const LookInputs& in) {
  // Comes before the null test, so a custom look without a target is kept and not built.
  if (!LightingPresets::IsPreset(in.PresetId)) return IntensityTarget::Keep;
  if (in.Selected == nullptr) return IntensityTarget::Build;
  // A rebuild would start from the preset and lose the region edits.
  return HasRegion(*in.Selected) ? IntensityTarget::Keep : IntensityTarget::Rebuild;
}

AdoptedLook LookRules::Adopt(const LightingTarget& selected, const LightingTarget& applied,
                             const LightingTarget& taken, const ProfilePtr& profile,
                             const LightIdSet& ids, const LightingTolerances* tolerances) {
  // Applied is the taken target on every path; only Selected is decided below.
  AdoptedLook out{selected, taken};
  // Without a profile there is nothing to rebuild from, so the choice stays.
  bool keep = !profile;
  if (IsCapturedCustom(taken)) {
    // A captured custom look is adopted whole.
    out.Selected = taken;
  } else if (profile) {
    // The chosen look stays while it is what was applied and carries region edits; otherwise
    // it is rebuilt from what the lights were given.
    if (applied == taken && applied.PresetId == selected.PresetId && HasRegion(selected))
      keep = true;
    else
      out.Selected = LightingPresets::Rebuild(taken, profile, ids, tolerances);
  }
  // A kept look still takes the gains the lights were given. With taken gains of 1.1 and 0.9, a
  // chosen look without gains ends with 1.1 and 0.9, and its other fields stay as they were.
  if (keep && out.Selected.Gains != taken.Gains) out.Selected.Gains = taken.Gains;
  return out;
}

}  // namespace lumora::looks
