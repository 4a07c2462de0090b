// libFuzzer target for the scenes as the settings file holds them: flat keys whose ids, lists
// and values come from the input. Whatever loads must load again the same, and saved into an
// empty store must load back equal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenes/settings_scene_store.h"
#include "testing/fuzz/fuzz_kit.h"
#include "testing/in_memory_settings.h"

namespace {

using lumora::scenes::SettingsSceneStore;

constexpr std::array<const char*, 10> kFields = {"power", "brightness", "mode",  "temperature",
                                                 "colour", "tint",      "rgbw", "shape",
                                                 "size",  "backlight"};

// Scenes compare their entry lists by identity; a load makes new lists, so compare contents.
bool SameScenes(const std::vector<lumora::scenes::SceneDefinition>& a,
                const std::vector<lumora::scenes::SceneDefinition>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Id != b[i].Id || a[i].Name != b[i].Name || a[i].Column != b[i].Column ||
        *a[i].Entries != *b[i].Entries)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  auto settings = std::make_shared<lumora::testing::InMemorySettingsService>();
  std::string ids;
  const int scenes = in.Byte() % 4;
  for (int s = 0; s < scenes; ++s) {
    const std::string id = in.PieceText();
    ids += (s > 0 ? "," : "") + id;
    settings->SetText(SettingsSceneStore::NameKey(id), in.PieceText());
    settings->SetText(SettingsSceneStore::ColumnKey(id), in.PieceText());
    std::string lights;
    const int count = in.Byte() % 4;
    for (int l = 0; l < count; ++l) {
      const std::string light = in.PieceText();
      lights += (l > 0 ? "," : "") + light;
      const std::uint16_t present = in.U16();
      std::string fields;
      for (std::size_t f = 0; f < kFields.size(); ++f) {
        if ((present >> f & 1) == 0) continue;
        fields += (fields.empty() ? "" : ",") + std::string(kFields[f]);
        settings->SetText(SettingsSceneStore::LightKey(id, light, std::string(".") + kFields[f]),
                          in.PieceText());
      }
      settings->SetText(SettingsSceneStore::LightKey(id, light, ".fields"), fields);
    }
    settings->SetText(SettingsSceneStore::LightsKey(id), lights);
  }
  settings->SetText(SettingsSceneStore::kIdsKey, ids);

  SettingsSceneStore store(settings);
  const auto loaded = store.Load();
  lumora::fuzz::Check(SameScenes(store.Load(), loaded));

  SettingsSceneStore copy(std::make_shared<lumora::testing::InMemorySettingsService>());
  for (const auto& scene : loaded) copy.Save(scene);
  copy.SaveLayout(loaded);
  lumora::fuzz::Check(SameScenes(copy.Load(), loaded));
  return 0;
}
