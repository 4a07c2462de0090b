// The run-time entry point for presets: finds one by id, applies it through a target's controller
// inside a preset change context, remembers per target which preset was applied last, and tells
// which preset a target shows now.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/model/i_light_controller.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/presets/preset_catalogue.h"

namespace lumora::scenes {

class PresetService {
 public:
  static constexpr char kRefused[] = "This light cannot show this preset.";

  // Without settings presets still apply; nothing is remembered.
  PresetService(PresetList catalogue, std::shared_ptr<core::ISettingsService> settings);

  const std::vector<PresetDefinition>& Catalogue() const { return *catalogue_; }
  // Ordinal, case-sensitive.
  const PresetDefinition* Find(const std::optional<std::string>& id) const;
  // The remembered preset of a light or group, only while it names a catalogue preset.
  std::optional<std::string> SelectedPresetIdFor(const std::optional<std::string>& light_id) const;
  // The remembered preset when the target shows it, else the first in catalogue order it shows.
  const PresetDefinition* ShowingPresetFor(const core::ILightController* controller) const;
  // A preset the target cannot show completes at once with one adjustment whose property is the
  // preset's id; nothing is written or remembered.
  core::Task<core::ApplyResult> ApplyAsync(const PresetDefinition* preset,
                                           std::shared_ptr<core::ILightController> controller,
                                           std::optional<bool> power,
                                           core::CancellationToken cancellation, bool user_action);

  static std::string SelectedKey(const std::string& light_id);

 private:
  PresetList catalogue_;
  std::shared_ptr<core::ISettingsService> settings_;
};

}  // namespace lumora::scenes
