// What the agent tools need of the scene, preset and effect services, so the tools can be tested
// against small fakes; the engine hands in adapters over the real services.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/presets/preset_fit.h"
#include "engine/scenes/presets/preset_records.h"
#include "engine/scenes/scene_records.h"

namespace lumora::agent {

class IAgentScenes {
 public:
  virtual ~IAgentScenes() = default;
  virtual std::vector<scenes::SceneDefinition> Snapshot() const = 0;
  virtual std::optional<std::string> ActiveSceneId() const = 0;
  virtual core::Event<>& ActiveChanged() = 0;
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
};

class IAgentEffects {
 public:
  virtual ~IAgentEffects() = default;
  virtual bool CanPlay(const std::shared_ptr<core::ILightController>& controller) const = 0;
  // (light id, can play) per target light, in target order.
  virtual std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>& controller) const = 0;
};

}  // namespace lumora::agent
