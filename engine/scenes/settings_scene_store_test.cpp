// The settings store of scenes: the keys and values to the character, what a save leaves behind,
// and how a load reads what it finds.
#include "engine/scenes/settings_scene_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/in_memory_settings.h"

namespace lumora::scenes {
namespace {

using Values = std::map<std::string, std::string>;
using testing::InMemorySettingsService;

// A test gets its own in-memory settings and a store over the same object, so it can plant or
// inspect raw keys through `settings` while the store works on them.
struct StoreTest : ::testing::Test {
  std::shared_ptr<InMemorySettingsService> settings = std::make_shared<InMemorySettingsService>();
  SettingsSceneStore store{settings};

  // The defaults give a scene named "Desk" in the left column, so a test spells out only the parts
  // it checks.
  static SceneDefinition Scene(std::string id, std::vector<SceneEntry> entries,
                               SceneColumn column = SceneColumn::Left, std::string name = "Desk") {
    return {std::move(id), std::move(name), MakeEntries(std::move(entries)), column};
  }
  // The keys of one light of scene "s1", without the common prefix.
  Values LightKeys(const std::string& light_id) const {
    // The closing dot ends the light id. For "desk", the key "scene.s1.light.desk.power" comes
    // back as "power", while "scene.s1.light.desk2.power" does not match.
    const std::string prefix = "scene.s1.light." + light_id + ".";
    Values out;
    for (const auto& [k, v] : settings->Values()) {
      if (k.starts_with(prefix)) out[k.substr(prefix.size())] = v;
    }
    return out;
  }
};

// The whole map is compared, so an extra key fails just as a missing one does. The colour packs
// alpha first: 255, 10, 20, 30 is 0xFF0A141E, which reads as -16116706 in a signed 32-bit integer.
// The monitor state has no list of its own; it joins the light's fields as "backlight", after the
// intent's.
TEST_F(StoreTest, WritesEveryKeyOfAFullEntryToTheCharacter) {
  SceneEntry entry{"key-1",
                   {.Power = true,
                    .Brightness = 42.5,
                    .Mode = "colour",
                    .TemperatureK = 4000,
                    .Colour = util::Color{255, 10, 20, 30},
                    .Tint = -3,
                    .Rgbw = core::RgbwLevels{1, 0.5, 100, 1e-05},
                    .Shape = "ring",
                    .Size = 80},
                   SceneMonitorState{60}};
  store.Save(Scene("s1", {entry}, SceneColumn::Right));
  EXPECT_EQ(settings->Values(), (Values{
                                    {"scenes.ids", "s1"},
                                    {"scene.s1.name", "Desk"},
                                    {"scene.s1.column", "right"},
                                    {"scene.s1.lights", "key-1"},
                                    {"scene.s1.light.key-1.fields",
                                     "power,brightness,mode,temperature,colour,tint,rgbw,shape,"
                                     "size,backlight"},
                                    {"scene.s1.light.key-1.power", "True"},
                                    {"scene.s1.light.key-1.brightness", "42.5"},
                                    {"scene.s1.light.key-1.mode", "colour"},
                                    {"scene.s1.light.key-1.temperature", "4000"},
                                    {"scene.s1.light.key-1.colour", "-16116706"},
                                    {"scene.s1.light.key-1.tint", "-3"},
                                    {"scene.s1.light.key-1.rgbw", "1,0.5,100,1E-05"},
                                    {"scene.s1.light.key-1.shape", "ring"},
                                    {"scene.s1.light.key-1.size", "80"},
                                    {"scene.s1.light.key-1.backlight", "60"},
                                }));
  // Loading closes the round trip: the entry compares equal, so neither the "1E-05" spelling nor
  // the negative colour loses anything.
  const std::vector<SceneDefinition> loaded = store.Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].Name, "Desk");
  EXPECT_EQ(loaded[0].Column, SceneColumn::Right);
  EXPECT_EQ(*loaded[0].Entries, std::vector<SceneEntry>{entry});
}

TEST_F(StoreTest, AnIntentOfOnlyPowerOffDeletesTheNineOtherFieldKeys) {
  // The planted keys have no ".fields", no light list and no scene id beside them, so the save
  // cannot learn of them from a stored list. It has to remove the key of each field the new entry
  // lacks, by the field's name.
  settings->Set("scene.s1.light.desk.brightness", 50.0);
  settings->Set("scene.s1.light.desk.mode", "white");
  settings->Set("scene.s1.light.desk.backlight", 12.0);
  // A power of false is a captured value, not a missing one: it is listed in "fields" and stored
  // as "False".
  store.Save(Scene("s1", {{"desk", {.Power = false}}}));
  EXPECT_EQ(LightKeys("desk"), (Values{{"fields", "power"}, {"power", "False"}}));
}

// An alpha of 128 or more sets the top bit, which is the sign bit of the stored integer. Here 255,
// 200, 0, 7 is 0xFFC80007, stored as -3670009.
TEST_F(StoreTest, AnOpaqueColourIsANegativeNumberThatReadsBackUnchanged) {
  const util::Color colour{255, 200, 0, 7};
  store.Save(Scene("s1", {{"desk", {.Colour = colour}}}));
  const std::string stored = LightKeys("desk").at("colour");
  EXPECT_EQ(stored, std::to_string(colour.ToSignedArgb()));
  EXPECT_EQ(stored.front(), '-');
  EXPECT_EQ(store.Load()[0].Entries->at(0).Intent.Colour, colour);
  EXPECT_EQ(SettingsSceneStore::Unpack(SettingsSceneStore::Pack(colour)), colour);
}

TEST_F(StoreTest, ReadsRgbwOnlyFromExactlyFourNumbers) {
  struct Case {
    const char* text;
    std::optional<core::RgbwLevels> levels;
  };
  // Blanks around a number, a leading plus and an exponent are accepted, so "3e1" reads as 30. One
  // bad part makes the whole text none, never a partly filled value: "1,2,3," has an empty fourth
  // part, and "1,2,3,4 5" has text left after its fourth number.
  const std::vector<Case> cases{
      {"1,2,3,4", core::RgbwLevels{1, 2, 3, 4}},
      {" 1, 2 ,3,\t4 ", core::RgbwLevels{1, 2, 3, 4}},
      {"-1.5,+2,3e1,4.25E-1", core::RgbwLevels{-1.5, 2, 30, 0.425}},
      {"1,2,3", std::nullopt},
      {"1,2,3,4,5", std::nullopt},
      {"1,,3,4", std::nullopt},
      {"1,2,3,", std::nullopt},
      {"", std::nullopt},
      {"1,2,x,4", std::nullopt},
      {"1,2,3,4 5", std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes in the message make the empty text and the blanks around numbers visible when a
    // case fails.
    EXPECT_EQ(SettingsSceneStore::ParseRgbw(c.text), c.levels) << "'" << c.text << "'";
  }
}

// Only the field that fails to parse is dropped. The brightness listed after it still loads, so
// one bad value does not cost the light its other fields.
TEST_F(StoreTest, AStoredRgbwThatDoesNotParseLoadsAsNoRgbw) {
  settings->Set("scenes.ids", "s1");
  settings->Set("scene.s1.lights", "desk");
  settings->Set("scene.s1.light.desk.fields", "rgbw,brightness");
  settings->Set("scene.s1.light.desk.rgbw", "1,2,3");
  settings->Set("scene.s1.light.desk.brightness", 30.0);
  const core::LightIntent intent = store.Load()[0].Entries->at(0).Intent;
  EXPECT_EQ(intent, (core::LightIntent{.Brightness = 30}));
}

// The second definition does not mention the shelf and the store remembers nothing between calls,
// so the shelf's keys can be found only through what the settings still hold.
TEST_F(StoreTest, SavingAfterALightLeftTheSceneLeavesNoKeyOfThatLight) {
  store.Save(Scene("s1", {{"desk", {.Power = true, .Brightness = 10}},
                          {"shelf", {.Power = true, .Brightness = 20}}}));
  // Without this check, the empty result after the second save could also mean that the first save
  // never wrote the shelf.
  ASSERT_FALSE(LightKeys("shelf").empty());
  store.Save(Scene("s1", {{"desk", {.Power = true, .Brightness = 10}}}));
  EXPECT_TRUE(LightKeys("shelf").empty());
  EXPECT_EQ(settings->Values().at("scene.s1.lights"), "desk");
}

// A file store writes the whole file for every change: a scene's texts and the keys that go with
// it are one change, so the file has all of a scene or none of it.
TEST_F(StoreTest, AScenesTextsAndALayoutAreOneChangeEach) {
  // Takes the difference of the running change counter around one step, so the steps below can
  // build on each other's stored state. A batch counts as one change however many texts and
  // removals it carries.
  const auto changes_of = [this](const std::function<void()>& step) {
    const int before = settings->ChangeCount();
    step();
    return settings->ChangeCount() - before;
  };
  const SceneEntry desk{"desk", {.Power = true, .Brightness = 10, .Mode = "white"}};
  const SceneEntry shelf{"shelf", {.Power = true, .Brightness = 20}};
  EXPECT_EQ(changes_of([&] {
              store.Save(Scene("s1", {desk, shelf, {"lamp", {.Power = false}}}));
            }),
            1)
      << "a new scene of three lights";
  EXPECT_EQ(changes_of([&] {
              store.Save(Scene("s1", {desk, shelf}));
            }),
            1)
      << "the lamp's power and field list go with it";
  EXPECT_FALSE(settings->Values().contains("scene.s1.light.lamp.power"));
  EXPECT_EQ(changes_of([&] {
              // This save both writes texts and removes keys: the desk now has power only, while
              // the shelf is as before. Sending the removals on their own would make the count 2.
              store.Save(Scene("s1", {{"desk", {.Power = true}}, shelf}));
            }),
            1)
      << "the desk's brightness and tone go with it";
  EXPECT_FALSE(settings->Values().contains("scene.s1.light.desk.mode"));
  EXPECT_EQ(changes_of([&] { store.Delete("s1"); }), 1) << "a delete is one change too";
  EXPECT_EQ(changes_of([&] {
              // Two columns and the id list go out together. The scenes have no entries because a
              // layout takes only ids and columns from them.
              store.SaveLayout({Scene("s1", {}, SceneColumn::Right), Scene("s2", {})});
            }),
            1);
}

TEST_F(StoreTest, ANewSceneWithItsLayoutIsOneChangeWithTheKeysOfASaveAndALayout) {
  // A second settings object takes the two separate calls, and its final values are the expected
  // result for the combined call. The test therefore needs no list of keys and follows the format
  // if that changes.
  auto apart = std::make_shared<InMemorySettingsService>();
  SettingsSceneStore apart_store(apart);
  const SceneDefinition first = Scene("s1", {{"desk", {.Power = false}}});
  const SceneDefinition added =
      Scene("s2", {{"desk", {.Power = true, .Brightness = 10}}}, SceneColumn::Right, "Shelf");
  const std::vector<SceneDefinition> layout = {first, added};
  // Both stores begin with the same saved scene, so a difference at the end can come only from the
  // way the second scene was added.
  for (SettingsSceneStore* s : {&store, &apart_store}) s->Save(first);
  apart_store.Save(added);
  apart_store.SaveLayout(layout);
  const int before = settings->ChangeCount();
  store.SaveWithLayout(added, layout);
  EXPECT_EQ(settings->ChangeCount() - before, 1);
  EXPECT_EQ(settings->Values(), apart->Values());
}

TEST_F(StoreTest, ADeleteWithTheLayoutLeftIsOneChangeWithTheKeysOfADeleteAndALayout) {
  auto apart = std::make_shared<InMemorySettingsService>();
  SettingsSceneStore apart_store(apart);
  const SceneDefinition first = Scene("s1", {{"desk", {.Power = false}}});
  const SceneDefinition second =
      Scene("s2", {{"desk", {.Power = true, .Brightness = 10}}}, SceneColumn::Right, "Shelf");
  // The layout moves "s2" from right to left, so equal values at the end show that the combined
  // call applied the layout and did not merely remove "s1".
  const std::vector<SceneDefinition> left = {Scene("s2", {}, SceneColumn::Left)};
  for (SettingsSceneStore* s : {&store, &apart_store}) {
    s->Save(first);
    s->Save(second);
  }
  apart_store.Delete("s1");
  apart_store.SaveLayout(left);
  // The count is read after both scenes are saved, so only the combined delete is measured.
  const int before = settings->ChangeCount();
  store.DeleteWithLayout("s1", left);
  EXPECT_EQ(settings->ChangeCount() - before, 1);
  EXPECT_EQ(settings->Values(), apart->Values());
}

// The list splits into " a ", "", "b", "a" and " b". Trimming and dropping the empty part leaves
// a, b, a, b, and keeping the first of each id gives a, b in that order. A repeat that got through
// would show the same scene twice.
TEST_F(StoreTest, IdsWithEmptyPartsSpacesAndRepeatsGiveExactlyTheNamedScenes) {
  settings->Set("scenes.ids", " a ,,b,a, b");
  settings->Set("scene.a.name", "First");
  settings->Set("scene.b.name", "Second");
  const std::vector<SceneDefinition> loaded = store.Load();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].Id, "a");
  EXPECT_EQ(loaded[1].Id, "b");
  EXPECT_EQ(loaded[1].Name, "Second");
}

// Stored columns count first: two scenes on the left and one on the right. "x" goes to the shorter
// right column, which makes it two each, and "y" goes left because a tie goes left.
TEST_F(StoreTest, ASceneWithoutAStoredColumnIsSpreadOverTheShorterColumn) {
  settings->Set("scenes.ids", "l1,l2,r1,x,y");
  settings->Set("scene.l1.column", "left");
  settings->Set("scene.l2.column", "left");
  settings->Set("scene.r1.column", "right");
  settings->Set("scene.x.column", "Right");  // not exactly "right": counts as missing
  const std::vector<SceneDefinition> loaded = store.Load();
  ASSERT_EQ(loaded.size(), 5u);
  EXPECT_EQ(loaded[3].Column, SceneColumn::Right);
  EXPECT_EQ(loaded[4].Column, SceneColumn::Left);
}

TEST_F(StoreTest, ALoadReadsDefaultsForWhatIsMissingOrDoesNotConvert) {
  settings->Set("scenes.ids", "s1");
  settings->Set("scene.s1.lights", "desk,shelf");
  // "mode" is listed but has no key; the temperature key exists but is not listed.
  settings->Set("scene.s1.light.desk.fields", " power , brightness,mode,backlight");
  // A listed field counts as captured even if its value is unusable, and then takes its type's
  // default: "yes" gives false, "bright" gives 0, the missing mode gives an empty text and the
  // missing backlight gives 0. Blanks around the names in the list are trimmed.
  settings->Set("scene.s1.light.desk.power", "yes");
  settings->Set("scene.s1.light.desk.brightness", "bright");
  settings->Set("scene.s1.light.desk.temperature", "4000");
  const SceneDefinition scene = store.Load().at(0);
  // No name key was stored, so the scene takes the fallback name.
  EXPECT_EQ(scene.Name, "Scene");
  ASSERT_EQ(scene.Entries->size(), 2u);
  EXPECT_EQ(
      scene.Entries->at(0),
      (SceneEntry{"desk", {.Power = false, .Brightness = 0, .Mode = ""}, SceneMonitorState{0}}));
  // A listed light without ".fields" stays in the scene with nothing captured.
  EXPECT_EQ(scene.Entries->at(1), (SceneEntry{"shelf", {}, std::nullopt}));
}

TEST_F(StoreTest, DeleteRemovesTheSceneAndEveryOneOfItsKeys) {
  settings->Set("unrelated", "kept");
  store.Save(Scene("s1", {{"desk", {.Power = true, .Brightness = 10}}}));
  store.Save(Scene("s2", {{"desk", {.Power = false}}}));
  store.Delete("s1");
  // Checking by prefix rather than by a list of keys also catches field lists and light values,
  // and any key form added later.
  for (const auto& [key, value] : settings->Values()) {
    EXPECT_FALSE(key.starts_with("scene.s1.")) << key;
  }
  EXPECT_EQ(settings->Values().at("scenes.ids"), "s2");
  EXPECT_EQ(settings->Values().at("unrelated"), "kept");
  const int changes = settings->ChangeCount();
  store.Delete("s1");  // the list is not written again for an id that is not in it
  EXPECT_EQ(settings->ChangeCount(), changes);
}

// A build that wrote one key at a time could stop part-way through a delete or a save: the next
// load removes what no listed scene reads, in one change, and leaves every other key alone.
TEST_F(StoreTest, ALoadRemovesKeysThatNoListedSceneReads) {
  // These keys mark the limits of the clean-up. "sceneLinks.obs" begins with "scene" but not with
  // "scene.", so the dot in the prefix matters, and "scene.s1.note" stays although the store has
  // no use for it.
  const Values kept = {
      {"scenes.ids", "s1"},
      {"scene.s1.name", "Desk"},
      {"scene.s1.lights", "desk"},
      {"scene.s1.light.desk.fields", "power"},
      {"scene.s1.light.desk.power", "True"},
      // Not listed in ".fields", but a key of a listed light: read when the list names it.
      {"scene.s1.light.desk.size", "3"},
      {"sceneLinks.obs", "[]"},
      {"scene.s1.note", "a key of a shape this store never writes"},
      {"light.desk.brightness", "40"},
  };
  // The two groups are orphaned at different levels: "gone" is missing from "scenes.ids", while
  // "shelf" belongs to a listed scene but is missing from that scene's light list.
  const Values orphans = {
      // A deleted scene whose keys were not all removed.
      {"scene.gone.column", "left"},
      {"scene.gone.light.desk.fields", "brightness"},
      {"scene.gone.light.desk.brightness", "20"},
      // A light that left the scene.
      {"scene.s1.light.shelf.fields", "power"},
      {"scene.s1.light.shelf.power", "False"},
      {"scene.s1.light.shelf.backlight", "10"},
  };
  for (const auto& [k, v] : kept) settings->Set(k, v);
  for (const auto& [k, v] : orphans) settings->Set(k, v);
  // Planting the keys may itself count as changes, so the counter is read only after the last of
  // them.
  const int before = settings->ChangeCount();
  const std::vector<SceneDefinition> loaded = store.Load();
  ASSERT_EQ(loaded.size(), 1u);
  // The stored size does not appear in the loaded intent because ".fields" names only power,
  // though its key is kept.
  EXPECT_EQ(*loaded[0].Entries, (std::vector<SceneEntry>{{"desk", {.Power = true}}}));
  EXPECT_EQ(settings->Values(), kept);
  EXPECT_EQ(settings->ChangeCount(), before + 1);
  store.Load();
  EXPECT_EQ(settings->ChangeCount(), before + 1) << "nothing left to remove";
}

// The ids are given as b, a to show that the list keeps the caller's order and is not sorted. The
// exact comparison also shows that a layout writes no name or light list, so saving one cannot
// blank a scene's contents.
TEST_F(StoreTest, SaveLayoutWritesTheOrderAndEveryColumn) {
  store.SaveLayout({Scene("b", {}, SceneColumn::Right), Scene("a", {}, SceneColumn::Left)});
  EXPECT_EQ(
      settings->Values(),
      (Values{{"scenes.ids", "b,a"}, {"scene.b.column", "right"}, {"scene.a.column", "left"}}));
}

// The ids go in unchanged, hyphens included. The suffix brings its own dot, so a caller passing
// "fields" would get a key ending in "elgato-1fields".
TEST_F(StoreTest, KeysAreBuiltFromTheSceneAndLightIds) {
  EXPECT_EQ(SettingsSceneStore::NameKey("scene-0a1b2c3d"), "scene.scene-0a1b2c3d.name");
  EXPECT_EQ(SettingsSceneStore::ColumnKey("x"), "scene.x.column");
  EXPECT_EQ(SettingsSceneStore::LightsKey("x"), "scene.x.lights");
  EXPECT_EQ(SettingsSceneStore::LightKey("x", "elgato-1", ".fields"),
            "scene.x.light.elgato-1.fields");
}

}  // namespace
}  // namespace lumora::scenes
