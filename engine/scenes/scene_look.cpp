/*
 * Answers Of from an id index filled once in the constructor, so an entry is matched against the
 * controllers handed over then.
 */
#include "engine/scenes/scene_look.h"

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_swatch.h"
#include "engine/scenes/scene_draft_controller.h"

namespace lumora::scenes {

SceneLook::SceneLook(const std::vector<std::shared_ptr<core::ILightController>>& controllers) {
  for (const auto& c : controllers) {
    // Null pointers are left out here, which is why Of can dereference whatever it finds without a
    // check of its own.
    if (c) by_id_.emplace(c->Id(), c);
  }
}

SceneLightLook SceneLook::Of(const SceneEntry& entry) const {
  const auto it = by_id_.find(entry.LightId);
  if (it == by_id_.end()) return {};
  return {IconOf(*it->second),
          core::LightSwatch::Captured(entry.Intent, it->second->Capabilities())};
}

core::LightIcon SceneLook::IconOf(const core::ILightController& controller) {
  if (const auto* light = dynamic_cast<const core::LightController*>(&controller)) {
    return light->Light()->Icon();
  }
  if (const auto* row = dynamic_cast<const SceneDraftController*>(&controller)) return row->Icon();
  return core::LightIcon::Default;
}

}  // namespace lumora::scenes
