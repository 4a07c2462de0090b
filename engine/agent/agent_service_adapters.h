// The agent tools' ports over the engine's real scene, preset and effect services.
#pragma once

#include <memory>

#include "engine/agent/agent_services.h"
#include "engine/scenes/effects/light_effect_service.h"
#include "engine/scenes/presets/preset_service.h"
#include "engine/scenes/scene_service.h"

namespace lumora::agent {

class SceneServicePort final : public IAgentScenes {
 public:
  explicit SceneServicePort(std::shared_ptr<scenes::SceneService> service);
  std::vector<scenes::SceneDefinition> Snapshot() const override;
  std::optional<std::string> ActiveSceneId() const override;
  core::Event<>& ActiveChanged() override;
  core::Task<scenes::SceneApplyReport> RequestAsync(
      std::string scene_id, std::vector<std::shared_ptr<core::ILightController>> controllers,
      bool toggle, core::CancellationToken cancellation) override;

 private:
  std::shared_ptr<scenes::SceneService> service_;
};

class PresetServicePort final : public IAgentPresets {
 public:
  explicit PresetServicePort(std::shared_ptr<scenes::PresetService> service);
  std::vector<scenes::PresetDefinition> Catalogue() const override;
  std::optional<std::string> ShowingPresetIdFor(
      const core::ILightController* controller) const override;
  scenes::PresetFit Evaluate(const scenes::PresetDefinition& preset,
                             const core::ILightController* controller) const override;
  core::Task<core::ApplyResult> ApplyAsync(scenes::PresetDefinition preset,
                                           std::shared_ptr<core::ILightController> controller,
                                           core::CancellationToken cancellation) override;

 private:
  std::shared_ptr<scenes::PresetService> service_;
};

class EffectServicePort final : public IAgentEffects {
 public:
  explicit EffectServicePort(std::shared_ptr<scenes::LightEffectService> service);
  bool CanPlay(const std::shared_ptr<core::ILightController>& controller) const override;
  std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>& controller) const override;
  core::Task<std::vector<scenes::LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<core::ILightController> controller, std::string effect_id,
      std::optional<util::Color> colour, core::CancellationToken cancellation) override;

 private:
  std::shared_ptr<scenes::LightEffectService> service_;
};

}  // namespace lumora::agent
