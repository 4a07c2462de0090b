#include "engine/agent/agent_service_adapters.h"

#include <utility>

#include "engine/core/model/argument_error.h"

namespace lumora::agent {

SceneServicePort::SceneServicePort(std::shared_ptr<scenes::SceneService> service)
    : service_(std::move(service)) {
  if (!service_) throw core::ArgumentNullError("service");
}

std::vector<scenes::SceneDefinition> SceneServicePort::Snapshot() const {
  return service_->Snapshot();
}

std::optional<std::string> SceneServicePort::ActiveSceneId() const {
  return service_->ActiveSceneId();
}

core::Event<>& SceneServicePort::ActiveChanged() { return service_->ActiveChanged(); }

core::Task<scenes::SceneApplyReport> SceneServicePort::RequestAsync(
    std::string scene_id, std::vector<std::shared_ptr<core::ILightController>> controllers,
    bool toggle, core::CancellationToken cancellation) {
  auto done = service_->Request(std::move(scene_id), std::move(controllers), toggle, cancellation,
                                /*user=*/true);
  co_return co_await done.Wait();
}

PresetServicePort::PresetServicePort(std::shared_ptr<scenes::PresetService> service)
    : service_(std::move(service)) {
  if (!service_) throw core::ArgumentNullError("service");
}

std::vector<scenes::PresetDefinition> PresetServicePort::Catalogue() const {
  return service_->Catalogue();
}

std::optional<std::string> PresetServicePort::ShowingPresetIdFor(
    const core::ILightController* controller) const {
  const auto* showing = service_->ShowingPresetFor(controller);
  if (showing == nullptr) return std::nullopt;
  return showing->Id;
}

scenes::PresetFit PresetServicePort::Evaluate(const scenes::PresetDefinition& preset,
                                              const core::ILightController* controller) const {
  return scenes::PresetEligibility::Evaluate(&preset, controller);
}

core::Task<core::ApplyResult> PresetServicePort::ApplyAsync(
    scenes::PresetDefinition preset, std::shared_ptr<core::ILightController> controller,
    core::CancellationToken cancellation) {
  // The service's own catalogue entry, which lives as long as the service.
  const auto* known = service_->Find(preset.Id);
  if (known == nullptr) throw core::ArgumentError("preset", "Unknown preset " + preset.Id);
  co_return co_await service_->ApplyAsync(known, std::move(controller), true, cancellation,
                                          /*user_action=*/true);
}

EffectServicePort::EffectServicePort(std::shared_ptr<scenes::LightEffectService> service)
    : service_(std::move(service)) {
  if (!service_) throw core::ArgumentNullError("service");
}

bool EffectServicePort::CanPlay(const std::shared_ptr<core::ILightController>& controller) const {
  return service_->CanPlay(controller);
}

std::vector<std::pair<std::string, bool>> EffectServicePort::Grade(
    const std::shared_ptr<core::ILightController>& controller) const {
  return service_->Grade(controller);
}

core::Task<std::vector<scenes::LightEffectPlayResult>> EffectServicePort::PlayAsync(
    std::shared_ptr<core::ILightController> controller, std::string effect_id,
    std::optional<util::Color> colour, core::CancellationToken cancellation) {
  co_return co_await service_->PlayAsync(std::move(controller), std::move(effect_id), colour,
                                         std::move(cancellation));
}

}  // namespace lumora::agent
