// The Looks page's rules for the chosen and the applied look: whether the look reads as edited,
// which built-in look the lights show, which look the page offers first, why a look cannot be
// applied yet, and what the page keeps once the controller has applied a target.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_target.h"
#include "engine/looks/page/lighting_preset_card.h"

namespace lumora::looks {

// The page's look as the rules see it.
struct LookInputs {
  std::string_view PresetId{};
  const LightingTarget* Selected = nullptr;  // none: no look chosen yet
  const LightingTarget* Applied = nullptr;   // none: nothing applied
  bool HasApplied = false;
  bool LightsEdited = false;
  bool Applying = false;
  bool ContinuousRunning = false;
  bool DefaultOffered = false;
};

// What the page keeps after the controller took a target: the look it shows as chosen and the
// target it records as applied.
struct AdoptedLook {
  LightingTarget Selected{};
  LightingTarget Applied{};
};

struct LookRules {
  // A built-in look whose lights the page changed, or whose gains moved from 1.
  static bool IsEdited(const LookInputs& in);
  // The built-in look the lights show as applied: none while the hold waits for the user, once
  // the page edited a light, or when the lights no longer show what was applied.
  static std::optional<std::string> AppliedLookId(const LookInputs& in, bool hold_paused,
                                                  bool shows_applied_output);
  // The first available card, offered once after a measurement while no look is on.
  static std::optional<std::string> DefaultLookId(const LookInputs& in, bool hold_present,
                                                  bool needs_measurement,
                                                  std::span<const LightingPresetCard> cards);
  // Why no look can be applied with this profile; none when one can.
  static std::optional<std::string> NotReadyStatus(const LightingProfile* profile,
                                                   bool profile_needs_measure,
                                                   bool profile_from_source,
                                                   const std::optional<std::string>& required);
  // A target the controller took on outside the page's operations, which the page then adopts:
  // none while either runs an operation or when it is the target already recorded.
  static const LightingTarget* TakenElsewhere(bool page_operation, bool controller_operation,
                                              const std::optional<LightingTarget>& controller,
                                              const std::optional<LightingTarget>& applied);
  // A captured custom look sets the page's intensity to full.
  static bool SetsFullIntensity(const LightingTarget& taken);
  // Activating the look being applied again, on the same side when a side is asked.
  static bool IsRepeat(const LookInputs& in, bool applying, std::string_view preset_id,
                       std::optional<LightPosition> key_side);
  // The gains a newly selected look keeps: the chosen look's, when it is the same look on the
  // same side and the caller keeps them.
  static std::optional<ValueList> KeptGains(const LookInputs& in, bool keep_gains,
                                            std::string_view preset_id,
                                            std::optional<LightPosition> side);
  // What the chosen look becomes before a new intensity is written: a built-in look without
  // region edits is rebuilt, a built-in look not yet built is built, anything else is kept.
  enum class IntensityTarget { Keep, Rebuild, Build };
  static IntensityTarget ForIntensity(const LookInputs& in);
  // `taken` is the controller's target when it has one, else the one just applied.
  static AdoptedLook Adopt(const LightingTarget& selected, const LightingTarget& applied,
                           const LightingTarget& taken, const ProfilePtr& profile,
                           const LightIdSet& ids, const LightingTolerances* tolerances);
};

}  // namespace lumora::looks
