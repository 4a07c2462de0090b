// Per-light settings, custom names and light removal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/model/light_removal_service.h"
#include "engine/core/model/light_settings.h"
#include "engine/core/model/settings_light_name_service.h"
#include "engine/base/runtime/runtime.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using testing::InMemorySettingsService;

TEST(LightSettingsTest, LoadWithoutKeysGivesTheDefaultsAndStoredValuesWin) {
  auto store = std::make_shared<InMemorySettingsService>();
  LightSettings settings(store, "desk");
  // The fields are given definite values, so one that Load lost or mixed up would show in the
  // comparison.
  const SavedLightState defaults{.Colour = {255, 10, 20, 30},
                                 .Rgbw = {1, 2, 3, 4},
                                 .Brightness = 40,
                                 .Temperature = 4500,
                                 .Size = 0.5,
                                 .Tint = -3,
                                 .IsOn = true};
  EXPECT_EQ(settings.Load(defaults), defaults);
  EXPECT_EQ(store->Values().size(), 0u) << "loading writes nothing";

  // -1 as a signed 32-bit number has all bits set, 0xFFFFFFFF, so alpha, red, green and blue each
  // read as 255.
  store->SetText("light.desk.colour", "-1");
  store->SetText("light.desk.brightness", "not a number");
  const SavedLightState loaded = settings.Load(defaults);
  EXPECT_EQ(loaded.Colour, (util::Color{255, 255, 255, 255}));
  // The fallback works per value: the unreadable brightness gives the default 40, while the stored
  // colour is still used.
  EXPECT_EQ(loaded.Brightness, 40) << "an unreadable value falls back to the default";
}

TEST(LightSettingsTest, SavesUnderItsKeysWithColourAsSignedArgb) {
  auto store = std::make_shared<InMemorySettingsService>();
  LightSettings settings(store, "desk");
  settings.SaveIsOn(true);
  settings.SaveBrightness(55.5);
  // The channels are alpha, red, green, blue, giving 0xFF800000 or 4286578688. Stored as a signed
  // 32-bit number that is 4286578688 - 4294967296 = -8388608.
  settings.SaveColour({255, 0x80, 0, 0});
  settings.SaveTemperature(3200);
  settings.SaveTint(-12);
  settings.SaveRgbw({10, 20, 30, 40});
  // The whole store is compared, so a stray key would fail the test as well. The size was not
  // saved, so it has no key.
  EXPECT_EQ(store->Values(), (std::map<std::string, std::string>{
                                 {"light.desk.brightness", "55.5"},
                                 {"light.desk.colour", "-8388608"},  // 0xFF800000
                                 {"light.desk.isOn", "True"},
                                 {"light.desk.rgbw.b", "30"},
                                 {"light.desk.rgbw.g", "20"},
                                 {"light.desk.rgbw.r", "10"},
                                 {"light.desk.rgbw.w", "40"},
                                 {"light.desk.temperature", "3200"},
                                 {"light.desk.tint", "-12"},
                             }));
  // Loading with empty defaults means that the values checked below must come from the store.
  const SavedLightState loaded = settings.Load({});
  EXPECT_EQ(loaded.Colour, (util::Color{255, 0x80, 0, 0}));
  EXPECT_EQ(loaded.Rgbw, (RgbwLevels{10, 20, 30, 40}));
  EXPECT_TRUE(loaded.IsOn);
}

TEST(SettingsLightNameServiceTest, TrimsStoresOnceAndClearsWithBlanks) {
  auto store = std::make_shared<InMemorySettingsService>();
  SettingsLightNameService names(store);
  std::vector<std::string> changed;
  auto sub =
      names.CustomNameChanged().Subscribe([&](const std::string& id) { changed.push_back(id); });

  names.SetCustomName("desk", "  Desk  ");
  EXPECT_EQ(store->Values().at("light.name.desk"), "Desk");
  EXPECT_EQ(names.GetCustomName("desk"), "Desk");
  // The name equals the stored one, which was trimmed before it was kept, so nothing is raised.
  names.SetCustomName("desk", "Desk");
  EXPECT_EQ(changed.size(), 1u) << "an unchanged name raises nothing";

  names.SetCustomName("desk", "   ");
  // Clearing leaves the key in place with empty text; GetCustomName reports that as no name.
  EXPECT_EQ(store->Values().at("light.name.desk"), "");
  EXPECT_EQ(names.GetCustomName("desk"), std::nullopt);
  // The name is already cleared, so this changes nothing: two events in all, one for setting it
  // and one for clearing it.
  names.SetCustomName("desk", std::nullopt);
  EXPECT_EQ(changed, (std::vector<std::string>{"desk", "desk"}));
  EXPECT_EQ(names.GetCustomName("other"), std::nullopt);
}

// A provider with a fixed outcome that logs its name when asked, then throws or gives its answer.
// The log is a borrowed pointer, so the vector must outlive the provider.
class ScriptedProvider final : public IRemovableLightProvider {
 public:
  ScriptedProvider(std::vector<std::string>* asked, std::string name, bool answer,
                   bool fails = false)
      : asked_(asked), name_(std::move(name)), answer_(answer), fails_(fails) {}
  Task<bool> TryRemoveLightAsync(std::string) override {
    // Recorded before the possible failure, so a provider that throws still appears in the log.
    asked_->push_back(name_);
    if (fails_) throw std::runtime_error("bridge offline");
    co_return answer_;
  }

 private:
  std::vector<std::string>* asked_;
  std::string name_;
  bool answer_;
  bool fails_;
};

TEST(LightRemovalServiceTest, StopsAtTheFirstProviderThatRemoves) {
  Runtime rt(1, 1);
  struct Case {
    std::vector<bool> answers;
    bool removed;
    std::vector<std::string> asked;
  };
  // The first case shows that all five are asked when none removes the light. In the second, p1
  // ends the walk, so p2 is not asked although it would answer true. With no providers the result
  // is false.
  const std::vector<Case> cases{
      {{false, false, false, false, false}, false, {"p0", "p1", "p2", "p3", "p4"}},
      {{false, true, true}, true, {"p0", "p1"}},
      {{}, false, {}},
  };
  for (const Case& c : cases) {
    // New for each case, and declared before the providers that point to it, so it is destroyed
    // after them.
    std::vector<std::string> asked;
    std::vector<std::shared_ptr<IRemovableLightProvider>> providers;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      providers.push_back(
          std::make_shared<ScriptedProvider>(&asked, "p" + std::to_string(i), c.answers[i]));
    }
    LightRemovalService service(providers);
    EXPECT_EQ(BlockOn(rt.GetExecutor(), service.RemoveAsync("desk")), c.removed);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(LightRemovalServiceTest, AProviderFailureEndsTheWalk) {
  Runtime rt(1, 1);
  std::vector<std::string> asked;
  // "b" would remove the light, but the exception from "a" reaches the caller first: a failure is
  // not taken as "not mine, ask the next".
  LightRemovalService service({std::make_shared<ScriptedProvider>(&asked, "a", false, true),
                               std::make_shared<ScriptedProvider>(&asked, "b", true)});
  EXPECT_THROW(BlockOn(rt.GetExecutor(), service.RemoveAsync("desk")), std::runtime_error);
  EXPECT_EQ(asked, (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace lumora::core
