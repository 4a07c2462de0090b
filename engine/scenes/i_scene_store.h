// Where saved scenes are kept.
#pragma once

#include <string>
#include <vector>

#include "engine/scenes/scene_records.h"

namespace lumora::scenes {

class ISceneStore {
 public:
  virtual ~ISceneStore() = default;
  // Every scene, in stored order.
  virtual std::vector<SceneDefinition> Load() = 0;
  // The order of the scenes and every scene's column.
  virtual void SaveLayout(const std::vector<SceneDefinition>& scenes) = 0;
  virtual void Save(const SceneDefinition& definition) = 0;
  // A new scene and the layout that holds it; a store that can makes them one change.
  virtual void SaveWithLayout(const SceneDefinition& definition,
                              const std::vector<SceneDefinition>& scenes) {
    Save(definition);
    SaveLayout(scenes);
  }
  virtual void Delete(const std::string& scene_id) = 0;
  // A deleted scene and the layout of those left; a store that can makes them one change.
  virtual void DeleteWithLayout(const std::string& scene_id,
                                const std::vector<SceneDefinition>& scenes) {
    Delete(scene_id);
    SaveLayout(scenes);
  }
};

}  // namespace lumora::scenes
