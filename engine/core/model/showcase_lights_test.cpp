/*
 * Checks the showcase path from JSON text to seeded lights and scenes. The helpers Light and Doc
 * assemble documents as text, so that each test spells out only the part it is about, and
 * RecordingScenes stands in for the scene store. The tests cover the error for each kind of fault,
 * the starting state of the lights, reading through an environment function, and seeding twice
 * against the same manager.
 */
#include "engine/core/model/showcase_lights.h"

#include <gtest/gtest.h>

#include "engine/core/model/settings_light_group_store.h"
#include "engine/base/json/json_error.h"
#include "engine/util/temperature.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using util::Temperature::GetColorFromTemperature;

// Builds one light whose name equals its id. The arguments are pasted in without escaping, so they
// must hold no quotes or backslashes, and `extra` must be ready-made JSON members without a
// leading comma. The brightness of 140 is above the range, which lets a test see it brought down
// to 100.
std::string Light(std::string id, std::string kind, std::string extra = "") {
  std::string text = R"({"id":")" + id + R"(","name":")" + id + R"(","kind":")" + kind +
                     R"(","brand":"Elgato","icon":"ElgatoKeyLightAir","connectivity":"WiFi",)" +
                     R"("on":true,"brightness":140)";
  if (!extra.empty()) text += "," + extra;
  return text + "}";
}

// An empty `scenes` leaves the key out altogether; pass "[]" for a list that is present but empty.
std::string Doc(const std::vector<std::string>& lights, const std::string& scenes = "") {
  std::string text = R"({"lights":[)";
  for (std::size_t i = 0; i < lights.size(); ++i) text += (i ? "," : "") + lights[i];
  text += "]";
  if (!scenes.empty()) text += R"(,"scenes":)" + scenes;
  return text + "}";
}

// Keeps the name and the controller ids of each capture. HasSceneNamed answers from the same list,
// so a scene captured by one Seed call counts as saved in the next.
class RecordingScenes final : public ISceneCapture {
 public:
  bool HasSceneNamed(std::string_view name) const override {
    for (const auto& s : captured) {
      if (s.first == name) return true;
    }
    return false;
  }
  void Capture(std::string name,
               std::vector<std::shared_ptr<ILightController>> controllers) override {
    std::vector<std::string> ids;
    for (const auto& c : controllers) ids.push_back(c->Id());
    captured.emplace_back(std::move(name), std::move(ids));
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> captured;
};

TEST(ShowcaseLightsTest, ParseErrors) {
  const std::string range = R"("minKelvin":2000,"maxKelvin":4000)";
  struct Case {
    const char* name;
    std::string document;
    std::string message;  // empty: any JSON error
  };
  // Several cases depend on the order in which CreateLight reads. The capitalised kind carries a
  // range because the range is read before the kind is refused, and the unknown brand needs no
  // icon or connectivity because the brand is read first. The scene lacks both "ghost" and "b",
  // and the earlier one is reported.
  const Case cases[] = {
      {"not JSON", "{lights:", ""},
      {"wrong JSON type", R"({"lights":[{"id":7}]})", ""},
      {"colour without kelvin", Doc({Light("c", "colour", range)}),
       "The showcase property 'kelvin' is missing."},
      {"white without range", Doc({Light("w", "white", R"("kelvin":3000)")}),
       "The showcase property 'minKelvin' is missing."},
      {"capitalised kind", Doc({Light("lamp", "Colour", range + R"(,"kelvin":3000)")}),
       "Unknown showcase light kind 'Colour' for 'lamp'."},
      {"unknown brand", R"({"lights":[{"id":"x","name":"x","kind":"dimmer","brand":"elgato"}]})",
       "'elgato' is not a LightBrand member."},
      {"scene naming a light the document lacks",
       Doc({Light("a", "dimmer")}, R"([{"name":"Studio","lights":["a","ghost","b"]}])"),
       "Showcase scene 'Studio' names 'ghost', which the shot lacks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wording of JSON errors is not compared, only the exception type.
    if (c.message.empty()) {
      EXPECT_THROW(ShowcaseLights::Parse(c.document), json::JsonError);
      continue;
    }
    try {
      ShowcaseLights::Parse(c.document);
      // Reached only when Parse did not throw. An exception of another type is not caught below
      // and fails the test as well.
      ADD_FAILURE() << "parsed";
    } catch (const ShowcaseError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ShowcaseLightsTest, LightsStartAsDescribed) {
  const auto fixture = ShowcaseLights::Parse(
      Doc({Light("white", "white", R"("minKelvin":2700,"maxKelvin":6500,"kelvin":9000)"),
           Light("colour", "colour", R"("minKelvin":2000,"maxKelvin":4000,"kelvin":3000)"),
           Light("dim", "dimmer"),
           Light("mix", "mixer", R"("minKelvin":1800,"maxKelvin":10000,"kelvin":3200)")}));
  ASSERT_EQ(fixture.Lights.size(), 4u);
  auto* white = dynamic_cast<ITunableWhiteLight*>(fixture.Lights[0].get());
  ASSERT_NE(white, nullptr);
  // The document asks for 9000 kelvin, which is brought down to the top of the 2700 to 6500 range.
  EXPECT_EQ(white->Temperature(), 6500);
  EXPECT_EQ(white->Colour(), GetColorFromTemperature(6500));
  auto* colour = dynamic_cast<ITunableWhiteLight*>(fixture.Lights[1].get());
  EXPECT_EQ(colour->Temperature(), 3000);
  EXPECT_NE(dynamic_cast<IColourLight*>(fixture.Lights[1].get()), nullptr);
  // The dimmer must not look tunable, or callers that test for the interface would offer it a
  // colour temperature.
  EXPECT_EQ(dynamic_cast<ITunableWhiteLight*>(fixture.Lights[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<IRgbwLight*>(fixture.Lights[3].get()), nullptr);
  for (const auto& light : fixture.Lights) {
    SCOPED_TRACE(light->Id());
    EXPECT_NE(dynamic_cast<IReadableLight*>(light.get()), nullptr);
    EXPECT_EQ(light->Brand(), LightBrand::Elgato);
    EXPECT_EQ(light->Icon(), LightIcon::ElgatoKeyLightAir);
    EXPECT_EQ(light->Connectivity(), Connectivity::WiFi);
    EXPECT_TRUE(light->IsOn());
    EXPECT_EQ(light->Brightness(), 100);
  }
}

TEST(ShowcaseLightsTest, EnvironmentAndEmptyDocuments) {
  // Makes a reader that gives the same value for whatever variable name it is asked.
  auto env = [](std::optional<std::string> value) {
    return [value](std::string_view) { return value; };
  };
  EXPECT_EQ(ShowcaseLights::FromEnvironment(env(std::nullopt)), std::nullopt);
  EXPECT_EQ(ShowcaseLights::FromEnvironment(env("  \n")), std::nullopt);
  // An empty object is a valid document and gives an empty fixture, unlike an absent or blank
  // variable, which gives none.
  const auto empty = ShowcaseLights::FromEnvironment(env("{}"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ToString(), "Fixture { Lights = [], Scenes = [] }");
  // Valid JSON, but the top level must be an object.
  EXPECT_THROW(ShowcaseLights::FromEnvironment(env("[1]")), json::JsonError);
}

TEST(ShowcaseLightsTest, SeedCapturesScenesInFixtureOrderOnce) {
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  // Declared before the group service, which receives its address, so that it is destroyed after
  // it.
  LightManager lights{[](std::string_view) {}};
  LightGroupService groups(std::make_shared<SettingsLightGroupStore>(settings), &lights);
  RecordingScenes scenes;
  const auto fixture = ShowcaseLights::Parse(
      Doc({Light("a", "dimmer"), Light("b", "dimmer"), Light("c", "dimmer")},
          R"([{"name":"Desk","lights":["c","a"]},{"name":"Lights only","lights":[]}])"));
  // The parsed scene keeps the ids as written, c before a; only the capture below puts them in
  // fixture order.
  EXPECT_EQ(fixture.Scenes.front().ToString(), "Scene { Name = Desk, LightIds = [c, a] }");

  ShowcaseLights::Seed(fixture, lights, scenes, groups);
  EXPECT_EQ(lights.Snapshot()->size(), 3u);
  // The scene without lights is captured too.
  ASSERT_EQ(scenes.captured.size(), 2u);
  EXPECT_EQ(scenes.captured[0].first, "Desk");
  EXPECT_EQ(scenes.captured[0].second, (std::vector<std::string>{"a", "c"}));

  // The next start sees the saved scenes and adds no second copy.
  ShowcaseLights::Seed(ShowcaseLights::Parse(Doc({Light("a", "dimmer"), Light("c", "dimmer")},
                                                 R"([{"name":"Desk","lights":["a"]}])")),
                       lights, scenes, groups);
  // Lights a and c are known to the manager and "Desk" is already captured, so both counts stay as
  // they were.
  EXPECT_EQ(scenes.captured.size(), 2u);
  EXPECT_EQ(lights.Snapshot()->size(), 3u);
}

}  // namespace
}  // namespace lumora::core
