// Scenes kept as flat keys of the engine's settings: "scenes.ids" holds the order, and each
// scene's name, column, light list and every light's captured fields have keys of their own
// ("scene.<id>.name", "scene.<id>.light.<light id>.brightness"). The store keeps no state; a
// scene's texts, and the layout's, are stored as one change of the settings.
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

  // A null settings service is an argument error naming "settings".
  explicit SettingsSceneStore(std::shared_ptr<core::ISettingsService> settings);

  std::vector<SceneDefinition> Load() override;
  void SaveLayout(const std::vector<SceneDefinition>& scenes) override;
  void Save(const SceneDefinition& definition) override;
  void SaveWithLayout(const SceneDefinition& definition,
                      const std::vector<SceneDefinition>& scenes) override;
  void Delete(const std::string& scene_id) override;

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
  static void AddLayout(const std::vector<SceneDefinition>& scenes, std::vector<TextEntry>& texts);
  // Adds the scene's texts (with the id list when `with_ids`); answers the light ids of the scene
  // stored before, for the caller to delete the keys of those that left.
  std::vector<std::string> AddScene(const SceneDefinition& definition, bool with_ids,
                                    std::vector<TextEntry>& texts);
  void DeleteLeft(const SceneDefinition& definition, const std::vector<std::string>& old_lights);
  // Adds the entry's texts to `texts`; deletes the keys of fields it does not have.
  void SaveIntent(std::string_view scene_id, const SceneEntry& entry,
                  std::vector<TextEntry>& texts);
  void DeleteIntent(std::string_view scene_id, std::string_view light_id);

  const std::shared_ptr<core::ISettingsService> settings_;
};

}  // namespace lumora::scenes
