/*
 * Answers the app's questions about presets and light effects and starts the matching actions, in
 * plain values: handles, indexes, ids and strings. Each call resolves its arguments first, to a
 * catalogue entry and a light controller or a draft's row, and falls back to an empty string, 0,
 * false or no action when one is missing. Queries answer directly from the facade's services and
 * catalogues. Actions that take time are handed to the facade's background tasks and executor, so
 * the caller gets no result from them.
 */
#include "engine/native/capi/preset_adapter.h"

#include <utility>

#include "engine/core/model/light_change_context.h"
#include "engine/native/capi/light_apply.h"
#include "engine/scenes/presets/preset_fit.h"

namespace lumora::capi {
namespace {

// Drops the task's result, since Background().Start is given tasks without one here. The task is
// taken by value so that it lives in the coroutine's own frame for as long as the work is
// suspended.
core::Task<void> Discard(core::Task<std::vector<scenes::LightEffectPlayResult>> task) {
  co_await std::move(task);
}

core::Task<void> Discard(core::Task<bool> task) { co_await std::move(task); }

}  // namespace

PresetAdapter::PresetAdapter(facade::EngineFacade& facade, std::shared_ptr<LightHandles> handles,
                             SceneAdapter& scenes)
    : facade_(facade), handles_(std::move(handles)), scenes_(scenes) {}

// Null for an unknown id; the public methods test for that before they read the preset.
const scenes::PresetDefinition* PresetAdapter::Find(std::string_view id) const {
  return facade_.Presets().Find(std::string(id));
}

std::int32_t PresetAdapter::PresetCount() const {
  return static_cast<std::int32_t>(facade_.Presets().Catalogue().size());
}

std::string PresetAdapter::PresetIdAt(std::int32_t index) const {
  const auto& catalogue = facade_.Presets().Catalogue();
  // The sign is tested before the cast to an unsigned type. With three presets, 0 to 2 are valid,
  // while -1 and 3 give an empty string.
  if (index < 0 || static_cast<std::size_t>(index) >= catalogue.size()) return "";
  return catalogue[static_cast<std::size_t>(index)].Id;
}

std::string PresetAdapter::PresetName(std::string_view id) const {
  const auto* preset = Find(id);
  return preset ? preset->Name : "";
}

std::string PresetAdapter::PresetDescription(std::string_view id) const {
  const auto* preset = Find(id);
  return preset ? preset->Description : "";
}

std::string PresetAdapter::PresetAsset(std::string_view id) const {
  const auto* preset = Find(id);
  return preset ? preset->Asset : "";
}

// 0 covers both an unknown id and a preset without a look, so the caller cannot tell the two
// apart.
std::uint32_t PresetAdapter::PresetColour(std::string_view id) const {
  const auto* preset = Find(id);
  if (!preset || !preset->Look) return 0;
  return scenes::PresetSwatch::Packed(&*preset->Look);
}

// Uses the same evaluation as PresetNote, so the yes or no and its reason agree as long as the
// light's state has not changed between the two calls.
bool PresetAdapter::PresetCanApply(std::int32_t handle, std::string_view id) const {
  const auto* preset = Find(id);
  const auto controller = handles_->ControllerAt(handle);
  if (!preset || !controller) return false;
  return scenes::PresetEligibility::Evaluate(preset, controller.get()).CanApply;
}

// Empty when the evaluation gives no reason, and also when the preset or the light is not found;
// an empty note alone does not mean that the preset can be applied.
std::string PresetAdapter::PresetNote(std::int32_t handle, std::string_view id) const {
  const auto* preset = Find(id);
  const auto controller = handles_->ControllerAt(handle);
  if (!preset || !controller) return "";
  return scenes::PresetEligibility::Evaluate(preset, controller.get()).Reason.value_or("");
}

std::string PresetAdapter::PresetShowing(std::int32_t handle) const {
  const auto controller = handles_->ControllerAt(handle);
  if (!controller) return "";
  const auto* preset = facade_.Presets().ShowingPresetFor(controller.get());
  return preset ? preset->Id : "";
}

void PresetAdapter::PresetApply(std::int32_t handle, std::string_view id) {
  const auto* preset = Find(id);
  auto controller = handles_->ControllerAt(handle);
  if (!preset || !controller) return;
  // A weak reference, so that a pending apply does not keep the handle tables alive; if they are
  // gone when the callback runs, the notice is skipped.
  std::weak_ptr<LightHandles> handles = handles_;
  LightApply::FirePreset(facade_.Background(), facade_.Executor(), facade_.Presets(), *preset,
                         controller, [handles, target = controller->Id()] {
                           if (auto h = handles.lock()) h->NotifyOutputProps(target);
                         });
}

// The draft methods mirror the ones for handles, but judge the draft's row controller in place of
// the real light, found by draft id and light id together.
bool PresetAdapter::DraftPresetCanApply(std::string_view draft_id, std::string_view light_id,
                                        std::string_view id) const {
  const auto* preset = Find(id);
  const auto row = scenes_.DraftRowController(draft_id, light_id);
  if (!preset || !row) return false;
  return scenes::PresetEligibility::Evaluate(preset, row.get()).CanApply;
}

std::string PresetAdapter::DraftPresetNote(std::string_view draft_id, std::string_view light_id,
                                           std::string_view id) const {
  const auto* preset = Find(id);
  const auto row = scenes_.DraftRowController(draft_id, light_id);
  if (!preset || !row) return "";
  return scenes::PresetEligibility::Evaluate(preset, row.get()).Reason.value_or("");
}

std::string PresetAdapter::DraftPresetShowing(std::string_view draft_id,
                                              std::string_view light_id) const {
  const auto row = scenes_.DraftRowController(draft_id, light_id);
  if (!row) return "";
  const auto* preset = facade_.Presets().ShowingPresetFor(row.get());
  return preset ? preset->Id : "";
}

// Takes the same path as PresetApply with the row as its target, but passes an empty callback, so
// no output notice is sent from here.
void PresetAdapter::DraftPresetApply(std::string_view draft_id, std::string_view light_id,
                                     std::string_view id) {
  const auto* preset = Find(id);
  auto row = scenes_.DraftRowController(draft_id, light_id);
  if (!preset || !row) return;
  // The preview mirrors the row onto its light.
  LightApply::FirePreset(facade_.Background(), facade_.Executor(), facade_.Presets(), *preset,
                         std::move(row), {});
}

// The one range check for effect indexes; null tells the accessors to return their neutral value.
const scenes::LightEffect* PresetAdapter::EffectAt(std::int32_t index) {
  const auto& all = scenes::LightEffectCatalogue::All();
  if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return nullptr;
  return &all[static_cast<std::size_t>(index)];
}

// Checks the effect first, then the point within that effect's own keyframes, so a point index
// valid for one effect may be null for another.
const scenes::EffectKeyframe* PresetAdapter::PointAt(std::int32_t index, std::int32_t point) {
  const auto* effect = EffectAt(index);
  if (!effect || point < 0 || static_cast<std::size_t>(point) >= effect->Keyframes.size()) {
    return nullptr;
  }
  return &effect->Keyframes[static_cast<std::size_t>(point)];
}

std::int32_t PresetAdapter::EffectCount() const {
  return static_cast<std::int32_t>(scenes::LightEffectCatalogue::All().size());
}

std::string PresetAdapter::EffectId(std::int32_t index) const {
  const auto* effect = EffectAt(index);
  return effect ? effect->Id : "";
}

std::string PresetAdapter::EffectName(std::int32_t index) const {
  const auto* effect = EffectAt(index);
  return effect ? effect->Label : "";
}

// 0 stands for an index out of range.
std::int32_t PresetAdapter::EffectDurationMs(std::int32_t index) const {
  const auto* effect = EffectAt(index);
  return effect ? static_cast<std::int32_t>(effect->Duration.count()) : 0;
}

std::int32_t PresetAdapter::EffectPointCount(std::int32_t index) const {
  const auto* effect = EffectAt(index);
  return effect ? static_cast<std::int32_t>(effect->Keyframes.size()) : 0;
}

// An index out of range also reads as 0.0, which a real point may hold too; EffectPointCount gives
// the bound to stay within.
double PresetAdapter::EffectPointAt(std::int32_t index, std::int32_t point) const {
  const auto* key = PointAt(index, point);
  return key ? key->At : 0.0;
}

double PresetAdapter::EffectPointLevel(std::int32_t index, std::int32_t point) const {
  const auto* key = PointAt(index, point);
  return key ? key->Level : 0.0;
}

bool PresetAdapter::CanPlayEffect(std::int32_t handle) const {
  const auto controller = handles_->ControllerAt(handle);
  // The null test comes first, so the effects service is not asked about a handle without a
  // controller.
  return controller && facade_.Effects()->CanPlay(controller);
}

bool PresetAdapter::EffectRunsDownward(std::int32_t handle) const {
  const auto controller = handles_->ControllerAt(handle);
  return controller && facade_.Effects()->RunsDownward(controller);
}

void PresetAdapter::PlayEffect(std::int32_t handle, std::string_view effect_id,
                               std::uint32_t argb) {
  auto controller = handles_->ControllerAt(handle);
  // An unknown effect id ends here, before any background work is started.
  if (!controller || !scenes::LightEffectCatalogue::ById(std::string(effect_id))) return;
  std::optional<util::Color> colour;
  // 0 means that no colour was chosen and leaves the optional empty. Opaque black is 0xFF000000,
  // not 0, and so is still passed on as a colour.
  if (argb != 0) colour = util::Color::FromArgb(argb);
  facade_.Background().Start(
      facade_.Executor(),
      Discard(facade_.Effects()->PlayAsync(std::move(controller), std::string(effect_id), colour,
                                           facade_.Background().Token())),
      "play a light effect");
}

// Returns before the lights are off. The background token goes along, so the work can be cancelled
// together with the other background tasks.
void PresetAdapter::AllLightsOff() {
  facade_.Background().Start(
      facade_.Executor(),
      Discard(facade_.Blackout()->BlackoutAsync(std::nullopt, facade_.Background().Token())),
      "switch all lights off");
}

void PresetAdapter::AllLightsRestore() {
  facade_.Background().Start(facade_.Executor(), facade_.Blackout()->RestoreAsync(),
                             "restore all lights");
}

bool PresetAdapter::AllLightsCanRestore() const { return facade_.Blackout()->CanRestore(); }

// Empty when the blackout service has no name to give; AllLightsCanRestore is the question to ask
// about whether a restore is possible.
std::string PresetAdapter::RestoreName() const {
  return facade_.Blackout()->RestoreName().value_or("");
}

std::optional<std::string> PresetAdapter::ToggleAllFrom(std::int32_t target, std::int32_t source) {
  // Must stay a named local: the scope lasts until the function returns and so covers the toggle
  // below. As an unnamed temporary it would end at once, before the toggle runs.
  core::LightChangeContext::Scope scope =
      core::LightChangeContext::From(core::LightChangeContext::SourceFromInt(source));
  std::optional<bool> expected;
  // Three cases in one number: -1 leaves the expectation empty, 0 expects false and 1 expects
  // true.
  if (target >= 0) expected = target > 0;
  return facade_.ToggleAllLights(expected);
}

}  // namespace lumora::capi
