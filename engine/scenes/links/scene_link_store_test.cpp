/*
 * Checks the link store against in-memory settings: a table of stored texts drives the load rules,
 * and separate tests cover saving and key names. Each load case plants its text under the OBS key,
 * loads once, then compares the links, the presence of a warning and the untouched setting.
 */
#include "engine/scenes/links/scene_link_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/model/argument_error.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"

namespace lumora::scenes::links {
namespace {

using testing::InMemorySettingsService;

struct LoadCase {
  const char* name;
  // Raw text placed in the settings, valid JSON or not.
  const char* stored;
  std::vector<SceneLink> expected;
  // Tells a quiet skip from a rejected text, since both can give an empty list.
  bool warns;
};

class SceneLinkStoreLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SceneLinkStoreLoad, ReadsTheStoredText) {
  const auto& c = GetParam();
  // Must be in place before Load, or the warning would not be captured.
  testing::ScopedAppLog log;
  auto settings = std::make_shared<InMemorySettingsService>(
      std::map<std::string, std::string>{{"sceneLinks.obs", c.stored}});
  SceneLinkStore store(settings);
  EXPECT_EQ(store.Load(SceneLinkSource::Obs), c.expected);
  bool warned = false;
  for (const auto& m : log.Messages())
    warned = warned || m.find("ignoring unreadable sceneLinks.obs: ") != std::string::npos;
  EXPECT_EQ(warned, c.warns);
  // Holds for unreadable text too: a failed load must leave the user's data in place.
  EXPECT_EQ(settings->Values().at("sceneLinks.obs"), c.stored) << "loading never rewrites";
}

// One bad element rejects the whole array: in ElementNotObject the first link is valid, yet
// nothing is loaded. Skipped elements leave their neighbours alone, as the first case shows with
// b.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLinkStoreLoad,
    ::testing::Values(
        LoadCase{"EmptySceneSkippedEvenWithoutName",
                 R"([{"id":"a","scene":""},{"id":"b","name":"B","scene":"s"}])",
                 {{"b", "B", "s"}},
                 false},
        LoadCase{"KeptElementWithoutName", R"([{"id":"a","scene":"s"}])", {}, true},
        LoadCase{
            "NullNameIsTheId", R"([{"id":"a","name":null,"scene":"s"}])", {{"a", "a", "s"}}, false},
        LoadCase{"NullIdSkipped", R"([{"id":null,"scene":"s"}])", {}, false},
        LoadCase{"MissingScene", R"([{"id":"a","name":"A"}])", {}, true},
        LoadCase{"NumberName", R"([{"id":"a","name":3,"scene":"s"}])", {}, true},
        LoadCase{"ElementNotObject", R"([{"id":"a","name":"A","scene":"s"},1])", {}, true},
        LoadCase{"RootNotArray", R"({"id":"a"})", {}, true}, LoadCase{"NotJson", "[{", {}, true},
        LoadCase{"OrderAndDuplicatesKept",
                 R"([{"id":"b","name":"B","scene":"s"},{"id":"a","name":"A","scene":"t"},)"
                 R"({"id":"b","name":"B","scene":"s"}])",
                 {{"b", "B", "s"}, {"a", "A", "t"}, {"b", "B", "s"}},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneLinkStore, SavesCompactlyAndDeletesTheKeyWhenEmpty) {
  auto settings = std::make_shared<InMemorySettingsService>();
  SceneLinkStore store(settings);
  // The repeated b and the unsorted ids show that saving neither merges nor reorders links.
  const std::vector<SceneLink> links{{"b", "B \"x\"", "s"}, {"a", "A", "t"}, {"b", "B \"x\"", "s"}};
  store.Save(SceneLinkSource::Kivo, links);
  EXPECT_EQ(settings->Values().at("sceneLinks.kivo"),
            R"([{"id":"b","name":"B \u0022x\u0022","scene":"s"},{"id":"a","name":"A","scene":"t"},)"
            R"({"id":"b","name":"B \u0022x\u0022","scene":"s"}])");
  EXPECT_EQ(store.Load(SceneLinkSource::Kivo), links);
  store.Save(SceneLinkSource::Kivo, {});
  EXPECT_FALSE(settings->Values().contains("sceneLinks.kivo"));
  // Capturing starts only now, so the log covers just the load of the deleted key, which must be
  // silent.
  testing::ScopedAppLog log;
  EXPECT_TRUE(store.Load(SceneLinkSource::Kivo).empty());
  EXPECT_TRUE(log.Messages().empty());
}

TEST(SceneLinkStore, KeysNameTheirSource) {
  EXPECT_EQ(SceneLinkStore::Key(SceneLinkSource::Kivo), "sceneLinks.kivo");
  EXPECT_EQ(SceneLinkStore::Key(SceneLinkSource::Obs), "sceneLinks.obs");
  try {
    // The value 7 matches neither case of the switch, so Key falls through to its throw.
    SceneLinkStore::Key(static_cast<SceneLinkSource>(7));
    FAIL() << "no error";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "source");
  }
}

}  // namespace
}  // namespace lumora::scenes::links
