// Every change Looks makes to a light: paced bursts, brightness capped to what the light's
// measured influence allows, ramps in steps, what each light is now expected to show, and a stop
// as soon as the user changes a light elsewhere. Also the model of the lights as they are now.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/core/model/number_text.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_presets.h"
#include "engine/util/hue_colour.h"

namespace lumora::looks {

namespace {

// Only an explicit Power of false counts; a brightness of 0 on its own does not.
bool SwitchesOff(const core::LightIntent& intent) { return intent.Power == false; }

}  // namespace

// Waits on the same pacing object that WriteAsync informs through Wrote() after a successful
// write.
core::Task<void> LightingController::WaitForWriteSpacingAsync(
    core::CancellationToken cancellation) {
  return writes_.WaitAsync(std::move(cancellation));
}

// Caps the brightness, marks the light as being written, writes it and then records what it should
// show. A failure is held until the mark is removed and only then rethrown, since a mark left
// behind would make OnControlledLightChanged ignore that light from then on.
core::Task<void> LightingController::WriteAsync(ControllerPtr light, core::LightIntent intent,
                                                core::CancellationToken cancellation, bool cap) {
  const std::string id = light->Id();
  // The cap needs a brightness in the intent and a profile that knows the light; otherwise the
  // intent goes out as asked.
  if (cap && intent.Brightness && look_.Profile) {
    if (const InfluencePtr influence = look_.Profile->Find(id)) {
      // The limit can depend on the hue. It comes from the colour asked for, or from what the
      // light shows now if the intent sets no colour field at all. With a mode, temperature or
      // Rgbw but no colour, it stays empty.
      std::optional<double> hue;
      if (intent.Colour) {
        hue = util::HueColour::FromColour(*intent.Colour);
      } else if (!intent.Mode && !intent.TemperatureK && !intent.Rgbw) {
        hue = LightingObservation::ActiveOutput(*light).HueDegrees;
      }
      const double max = influence->MaxBrightnessFor(hue);
      // std::clamp is undefined when its upper bound is below its lower one, so a negative limit
      // has to stop here.
      if (max < 0) throw std::logic_error("A light's maximum brightness is negative.");
      intent.Brightness = std::clamp(*intent.Brightness, 0.0, max);
    }
  }
  {
    std::lock_guard lock(watch_.ExpectedMu);
    // Set before the write starts, because the light may report the new state before SetExpected
    // below has run.
    watch_.Writing.insert(id);
  }
  std::exception_ptr failure;
  try {
    const core::ApplyResult resolved =
        co_await LightingMeasurer::WriteAsync(light, intent, cancellation);
    // A change made elsewhere may have arrived while the write was under way, and the write may
    // have covered it. The user's state is then put back, and the cancellation ends the operation
    // without storing a new expected state. If this light has no entry, nothing is put back but
    // the operation still ends.
    if (PendingIntervention()) {
      std::optional<core::LightControlState> user;
      {
        // The state is copied out because the lock must not be held across the co_await below.
        std::lock_guard lock(watch_.InterventionMu);
        const auto found = watch_.Interventions.find(id);
        if (found != watch_.Interventions.end()) user = found->second;
      }
      if (user) (void)co_await restorer_.RestoreAsync({light}, {*user}, clock_);
      throw core::OperationCanceled();
    }
    core::LightControlState expected = resolved.State;
    // Equal only when no field but the brightness is set. If 65 % and a colour were expected and
    // 40 is written, the result is 40 % with that same colour, even if the light reports the
    // colour slightly differently.
    if (intent == core::LightIntent{.Brightness = intent.Brightness}) {
      // A brightness-only write keeps the colour fields Looks expected before.
      if (const auto before = ExpectedState(id)) {
        expected = *before;
        expected.Brightness = resolved.State.Brightness;
        // The power is what the light reports: an earlier off must not outlive this write.
        expected.IsOn = resolved.State.IsOn;
      }
    }
    SetExpected(id, expected);
    writes_.Wrote();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(watch_.ExpectedMu);
    // Removed after SetExpected, so the next update is compared with the new state and not the old
    // one.
    watch_.Writing.erase(id);
  }
  if (failure) std::rethrow_exception(failure);
}

namespace {

// A free coroutine with parameters taken by value, so its frame holds its own light and intent and
// does not depend on the lambda that started it. The controller is a plain pointer and must
// outlive the task. The empty token means the caller's cancellation does not reach this write.
core::Task<void> WriteAsUser(LightingController* controller,
                             LightingController::ControllerPtr light, core::LightIntent intent,
                             bool cap) {
  co_await controller->WriteAsync(std::move(light), std::move(intent), {}, cap);
}

}  // namespace

core::Task<void> LightingController::WriteUserActionAsync(ControllerPtr light,
                                                          core::LightIntent intent, bool cap) {
  // Set for the whole ChangeAsync call, so that the action recorded there is not taken by
  // OnUsageRecorded for a change made elsewhere. The failure is kept so the flag is cleared on
  // both paths; left set, it would hide real changes.
  kOwnWrite.Set(true);
  std::exception_ptr failure;
  try {
    std::function<core::Task<void>()> apply = [this, light, intent, cap] {
      return WriteAsUser(this, light, intent, cap);
    };
    co_await core::LightUserActions::ChangeAsync(light, intent, std::move(apply),
                                                 /*continuous=*/true);
  } catch (...) {
    failure = std::current_exception();
  }
  kOwnWrite.Set(std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

// Wraps the fixed intent in a change function, so the same refusals apply as in UpdateLightAsync.
core::Task<bool> LightingController::SetLightAsync(std::string light_id, core::LightIntent intent,
                                                   core::CancellationToken cancellation) {
  LightChange change = [intent](core::ILightController&) {
    return std::optional<core::LightIntent>(intent);
  };
  co_return co_await UpdateLightAsync(std::move(light_id), std::move(change),
                                      std::move(cancellation));
}

// Gives false, without writing, when an operation is running, the controller is disposed, the
// light is unknown or the change function returns nothing. A failed write is thrown instead.
core::Task<bool> LightingController::UpdateLightAsync(std::string light_id, LightChange change,
                                                      core::CancellationToken cancellation) {
  if (gate_.Running() || disposed_) co_return false;
  const ControllerPtr light = Resolve(light_id);
  if (!light) co_return false;
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(cancellation);
  cancellation.ThrowIfCancellationRequested();
  // Everything is checked again because waiting for the gate may take a while: an operation may
  // have begun, or the id may now resolve to another controller.
  if (gate_.Running() || disposed_ || Resolve(light_id) != light) co_return false;
  // Called only once the gate is held, so the change is worked out from the light as it is now and
  // not as it was before the wait.
  const std::optional<core::LightIntent> intent = change(*light);
  if (!intent) co_return false;
  // The user's own edit from the Looks page ends a pause for a change made elsewhere.
  SetPendingIntervention(std::nullopt);
  // Without the cap, the user gets the brightness asked for even where the profile would allow
  // Looks less.
  co_await WriteUserActionAsync(light, *intent, /*cap=*/false);
  co_return true;
}

// Writes each light straight to its setting, in list order. Lights without a setting are left
// alone, and a setting of 0 switches a light off only if it is on. A pause or failure part way
// leaves the earlier lights as written and skips the log line.
core::Task<void> LightingController::WriteSolutionAsync(ControllerList lights,
                                                        LightingSolution solution,
                                                        core::CancellationToken cancellation) {
  for (const ControllerPtr& light : lights) {
    const std::optional<LightSetting> setting = solution.Find(light->Id());
    if (!setting) continue;
    if (PendingIntervention()) throw core::OperationCanceled();
    if (setting->Brightness > 0) {
      co_await WriteAsync(light, setting->ToIntent(), cancellation, true);
    } else if (light->State().IsOn) {
      co_await WriteAsync(light, core::LightIntent{.Power = false}, cancellation, true);
    }
  }
  LogWrites(lights, solution, nullptr);
}

core::Task<void> LightingController::RampSolutionAsync(ControllerList lights,
                                                       LightingSolution solution,
                                                       core::CancellationToken cancellation) {
  // All starting states are read before the first write, so each ramp begins from what its light
  // showed when the list was built.
  std::vector<RampItem> items;
  std::set<const core::ILightController*> ramped;
  for (const ControllerPtr& light : lights) {
    const std::optional<LightSetting> setting = solution.Find(light->Id());
    if (!setting || !SettingChanges(lights, *setting)) continue;
    items.push_back(
        {light, light->State(),
         setting->Brightness <= 0 ? core::LightIntent{.Power = false} : setting->ToIntent()});
    // Remembered so that the log names only the lights that were ramped, not those already close
    // enough to their setting.
    ramped.insert(light.get());
  }
  co_await RampLightsAsync(std::move(items), cancellation);
  LogWrites(lights, solution, &ramped);
}

// Moves all lights together in a shared number of steps, so they arrive at the same time. Targets
// are checked while the steps are counted, so a bad one throws before any light has moved.
core::Task<void> LightingController::RampLightsAsync(std::vector<RampItem> items,
                                                     core::CancellationToken cancellation) {
  if (items.empty()) co_return;
  int steps = 1;
  for (const RampItem& item : items) {
    double to = 0;
    if (!SwitchesOff(item.Target)) {
      if (!item.Target.Brightness) {
        throw std::logic_error("A ramp target neither switches off nor sets a brightness.");
      }
      to = *item.Target.Brightness;
    }
    const double from = item.From.IsOn ? item.From.Brightness : 0.0;
    // The light with the longest way sets the count, at no more than 2 points a step: from 5 to 65
    // is 60 points, so 30 steps, and 3 points take 2. The small subtraction keeps a rounding error
    // from adding a step. With no brightness change there is a single step.
    steps = std::max(steps, static_cast<int>(std::ceil(std::abs(to - from) * 0.5 - 1e-9)));
  }
  co_await WaitForWriteSpacingAsync(cancellation);
  for (int step = 1; step <= steps; ++step) {
    // The first step follows the spacing wait above at once; the delay only separates later steps.
    if (step >= 2) co_await core::Delay(*clock_, kRampStep, cancellation);
    for (const RampItem& item : items) {
      cancellation.ThrowIfCancellationRequested();
      // Checked before each light and not once per step, so a pause stops the ramp before the next
      // light is touched.
      if (PendingIntervention()) throw core::OperationCanceled();
      co_await WriteAsync(item.Controller,
                          RampIntent(item.From, item.Target, static_cast<double>(step) / steps),
                          cancellation, true);
    }
  }
}

// Gives the intent for one point of the ramp. At fraction 1 it returns the target itself, so the
// last write is exact and carries no rounding from the interpolation.
core::LightIntent LightingController::RampIntent(const core::LightControlState& from,
                                                 const core::LightIntent& target, double fraction) {
  if (SwitchesOff(target)) {
    if (fraction >= 1) return target;
    // Fades down while still on: from 40, a quarter of the way gives 30. Only the final step sends
    // the power off.
    return core::LightIntent{.Brightness = from.Brightness * (1 - fraction)};
  }
  if (fraction >= 1) return target;
  // A light that is off starts from 0 whatever brightness its state holds: towards 40, a quarter
  // of the way gives 10.
  const double start = from.IsOn ? from.Brightness : 0.0;
  core::LightIntent result = target;
  if (target.Brightness) result.Brightness = start + fraction * (*target.Brightness - start);
  // Coming from off or from another mode, the old colour is no starting point, so the target's
  // colour fields apply from the first step and only the brightness is ramped.
  if (!from.IsOn || (target.Mode && target.Mode != from.Mode)) return result;
  if (target.TemperatureK) {
    // Moves in a straight line: from 3000 to 5000 K, a quarter of the way gives 3500 K.
    result.TemperatureK = from.TemperatureK + (*target.TemperatureK - from.TemperatureK) * fraction;
  }
  if (!target.Colour) return result;
  const double e = util::HueColour::FromColour(*target.Colour);
  const double f = from.HueDegrees ? *from.HueDegrees : util::HueColour::FromColour(from.Colour);
  // The signed short way from f to e; exactly half way round goes down.
  const double d = std::fmod(std::fmod(e - f, 360.0) + 540.0, 360.0) - 180.0;
  // The sum can leave the circle, so it is wrapped into 0 up to 360: in that example, half way is
  // 350 + 10 = 360, which becomes 0.
  result.Colour =
      util::HueColour::ToColour(std::fmod(std::fmod(f + d * fraction, 360.0) + 360.0, 360.0), 100);
  return result;
}

// Puts all lights in one log line, with what was asked beside what each light reports at this
// moment. A null `only` means every light that has a setting; an empty set logs nothing.
void LightingController::LogWrites(const ControllerList& lights, const LightingSolution& solution,
                                   const std::set<const core::ILightController*>* only) {
  std::vector<std::string> lines;
  for (const ControllerPtr& light : lights) {
    const std::optional<LightSetting> setting = solution.Find(light->Id());
    if (!setting || (only && !only->contains(light.get()))) continue;
    std::string asked;
    if (setting->TemperatureK) {
      asked = core::FormatDecimals(*setting->TemperatureK, 0) + " K";
    } else if (setting->HueDegrees) {
      asked = core::FormatDecimals(*setting->HueDegrees, 0) + "\u00B0";
    }
    const core::LightControlState state = light->State();
    std::string now = "off";
    if (state.IsOn) {
      // The light's current mode decides whether a hue or a temperature is logged. Without a mode,
      // or with one missing from the light's tones, the temperature is used.
      bool hue_tone = false;
      if (state.Mode) {
        for (const core::ToneOption& tone : light->Capabilities().Tones()) {
          if (tone.Id == *state.Mode) {
            hue_tone = tone.Control == core::ToneControl::Hue;
            break;
          }
        }
      }
      const std::string tone =
          hue_tone
              ? core::FormatDecimals(state.HueDegrees ? *state.HueDegrees
                                                      : util::HueColour::FromColour(state.Colour),
                                     0) +
                    "\u00B0"
              : core::FormatDecimals(state.TemperatureK, 0) + " K";
      now = core::FormatDecimals(state.Brightness, 2) + "% " + tone;
    }
    lines.push_back(light->Name() + " asked " + core::FormatDecimals(setting->Brightness, 2) +
                    "% " + asked + ", now " + now);
  }
  if (lines.empty()) return;
  std::string text = "Wrote ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "; ";
    text += lines[i];
  }
  core::AppLog::Info("lighting", text);
}

// Takes the held lights that were changed elsewhere back to their expected state, by a ramp and,
// where one intent is not enough, a second round of writes. Held lights nobody touched are not
// written.
core::Task<void> LightingController::ReturnLightsToPresetAsync(
    core::CancellationToken cancellation) {
  cancellation.ThrowIfCancellationRequested();
  std::vector<RampItem> items;
  std::vector<std::pair<ControllerPtr, core::LightControlState>> remembered;
  ControllerList hold;
  {
    std::lock_guard lock(moved_.Mu);
    hold = moved_.Hold;
  }
  StateMap intervened;
  {
    std::lock_guard lock(watch_.InterventionMu);
    // The entries are taken out and the pause is cleared before any write. With the pause still
    // set, RampLightsAsync would cancel before its first light.
    intervened.swap(watch_.Interventions);
  }
  SetPendingIntervention(std::nullopt);
  hold_watch_.ClearReturnToLook();
  // The lights are read with no lock held.
  for (const ControllerPtr& light : hold) {
    if (!intervened.contains(light->Id())) continue;
    const std::optional<core::LightControlState> expected = ExpectedState(light->Id());
    // With no expected state there is nothing to return to, so the light stays as the user left
    // it.
    if (!expected) continue;
    const std::vector<core::LightIntent> intents =
        LightingMeasurer::RestoreIntents(light->Capabilities(), *expected, light->State());
    // The ramp can aim at one intent only, so it takes the last of the sequence and adds the
    // expected shape and size to it.
    core::LightIntent last = intents.back();
    last.Shape = expected->Shape;
    last.Size = expected->Size;
    items.push_back({light, light->State(), std::move(last)});
    remembered.emplace_back(light, *expected);
  }
  const std::string name =
      look_.Target && LightingPresets::IsPreset(look_.Target->PresetId.value_or(std::string()))
          ? LightingPresets::NameOf(*look_.Target->PresetId)
          : std::string("your lighting");
  SetStatus("Returning to " + name, LightingActivity::Adjusting, LightingActivityReason::None,
            true);
  co_await RampLightsAsync(std::move(items), cancellation);
  for (const auto& [light, expected] : remembered) {
    // Worked out again from what the light shows after the ramp. A single intent is the case the
    // ramp has already covered; a longer sequence is written in full and in order.
    const std::vector<core::LightIntent> intents =
        LightingMeasurer::RestoreIntents(light->Capabilities(), expected, light->State());
    if (intents.size() < 2) continue;
    for (const core::LightIntent& intent : intents) {
      co_await WriteAsync(light, intent, cancellation, true);
    }
  }
  // The applied solution is rebuilt from the lights as they now are, so it includes what the user
  // changed and what was just put back.
  if (look_.Profile)
    look_.AppliedSolution = SolutionFromState(*look_.Profile, ControlledLights(*look_.Profile));
  SetStatus("Keeping lighting up to date", LightingActivity::Holding, LightingActivityReason::None,
            true);
}

// Describes the lights as they stand in the form of a solution, without solving anything. The
// predicted face is the ambient light plus the contribution of each light given. Each of them must
// be in the profile, or it throws.
LightingSolution LightingController::SolutionFromState(const LightingProfile& profile,
                                                       const ControllerList& lights) {
  auto predicted = std::make_shared<std::vector<util::LinearRgb>>(kRegionCount);
  if (profile.Ambient) {
    // Bounded by both sizes: regions the ambient list does not reach keep their initial value.
    for (std::size_t r = 0; r < kRegionCount && r < profile.Ambient->size(); ++r) {
      (*predicted)[r] = (*profile.Ambient)[r];
    }
  }
  LightingSolution solution;
  for (const ControllerPtr& light : lights) {
    const InfluencePtr influence = profile.Find(light->Id());
    if (!influence) throw std::logic_error("A light is not in the profile.");
    const core::LightControlState state = light->State();
    const LightOutput output = LightingObservation::ActiveOutput(light->Capabilities(), state);
    // A light that is off counts as 0 whatever brightness its state holds, though its colour
    // fields are still copied into the setting.
    const double b = state.IsOn ? state.Brightness : 0.0;
    for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
      (*predicted)[r] = (*predicted)[r] + influence->ContributionAt(r, output, b);
    }
    LightSetting setting;
    setting.LightId = light->Id();
    setting.Output = state.IsOn ? influence->OutputAt(b) : 0.0;
    setting.Brightness = b;
    setting.TemperatureK = output.TemperatureK;
    setting.HueDegrees = output.HueDegrees;
    setting.Mode = output.Mode;
    setting.Tint = output.Tint;
    setting.Rgbw = output.Rgbw;
    setting.Bound = LightingBound::None;
    solution.Lights.push_back(std::move(setting));
  }
  solution.Predicted = std::move(predicted);
  solution.Outcome = LightingOutcome::ClosestMatch;
  return solution;
}

// Tells whether a setting is far enough from what the light shows to be worth a ramp. The light
// must be in the list, or it throws. When the light is off and should stay off, colour differences
// do not count.
bool LightingController::SettingChanges(const ControllerList& lights, const LightSetting& setting) {
  const auto found = std::find_if(lights.begin(), lights.end(), [&](const ControllerPtr& l) {
    return l && l->Id() == setting.LightId;
  });
  if (found == lights.end()) throw std::logic_error("no matching element");
  const core::LightControlState state = (*found)->State();
  if (!state.IsOn && setting.Brightness <= 0) return false;
  // A tenth of the lower brightness, kept between 0.05 and 0.5, so dim lights are compared more
  // finely. Between 2 and 2.3 the limit is 0.2, which is a change; between 40 and 40.3 it is 0.5,
  // which is not.
  const double tolerance =
      std::clamp(0.1 * std::min(state.Brightness, setting.Brightness), 0.05, 0.5);
  if (std::abs(state.Brightness - setting.Brightness) >= tolerance) return true;
  // Needed apart from the brightness: a light that is off may hold a brightness close to the
  // setting and would pass the check above.
  if (state.IsOn != (setting.Brightness > 0)) return true;
  // From here on, a colour field is compared only if the setting gives it; a field left empty
  // means no wish and causes no write.
  if (setting.TemperatureK && std::abs(state.TemperatureK - *setting.TemperatureK) >= 1) {
    return true;
  }
  if (setting.Mode && state.Mode != setting.Mode) return true;
  if (setting.Tint && *setting.Tint != state.Tint) return true;
  if (setting.Rgbw && !(state.Rgbw == *setting.Rgbw)) return true;
  if (setting.HueDegrees) {
    const double hue =
        state.HueDegrees ? *state.HueDegrees : util::HueColour::FromColour(state.Colour);
    // Around the circle: 359.8 and 0.1 are 0.3 apart.
    return LightOutput::HueDistance(hue, *setting.HueDegrees) >= 0.5;
  }
  return false;
}

}  // namespace lumora::looks
