// What the agent tools need of the scene, preset and effect services, so the tools can be tested
// against small fakes; the engine hands in adapters over the real services.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/apply_result.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/effects/light_effect.h"
#include "engine/scenes/presets/preset_fit.h"
#include "engine/scenes/presets/preset_records.h"
#include "engine/scenes/scene_records.h"
#include "engine/util/color.h"

namespace lumora::agent {

class IAgentScenes {
 public:
  virtual ~IAgentScenes() = default;
  virtual std::vector<scenes::SceneDefinition> Snapshot() const = 0;
  virtual std::optional<std::string> ActiveSceneId() const = 0;
  virtual core::Event<>& ActiveChanged() = 0;
  // Queued behind earlier scene requests, as a user request.
  virtual core::Task<scenes::SceneApplyReport> RequestAsync(
      std::string scene_id, std::vector<std::shared_ptr<core::ILightController>> controllers,
      bool toggle, core::CancellationToken cancellation) = 0;
};

class IAgentPresets {
 public:
  virtual ~IAgentPresets() = default;
  virtual std::vector<scenes::PresetDefinition> Catalogue() const = 0;
  // The preset the controller shows now, or none.
  virtual std::optional<std::string> ShowingPresetIdFor(
      const core::ILightController* controller) const = 0;
  virtual scenes::PresetFit Evaluate(const scenes::PresetDefinition& preset,
                                     const core::ILightController* controller) const = 0;
  // Turns the light on with the preset's look, through the user-action path. A preset the light
  // cannot show comes back as one adjustment whose property is the preset's id.
  virtual core::Task<core::ApplyResult> ApplyAsync(
      scenes::PresetDefinition preset, std::shared_ptr<core::ILightController> controller,
      core::CancellationToken cancellation) = 0;
};

class IAgentEffects {
 public:
  virtual ~IAgentEffects() = default;
  virtual bool CanPlay(const std::shared_ptr<core::ILightController>& controller) const = 0;
  // (light id, can play) per target light, in target order.
  virtual std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>& controller) const = 0;
  // Finishes when every target light has finished.
  virtual core::Task<std::vector<scenes::LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<core::ILightController> controller, std::string effect_id,
      std::optional<util::Color> colour, core::CancellationToken cancellation) = 0;
};

}  // namespace lumora::agent
