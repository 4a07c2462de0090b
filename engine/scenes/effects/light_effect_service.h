// The front of light effects: which lights behind a controller can play them, whether an effect
// runs downward, and playing one by id on every light that can, with an optional colour to wear.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/effects/light_effect.h"
#include "engine/scenes/effects/light_effect_player.h"

namespace lumora::scenes {

class LightEffectService {
 public:
  static constexpr char kNoColour[] = "This light doesn't support colour.";

  explicit LightEffectService(std::shared_ptr<LightEffectPlayer> player);

  LightEffectPlayer& Player() { return *player_; }
  bool CanPlay(const std::shared_ptr<core::ILightController>& controller) const;
  // (light id, can play) per target, in target order.
  std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>& controller) const;
  static bool CanShowColour(const core::ILightController* controller);
  bool RunsDownward(const std::shared_ptr<core::ILightController>& controller) const;
  // Declined targets first, then the playing ones, each in target order. An unknown effect id is
  // an argument error before any light is touched.
  core::Task<std::vector<LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<core::ILightController> controller, std::string effect_id,
      std::optional<util::Color> colour, core::CancellationToken cancellation);
  core::Task<void> DisposeAsync();

 private:
  struct Target {
    std::string id;
    std::shared_ptr<core::ILightController> controller;
    std::shared_ptr<core::ILight> light;  // null when it cannot play effects
  };
  static std::vector<Target> Targets(const std::shared_ptr<core::ILightController>& controller);

  std::shared_ptr<LightEffectPlayer> player_;
};

}  // namespace lumora::scenes
