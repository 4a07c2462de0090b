/*
 * Looks presets up in the catalogue, applies them to a controller and keeps the last applied id
 * per target in the settings. An apply first checks its arguments and the fit, then merges look,
 * power and screen extras into one intent. Two nested coroutines carry it out: the inner one
 * writes inside the preset context, the outer one stores the id afterwards. That stored id is
 * later the first candidate when asking which preset a target shows.
 */
#include "engine/scenes/presets/preset_service.h"

#include <utility>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_change_context.h"
#include "engine/core/model/light_user_actions.h"
#include "engine/scenes/presets/preset_fit.h"

namespace lumora::scenes {
namespace {

// Wraps a ready result in a task, so that the refusal path of ApplyAsync, itself no coroutine,
// returns the same type as the real apply.
core::Task<core::ApplyResult> Refusal(core::ApplyResult result) { co_return result; }

// The apply itself, started once both arguments were checked.
core::Task<core::ApplyResult> ApplyPreset(std::shared_ptr<core::ILightController> controller,
                                          core::LightIntent intent,
                                          core::CancellationToken cancellation, bool user_action) {
  // Open for the apply only: the flow's values travel with the coroutine, not the thread.
  core::LightChangeContext::Scope scope =
      core::LightChangeContext::Through(core::LightControl::Preset);
  core::ApplyResult result;
  if (user_action) {
    result = co_await core::LightUserActions::ApplyAsync(controller, std::move(intent), false,
                                                         cancellation);
  } else {
    result = co_await controller->ApplyAsync(std::move(intent), cancellation);
  }
  scope.Dispose();
  co_return result;
}

// Remembered only once the apply ended well, whatever adjustments it made.
core::Task<core::ApplyResult> Remembering(core::Task<core::ApplyResult> apply,
                                          std::shared_ptr<core::ISettingsService> settings,
                                          std::string light_id, std::string preset_id) {
  // An exception leaves here before the write, so an earlier remembered id stays. Settings and ids
  // are held by value in the coroutine, so this write depends on neither the service nor the
  // catalogue entry still existing.
  core::ApplyResult result = co_await std::move(apply);
  if (settings && !light_id.empty()) {
    settings->Set(PresetService::SelectedKey(light_id), std::string_view(preset_id));
  }
  co_return result;
}

}  // namespace

PresetService::PresetService(PresetList catalogue, std::shared_ptr<core::ISettingsService> settings)
    : catalogue_(std::move(catalogue)), settings_(std::move(settings)) {
  // Tests the member, because the parameter has already been moved from.
  if (!catalogue_) throw core::ArgumentNullError("catalogue");
}

// The result points into the catalogue and must not outlive it. If an id occurs twice, the first
// entry wins.
const PresetDefinition* PresetService::Find(const std::optional<std::string>& id) const {
  if (!id) return nullptr;
  for (const auto& preset : *catalogue_) {
    if (preset.Id == *id) return &preset;
  }
  return nullptr;
}

std::string PresetService::SelectedKey(const std::string& light_id) {
  return "light." + light_id + ".preset";
}

std::optional<std::string> PresetService::SelectedPresetIdFor(
    const std::optional<std::string>& light_id) const {
  if (!settings_ || !light_id || light_id->empty()) return std::nullopt;
  std::string stored = settings_->Get(SelectedKey(*light_id), std::string_view());
  // An id that has left the catalogue is hidden from the caller but not erased from the settings.
  if (Find(stored) == nullptr) return std::nullopt;
  return stored;
}

const PresetDefinition* PresetService::ShowingPresetFor(
    const core::ILightController* controller) const {
  if (controller == nullptr) throw core::ArgumentNullError("controller");
  // Stands in for a preset without a look, so the match gets an empty look and not a null pointer.
  static const PresetLook kNone{};
  const auto shows = [&](const PresetDefinition& preset) {
    return PresetMatch::IsShowing(preset.Look ? &*preset.Look : &kNone, controller, preset.Screen);
  };
  if (const PresetDefinition* remembered = Find(SelectedPresetIdFor(controller->Id()))) {
    if (shows(*remembered)) return remembered;
  }
  for (const auto& preset : *catalogue_) {
    if (shows(preset)) return &preset;
  }
  return nullptr;
}

core::Task<core::ApplyResult> PresetService::ApplyAsync(
    const PresetDefinition* preset, std::shared_ptr<core::ILightController> controller,
    std::optional<bool> power, core::CancellationToken cancellation, bool user_action) {
  // Thrown from the call itself and not when the task is awaited, since this function is no
  // coroutine.
  if (preset == nullptr) throw core::ArgumentNullError("preset");
  if (!controller) throw core::ArgumentNullError("controller");
  const PresetFit fit = PresetEligibility::Evaluate(preset, controller.get());
  if (!fit.CanApply) {
    core::ApplyResult refused{controller->State(), {{preset->Id, fit.Reason.value_or(kRefused)}}};
    return Refusal(std::move(refused));
  }
  core::LightIntent intent = PresetLook::ToIntent(preset->Look.value_or(PresetLook{}), power);
  // Added for any target, whether or not it has a shape ability.
  if (preset->Screen) {
    intent.Shape = preset->Screen->Shape;
    intent.Size = preset->Screen->Size;
  }
  // The controller is copied and not moved: its Id() is read in the same call, and the order in
  // which arguments are evaluated is not fixed.
  return Remembering(
      ApplyPreset(controller, std::move(intent), std::move(cancellation), user_action), settings_,
      controller->Id(), preset->Id);
}

}  // namespace lumora::scenes
