// The presets catalogue, light effects and all lights off as the C interface sees them: presets
// and effects by id or index, eligibility, the preset a light or editor row shows, applies and
// plays that return at once, and the all-lights switch. Ids, handles and indexes that name
// nothing read as "", 0 or 0.0 and do nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/facade/engine_facade.h"
#include "engine/native/capi/light_handles.h"
#include "engine/native/capi/scene_adapter.h"

namespace lumora::capi {

class PresetAdapter {
 public:
  // The facade, the handle tables and the scene adapter must outlive it.
  PresetAdapter(facade::EngineFacade& facade, std::shared_ptr<LightHandles> handles,
                SceneAdapter& scenes);

  // ---- presets ----
  std::int32_t PresetCount() const;
  std::string PresetIdAt(std::int32_t index) const;
  std::string PresetName(std::string_view id) const;
  std::string PresetDescription(std::string_view id) const;
  std::string PresetAsset(std::string_view id) const;
  std::uint32_t PresetColour(std::string_view id) const;
  bool PresetCanApply(std::int32_t handle, std::string_view id) const;
  std::string PresetNote(std::int32_t handle, std::string_view id) const;
  std::string PresetShowing(std::int32_t handle) const;
  // Returns at once; the target's output keys are announced once the preset is on.
  void PresetApply(std::int32_t handle, std::string_view id);
  bool DraftPresetCanApply(std::string_view draft_id, std::string_view light_id,
                           std::string_view id) const;
  std::string DraftPresetNote(std::string_view draft_id, std::string_view light_id,
                              std::string_view id) const;
  std::string DraftPresetShowing(std::string_view draft_id, std::string_view light_id) const;
  void DraftPresetApply(std::string_view draft_id, std::string_view light_id, std::string_view id);

  // ---- effects ----
  std::int32_t EffectCount() const;
  std::string EffectId(std::int32_t index) const;
  std::string EffectName(std::int32_t index) const;
  std::int32_t EffectDurationMs(std::int32_t index) const;
  std::int32_t EffectPointCount(std::int32_t index) const;
  double EffectPointAt(std::int32_t index, std::int32_t point) const;
  double EffectPointLevel(std::int32_t index, std::int32_t point) const;
  bool CanPlayEffect(std::int32_t handle) const;
  bool EffectRunsDownward(std::int32_t handle) const;
  // Colour 0 plays without a colour. Returns at once.
  void PlayEffect(std::int32_t handle, std::string_view effect_id, std::uint32_t argb);

  // ---- all lights ----
  // Each starts its work and returns at once.
  void AllLightsOff();
  void AllLightsRestore();
  bool AllLightsCanRestore() const;
  // The name a restore would bring back, "" when none.
  std::string RestoreName() const;
  // A toggle inside a change context of `source` (0 to 5, anything else 0): a negative target
  // toggles, 0 only switches off, a positive one only restores.
  std::optional<std::string> ToggleAllFrom(std::int32_t target, std::int32_t source);

 private:
  const scenes::PresetDefinition* Find(std::string_view id) const;
  static const scenes::LightEffect* EffectAt(std::int32_t index);
  static const scenes::EffectKeyframe* PointAt(std::int32_t index, std::int32_t point);

  facade::EngineFacade& facade_;
  const std::shared_ptr<LightHandles> handles_;
  SceneAdapter& scenes_;
};

}  // namespace lumora::capi
