// Each source's links in the engine's settings, as one compact JSON array under its own key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/settings/settings_service.h"
#include "engine/scenes/links/scene_link_records.h"

namespace lumora::scenes::links {

class SceneLinkStore {
 public:
  explicit SceneLinkStore(std::shared_ptr<core::ISettingsService> settings);

  // "sceneLinks.kivo" or "sceneLinks.obs"; another value is an argument error naming "source".
  static std::string Key(SceneLinkSource source);
  // Unreadable stored text logs a warning and loads as no links; the text stays until a save.
  std::vector<SceneLink> Load(SceneLinkSource source) const;
  // An empty list deletes the key. Settings errors reach the caller.
  void Save(SceneLinkSource source, const std::vector<SceneLink>& links) const;

 private:
  std::shared_ptr<core::ISettingsService> settings_;
};

}  // namespace lumora::scenes::links
