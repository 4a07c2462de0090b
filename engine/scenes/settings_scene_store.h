// Scenes kept as flat keys of the engine's settings: "scenes.ids" holds the order, and each
// scene's name, column, light list and every light's captured fields have keys of their own
// ("scene.<id>.name", "scene.<id>.light.<light id>.brightness"). The store keeps no state; every
// save, delete and layout is one batch of the settings (its texts and the keys that go), so the
// file has all of it or none. A load removes the keys of scenes and lights that are no longer
// listed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/rgbw_levels.h"
#include "engine/core/settings/settings_service.h"
#include "engine/scenes/i_scene_store.h"
#include "engine/util/color.h"

namespace lumora::scenes {

class SettingsSceneStore final : public ISceneStore {
 public:
  static constexpr char kIdsKey[] = "scenes.ids";
  static constexpr char kScenePrefix[] = "scene.";

  // A null settings service is an argument error naming "settings".
  explicit SettingsSceneStore(std::shared_ptr<core::ISettingsService> settings);

  // Also removes the orphaned keys it finds, as one change.
  std::vector<SceneDefinition> Load() override;
  void SaveLayout(const std::vector<SceneDefinition>& scenes) override;
  void Save(const SceneDefinition& definition) override;
  void SaveWithLayout(const SceneDefinition& definition,
                      const std::vector<SceneDefinition>& scenes) override;
  void Delete(const std::string& scene_id) override;
  void DeleteWithLayout(const std::string& scene_id,
                        const std::vector<SceneDefinition>& scenes) override;

  static std::string NameKey(std::string_view scene_id);
  static std::string ColumnKey(std::string_view scene_id);
  static std::string LightsKey(std::string_view scene_id);
  // "scene.<scene id>.light.<light id>" and the suffix (".fields", ".power", ...).
  static std::string LightKey(std::string_view scene_id, std::string_view light_id,
                              std::string_view suffix);

  // 0xAARRGGBB read as a signed 32-bit integer.
  static std::int32_t Pack(util::Color colour);
  static util::Color Unpack(std::int32_t packed);
  // Exactly four invariant numbers joined with ","; anything else is none.
  static std::optional<core::RgbwLevels> ParseRgbw(std::string_view text);
  static std::string FormatRgbw(const core::RgbwLevels& levels);

 private:
  std::vector<std::string> ReadIds();
  core::LightIntent LoadIntent(std::string_view scene_id, std::string_view light_id,
                               const std::vector<std::string>& fields);
  std::optional<SceneMonitorState> LoadMonitor(std::string_view scene_id, std::string_view light_id,
                                               const std::vector<std::string>& fields);
  using TextEntry = core::ISettingsService::TextEntry;
  using Batch = core::ISettingsService::Batch;
  static void AddLayout(const std::vector<SceneDefinition>& scenes, std::vector<TextEntry>& texts);
  // Adds the scene's texts (with the id list when `with_ids`) and the removal of the keys of
  // fields and lights it no longer has.
  void AddScene(const SceneDefinition& definition, bool with_ids, Batch& batch);
  // Adds the entry's texts and the removal of the keys of fields it does not have.
  static void SaveIntent(std::string_view scene_id, const SceneEntry& entry, Batch& batch);
  static void RemoveIntent(std::string_view scene_id, std::string_view light_id, Batch& batch);
  // Adds the removal of every key of the scene and its id's leaving the list.
  void AddDelete(const std::string& scene_id, Batch& batch);
  void Commit(Batch& batch);
  void RemoveOrphans(const std::vector<SceneDefinition>& scenes);

  const std::shared_ptr<core::ISettingsService> settings_;
};

}  // namespace lumora::scenes
