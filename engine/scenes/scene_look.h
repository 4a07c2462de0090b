// The icon and colour swatch of each light on a scene card, from the controllers present now.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_enums.h"
#include "engine/scenes/scene_records.h"
#include "engine/util/color.h"

namespace lumora::scenes {

struct SceneLightLook {
  core::LightIcon Icon = core::LightIcon::Default;
  std::optional<util::Color> Swatch{};  // none when the entry's light is off or absent

  friend bool operator==(const SceneLightLook&, const SceneLightLook&) = default;
};

class SceneLook {
 public:
  // Indexes the controllers by id; the first with an id wins.
  explicit SceneLook(const std::vector<std::shared_ptr<core::ILightController>>& controllers);

  // The default icon and no swatch for an absent light.
  SceneLightLook Of(const SceneEntry& entry) const;

  // A light's icon; an editor row's copied icon; Default for a group or anything else.
  static core::LightIcon IconOf(const core::ILightController& controller);

 private:
  std::map<std::string, std::shared_ptr<core::ILightController>, std::less<>> by_id_;
};

}  // namespace lumora::scenes
