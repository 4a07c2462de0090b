// How a preset's look meets a light, a group or a scene-editor row: whether it fits and why not
// (in words for the user), whether the target shows it now, and the swatch the app draws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/presets/preset_records.h"
#include "engine/util/color.h"

namespace lumora::scenes {

struct PresetFit {
  bool CanApply = true;
  // Why not, or for a group what some members will keep.
  std::optional<std::string> Reason{};

  static PresetFit Fits() { return {}; }
  std::string ToString() const;
  friend bool operator==(const PresetFit&, const PresetFit&) = default;
};

struct PresetEligibility {
  // A group is judged member by member, anything else by its capabilities.
  static PresetFit Evaluate(const PresetDefinition* preset,
                            const core::ILightController* controller);
  static PresetFit Evaluate(const PresetLook* look, const core::LightCapabilities* capabilities);
};

struct PresetMatch {
  // A group shows the look when it has at least one eligible member and every eligible member
  // shows it.
  static bool IsShowing(const PresetLook* look, const core::ILightController* controller,
                        const std::optional<ScreenExtras>& screen);
  static bool IsShowing(const PresetLook* look, const core::LightControlState* state,
                        const core::LightCapabilities* capabilities,
                        const std::optional<ScreenExtras>& screen);
};

struct PresetSwatch {
  static util::Color Colour(const PresetLook* look);
  // 0xAARRGGBB.
  static std::uint32_t Packed(const PresetLook* look);
};

}  // namespace lumora::scenes
