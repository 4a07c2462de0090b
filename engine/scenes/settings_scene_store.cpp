/*
 * Stores scenes as flat text settings and reads them back. One key lists the scene ids in order;
 * each scene has a name, a column and a list of lights, and each light has a ".fields" list naming
 * the values it really has. Writers only collect sets and removals in a Batch, reading the
 * settings as they still stand, and Commit applies the batch in one call. Load follows the lists
 * from the top down and then removes leftover keys that no listed scene owns, so a scene whose id
 * drops out of the list loses its data at the next Load.
 */
#include "engine/scenes/settings_scene_store.h"

#include <algorithm>
#include <array>
#include <set>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"
#include "engine/core/settings/setting_text.h"
#include "engine/scenes/scene_layout.h"

namespace lumora::scenes {
namespace {

// These names are part of the stored format, both as key endings and as words in ".fields".
// Changing one makes values saved under the old name unreadable.
constexpr std::string_view kPower = "power";
constexpr std::string_view kBrightness = "brightness";
constexpr std::string_view kMode = "mode";
constexpr std::string_view kTemperature = "temperature";
constexpr std::string_view kColour = "colour";
constexpr std::string_view kTint = "tint";
constexpr std::string_view kRgbw = "rgbw";
constexpr std::string_view kShape = "shape";
constexpr std::string_view kSize = "size";
constexpr std::string_view kBacklight = "backlight";

// The order in which fields are listed in ".fields".
constexpr std::array<std::string_view, 10> kFields = {
    kPower, kBrightness, kMode, kTemperature, kColour, kTint, kRgbw, kShape, kSize, kBacklight};

// Blank parts are dropped and the rest trimmed, so "a, ,b," gives "a" and "b", and an empty text
// gives an empty list. There is no escaping: an id with a comma in it would come back as two.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // With no comma left, the end of the text serves as one; `start` then becomes size + 1, which
    // ends the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view part = core::TrimWhiteSpace(text.substr(start, comma - start));
    if (!part.empty()) parts.emplace_back(part);
    start = comma + 1;
  }
  return parts;
}

// The reverse of SplitList for parts that are not blank, have no outer spaces and contain no
// comma. An empty list becomes an empty text.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

bool Has(const std::vector<std::string>& fields, std::string_view name) {
  return std::find(fields.begin(), fields.end(), name) != fields.end();
}

std::string Suffix(std::string_view field) { return "." + std::string(field); }

std::string ColumnText(SceneColumn column) {
  // Load recognises exactly these two words; any other text makes it choose a column itself.
  return column == SceneColumn::Right ? "right" : "left";
}

}  // namespace

SettingsSceneStore::SettingsSceneStore(std::shared_ptr<core::ISettingsService> settings)
    : settings_(std::move(settings)) {
  // Refused here because the other methods use `settings_` without checking it.
  if (!settings_) throw core::ArgumentNullError("settings");
}

std::string SettingsSceneStore::NameKey(std::string_view scene_id) {
  return kScenePrefix + std::string(scene_id) + ".name";
}

std::string SettingsSceneStore::ColumnKey(std::string_view scene_id) {
  return kScenePrefix + std::string(scene_id) + ".column";
}

std::string SettingsSceneStore::LightsKey(std::string_view scene_id) {
  return kScenePrefix + std::string(scene_id) + ".lights";
}

std::string SettingsSceneStore::LightKey(std::string_view scene_id, std::string_view light_id,
                                         std::string_view suffix) {
  // For scene "s1", light "l2" and suffix ".power" the key is the prefix followed by
  // "s1.light.l2.power". RemoveOrphans recognises light keys by the ".light." in the middle, so
  // the two must change together.
  std::string key = kScenePrefix;
  key += scene_id;
  key += ".light.";
  key += light_id;
  key += suffix;
  return key;
}

// Saving uses Pack and loading uses Unpack; the setting holds only the number, so they must stay
// each other's inverse.
std::int32_t SettingsSceneStore::Pack(util::Color colour) { return colour.ToSignedArgb(); }

util::Color SettingsSceneStore::Unpack(std::int32_t packed) {
  return util::Color::FromSignedArgb(packed);
}

// Takes exactly four numbers: red, green, blue, white. Blank parts are not skipped as in
// SplitList, because that would shift later levels into the wrong channel. Anything else gives no
// value, never a partly filled one.
std::optional<core::RgbwLevels> SettingsSceneStore::ParseRgbw(std::string_view text) {
  std::array<double, 4> levels{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Checked before the write below, so a fifth part is refused instead of running past the
    // array.
    if (count == levels.size()) return std::nullopt;
    const core::SettingParse<double> parsed = core::ParseSettingDouble(part);
    if (!parsed.value) return std::nullopt;
    levels[count++] = *parsed.value;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Catches too few parts: "1,2,3" leaves the loop with a count of 3.
  if (count != levels.size()) return std::nullopt;
  return core::RgbwLevels{levels[0], levels[1], levels[2], levels[3]};
}

std::string SettingsSceneStore::FormatRgbw(const core::RgbwLevels& levels) {
  // The order must match the positions ParseRgbw reads.
  return core::FormatSettingDouble(levels.Red) + "," + core::FormatSettingDouble(levels.Green) +
         "," + core::FormatSettingDouble(levels.Blue) + "," +
         core::FormatSettingDouble(levels.White);
}

std::vector<std::string> SettingsSceneStore::ReadIds() {
  return SplitList(settings_->Get(kIdsKey, ""));
}

std::vector<SceneDefinition> SettingsSceneStore::Load() {
  std::vector<SceneDefinition> scenes;
  std::set<std::string> seen;
  for (const std::string& id : ReadIds()) {
    // An id listed twice (a hand-edited file) is one scene, where it first stands.
    if (!seen.insert(id).second) continue;
    std::vector<SceneEntry> entries;
    for (const std::string& light_id : SplitList(settings_->Get(LightsKey(id), ""))) {
      // ".fields" decides what is read: a value whose name is not listed is ignored even if its
      // key exists.
      const std::vector<std::string> fields =
          SplitList(settings_->Get(LightKey(id, light_id, ".fields"), ""));
      entries.push_back(
          {light_id, LoadIntent(id, light_id, fields), LoadMonitor(id, light_id, fields)});
    }
    SceneDefinition scene{id, settings_->Get(NameKey(id), "Scene"),
                          MakeEntries(std::move(entries))};
    const std::string column = settings_->Get(ColumnKey(id), "");
    if (column == "left") {
      scene.Column = SceneColumn::Left;
    } else if (column == "right") {
      scene.Column = SceneColumn::Right;
    } else {
      // Picks from the scenes loaded so far, which is why this scene is added to the list only
      // afterwards.
      scene.Column = SceneLayout::ColumnForNext(scenes);
    }
    scenes.push_back(std::move(scene));
  }
  // Has to wait until every scene is loaded, or the keys of later scenes would look like
  // leftovers. It also means that Load can write to the settings.
  RemoveOrphans(scenes);
  return scenes;
}

core::LightIntent SettingsSceneStore::LoadIntent(std::string_view scene_id,
                                                 std::string_view light_id,
                                                 const std::vector<std::string>& fields) {
  auto key = [&](std::string_view field) { return LightKey(scene_id, light_id, Suffix(field)); };
  // Fields that are not listed stay empty, which keeps "the scene does not touch power" apart from
  // "power off". A listed field whose key is missing gets the default given in its line, such as
  // false or 0.
  core::LightIntent intent;
  if (Has(fields, kPower)) intent.Power = settings_->Get(key(kPower), false);
  if (Has(fields, kBrightness)) intent.Brightness = settings_->Get(key(kBrightness), 0.0);
  if (Has(fields, kMode)) intent.Mode = settings_->Get(key(kMode), "");
  if (Has(fields, kTemperature)) intent.TemperatureK = settings_->Get(key(kTemperature), 0.0);
  if (Has(fields, kColour)) {
    intent.Colour = Unpack(settings_->Get(key(kColour), std::int32_t{0}));
  }
  if (Has(fields, kTint)) intent.Tint = settings_->Get(key(kTint), 0.0);
  // A text that does not parse leaves the levels empty, as if the field had not been listed.
  if (Has(fields, kRgbw)) intent.Rgbw = ParseRgbw(settings_->Get(key(kRgbw), ""));
  if (Has(fields, kShape)) intent.Shape = settings_->Get(key(kShape), "");
  if (Has(fields, kSize)) intent.Size = settings_->Get(key(kSize), 0.0);
  return intent;
}

std::optional<SceneMonitorState> SettingsSceneStore::LoadMonitor(
    std::string_view scene_id, std::string_view light_id, const std::vector<std::string>& fields) {
  // A monitor state exists only through its backlight, so one saved without a backlight loads as
  // no monitor state at all.
  if (!Has(fields, kBacklight)) return std::nullopt;
  return SceneMonitorState{settings_->Get(LightKey(scene_id, light_id, Suffix(kBacklight)), 0.0)};
}

// Replaces the whole id list with the given order, so `scenes` must hold every scene that is to be
// kept. Scenes b and a, in that order, give "b,a".
void SettingsSceneStore::AddLayout(const std::vector<SceneDefinition>& scenes,
                                   std::vector<TextEntry>& texts) {
  std::vector<std::string> ids;
  ids.reserve(scenes.size());
  for (const SceneDefinition& s : scenes) ids.push_back(s.Id);
  texts.emplace_back(kIdsKey, Join(ids));
  for (const SceneDefinition& s : scenes) texts.emplace_back(ColumnKey(s.Id), ColumnText(s.Column));
}

void SettingsSceneStore::Commit(Batch& batch) {
  // A key that is stored stays, whichever entry asked for it to go.
  std::set<std::string_view> stored;
  // `stored` holds views into the strings of `batch.set`, so that list must not change until the
  // removals are filtered. A key can be on both sides when two entries name the same light and
  // only one of them has the field.
  for (const auto& [key, text] : batch.set) stored.insert(key);
  std::erase_if(batch.remove, [&stored](const std::string& key) { return stored.contains(key); });
  settings_->Apply(batch);
}

// Writes the order and the columns only; names and lights stay as stored.
void SettingsSceneStore::SaveLayout(const std::vector<SceneDefinition>& scenes) {
  Batch batch;
  AddLayout(scenes, batch.set);
  Commit(batch);
}

// A scene is one change of the settings: its texts and the keys it no longer has are written
// together, so a crash never leaves half a scene.
void SettingsSceneStore::Save(const SceneDefinition& definition) {
  Batch batch;
  AddScene(definition, true, batch);
  Commit(batch);
}

void SettingsSceneStore::SaveWithLayout(const SceneDefinition& definition,
                                        const std::vector<SceneDefinition>& scenes) {
  Batch batch;
  // The id list is left to AddLayout, so `scenes` must include this scene, or the next Load would
  // clear its keys as leftovers. Its column is also set by both calls, so the two copies should
  // agree.
  AddScene(definition, false, batch);
  AddLayout(scenes, batch.set);
  Commit(batch);
}

// With `with_ids`, a new scene goes to the end of the id list and a known one keeps its place.
void SettingsSceneStore::AddScene(const SceneDefinition& definition, bool with_ids, Batch& batch) {
  if (with_ids) {
    std::vector<std::string> ids = ReadIds();
    if (!Has(ids, definition.Id)) {
      ids.push_back(definition.Id);
      batch.set.emplace_back(kIdsKey, Join(ids));
    }
  }
  // The lights stored before this save, needed below to find those that have gone from the scene.
  const std::vector<std::string> old_lights =
      SplitList(settings_->Get(LightsKey(definition.Id), ""));
  batch.set.emplace_back(NameKey(definition.Id), definition.Name);
  batch.set.emplace_back(ColumnKey(definition.Id), ColumnText(definition.Column));
  const std::vector<SceneEntry>& entries = *definition.Entries;
  std::vector<std::string> light_ids;
  light_ids.reserve(entries.size());
  for (const SceneEntry& entry : entries) {
    SaveIntent(definition.Id, entry, batch);
    light_ids.push_back(entry.LightId);
  }
  batch.set.emplace_back(LightsKey(definition.Id), Join(light_ids));
  // If the stored lights were "a,b" and the scene now has b and c, the keys of a are queued for
  // removal, while b and c were written above.
  for (const std::string& old : old_lights) {
    if (!Has(light_ids, old)) RemoveIntent(definition.Id, old, batch);
  }
}

void SettingsSceneStore::SaveIntent(std::string_view scene_id, const SceneEntry& entry,
                                    Batch& batch) {
  const core::LightIntent& intent = entry.Intent;
  // No monitor and a monitor without a backlight both end up empty here and are saved alike.
  const std::optional<double> backlight =
      entry.Monitor ? entry.Monitor->Backlight : std::optional<double>();
  std::vector<std::string> present;
  // Each field is either set or queued for removal, so a value cleared since the last save does
  // not linger. With only power and brightness present, ".fields" becomes "power,brightness" and
  // the other eight keys are removed. A new field needs an entry in `kFields`, a branch here and a
  // line in LoadIntent.
  for (const std::string_view field : kFields) {
    std::string key = LightKey(scene_id, entry.LightId, Suffix(field));
    std::optional<std::string> text;
    if (field == kPower && intent.Power) {
      text = core::FormatSettingBool(*intent.Power);
    } else if (field == kBrightness && intent.Brightness) {
      text = core::FormatSettingDouble(*intent.Brightness);
    } else if (field == kMode && intent.Mode) {
      text = *intent.Mode;
    } else if (field == kTemperature && intent.TemperatureK) {
      text = core::FormatSettingDouble(*intent.TemperatureK);
    } else if (field == kColour && intent.Colour) {
      text = core::FormatSettingInt(Pack(*intent.Colour));
    } else if (field == kTint && intent.Tint) {
      text = core::FormatSettingDouble(*intent.Tint);
    } else if (field == kRgbw && intent.Rgbw) {
      text = FormatRgbw(*intent.Rgbw);
    } else if (field == kShape && intent.Shape) {
      text = *intent.Shape;
    } else if (field == kSize && intent.Size) {
      text = core::FormatSettingDouble(*intent.Size);
    } else if (field == kBacklight && backlight) {
      text = core::FormatSettingDouble(*backlight);
    }
    // Tests whether there is a text, not whether it is blank: an empty mode or shape still counts
    // as present and is listed.
    if (text) {
      batch.set.emplace_back(std::move(key), std::move(*text));
      present.emplace_back(field);
    } else {
      batch.remove.push_back(std::move(key));
    }
  }
  // Written even when nothing is present, which replaces an older list that named more fields.
  batch.set.emplace_back(LightKey(scene_id, entry.LightId, ".fields"), Join(present));
}

void SettingsSceneStore::RemoveIntent(std::string_view scene_id, std::string_view light_id,
                                      Batch& batch) {
  // Queues every key SaveIntent can write, without looking at which of them exist.
  batch.remove.push_back(LightKey(scene_id, light_id, ".fields"));
  for (const std::string_view field : kFields) {
    batch.remove.push_back(LightKey(scene_id, light_id, Suffix(field)));
  }
}

void SettingsSceneStore::Delete(const std::string& scene_id) {
  Batch batch;
  AddDelete(scene_id, batch);
  Commit(batch);
}

void SettingsSceneStore::DeleteWithLayout(const std::string& scene_id,
                                          const std::vector<SceneDefinition>& scenes) {
  Batch batch;
  AddDelete(scene_id, batch);
  // `scenes` should no longer hold the deleted scene: its column would be set again here, and
  // Commit would then keep that key.
  AddLayout(scenes, batch.set);
  Commit(batch);
}

void SettingsSceneStore::AddDelete(const std::string& scene_id, Batch& batch) {
  std::vector<std::string> ids = ReadIds();
  const auto it = std::find(ids.begin(), ids.end(), scene_id);
  // An id that is not listed leaves the list alone, but its keys are still queued below.
  if (it != ids.end()) {
    ids.erase(it);
    batch.set.emplace_back(kIdsKey, Join(ids));
  }
  // The list of lights can still be read here because nothing is removed until Commit.
  for (const std::string& light_id : SplitList(settings_->Get(LightsKey(scene_id), ""))) {
    RemoveIntent(scene_id, light_id, batch);
  }
  batch.remove.push_back(NameKey(scene_id));
  batch.remove.push_back(ColumnKey(scene_id));
  batch.remove.push_back(LightsKey(scene_id));
}

// Keys of the shapes this store writes that no listed scene reads: what an older build left when
// it stopped part-way through a delete or a save, one key at a time. Other "scene." keys stay.
void SettingsSceneStore::RemoveOrphans(const std::vector<SceneDefinition>& scenes) {
  // Every key a listed scene may own, whether or not it is stored. All ten fields of a light
  // count, including those its ".fields" leaves out.
  std::set<std::string> live;
  for (const SceneDefinition& scene : scenes) {
    live.insert(NameKey(scene.Id));
    live.insert(ColumnKey(scene.Id));
    live.insert(LightsKey(scene.Id));
    for (const SceneEntry& entry : *scene.Entries) {
      live.insert(LightKey(scene.Id, entry.LightId, ".fields"));
      for (const std::string_view field : kFields) {
        live.insert(LightKey(scene.Id, entry.LightId, Suffix(field)));
      }
    }
  }
  // Tells by its form whether a key is one this store writes; the caller removes nothing else. A
  // key that ends in ".colour" but has no ".light." in it is not ours and stays.
  const auto ours = [](std::string_view key) {
    for (const std::string_view suffix : {".name", ".column", ".lights"}) {
      if (key.ends_with(suffix)) return true;
    }
    if (key.find(".light.") == std::string_view::npos) return false;
    if (key.ends_with(".fields")) return true;
    return std::any_of(kFields.begin(), kFields.end(), [key](std::string_view field) {
      // The field name must follow a dot: "s1.light.l2.size" matches, "s1.light.l2.oversize" does
      // not. The length check keeps the index from wrapping below zero.
      return key.ends_with(field) && key.size() > field.size() &&
             key[key.size() - field.size() - 1] == '.';
    });
  };
  Batch batch;
  for (std::string& key : settings_->KeysWithPrefix(kScenePrefix)) {
    if (ours(key) && !live.contains(key)) batch.remove.push_back(std::move(key));
  }
  // Skipped when there is nothing to remove, so an ordinary Load writes nothing. Commit's filter
  // is not needed, as this batch sets no keys.
  if (!batch.remove.empty()) settings_->Apply(batch);
}

}  // namespace lumora::scenes
