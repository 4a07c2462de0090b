// The simulated lights: the set that is built, clamping and change notification, seeding from the
// environment or the debug setting, and unreachable mode.
#include "engine/core/model/mock_lights.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/base/runtime/runtime.h"
#include "engine/util/temperature.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using testing::InMemorySettingsService;
using Names = std::vector<std::string>;

// The returned reader owns its copy of the map, so it stays usable after a temporary map passed by
// the caller is gone. A name that is not in the map reads as nullopt, which differs from a
// variable set to empty text, and the real process environment never reaches these tests.
EnvironmentReader Env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

struct MockLightsTest : ::testing::Test {
  Runtime rt{1, 1};
  // Blocks until the task has finished, so a test can read the light's state and the recorded
  // names on the next line.
  void Run(Task<void> task) { BlockOn(rt.GetExecutor(), std::move(task)); }

  // The handler holds out by reference, so out must live as long as the light can still raise
  // changes. The return value is a copy taken at subscription time; later names appear only in
  // out.
  static Names Record(ILight& light, std::vector<Subscription>& subs, Names& out) {
    subs.push_back(
        light.PropertyChanged().Subscribe([&out](const std::string& p) { out.push_back(p); }));
    return out;
  }
};

TEST_F(MockLightsTest, CreateBuildsTheFourLightsInOrder) {
  // A range of nullopt marks a light without tunable white, and its start_kelvin is then not read.
  struct Expected {
    const char* id;
    const char* name;
    Connectivity connectivity;
    std::optional<KelvinRange> range;
    double start_kelvin;
    bool colour, tint, rgbw, transient;
  };
  const std::vector<Expected> expected{
      {"mock-dimmer", "Mock dimmer", Connectivity::Bluetooth, std::nullopt, 0, false, false, false,
       false},
      {"mock-warm-panel", "Mock warm panel", Connectivity::WiFi, KelvinRange{2900, 3360}, 3130,
       false, false, false, false},
      {"mock-rgbww", "Mock RGBWW", Connectivity::Usb, KelvinRange{2000, 9000}, 5000, true, false,
       false, true},
      {"mock-mixer", "Mock mixer", Connectivity::OnScreen, KelvinRange{1800, 10000}, 5900, true,
       true, true, false},
  };
  const auto lights = MockLights::Create();
  ASSERT_EQ(lights.size(), expected.size());
  for (std::size_t i = 0; i < lights.size(); ++i) {
    ILight& light = *lights[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(light.Id(), e.id);
    EXPECT_EQ(light.Name(), e.name);
    EXPECT_EQ(light.Brand(), LightBrand::Mock);
    EXPECT_EQ(light.Connectivity(), e.connectivity);
    EXPECT_EQ(light.Availability(), LightAvailability::Ready);
    EXPECT_FALSE(light.IsOn());
    EXPECT_EQ(light.Brightness(), 0);
    auto* white = dynamic_cast<ITunableWhiteLight*>(&light);
    // Fails both when a light with an expected range lacks the interface and when one without a
    // range has it. It has to be an ASSERT, because the branch below dereferences e.range.
    ASSERT_EQ(white != nullptr, e.range.has_value());
    if (white != nullptr) {
      EXPECT_EQ(white->TemperatureRange(), *e.range);
      EXPECT_EQ(white->Temperature(), e.start_kelvin);
      // The starting colour must already agree with the starting temperature, for example 3130 K
      // on the warm panel, before anything has been written.
      EXPECT_EQ(light.Colour(), util::Temperature::GetColorFromTemperature(e.start_kelvin));
    } else {
      // The extra parentheses keep the macro from splitting the braced value at its commas.
      EXPECT_EQ(light.Colour(), (util::Color{255, 255, 255, 255}));
    }
    // The capabilities are checked for absence as well as presence: the mixer must offer colour,
    // tint and RGBW but no transient output, while the RGBWW light offers colour and transient
    // output only.
    EXPECT_EQ(dynamic_cast<IColourLight*>(&light) != nullptr, e.colour);
    EXPECT_EQ(dynamic_cast<ITintableWhiteLight*>(&light) != nullptr, e.tint);
    EXPECT_EQ(dynamic_cast<IRgbwLight*>(&light) != nullptr, e.rgbw);
    EXPECT_EQ(dynamic_cast<ITransientOutputLight*>(&light) != nullptr, e.transient);
  }
  // Compares pointers, not contents. The first set is still alive here, so its addresses cannot be
  // reused by the second.
  EXPECT_NE(MockLights::Create()[0], lights[0]) << "new instances on every call";
}

TEST_F(MockLightsTest, WritesClampAndRaiseOnlyRealChanges) {
  auto lights = MockLights::Create();
  auto& dimmer = *lights[0];
  // The casts rely on the order pinned by the first test; a reference cast to the wrong type
  // throws std::bad_cast and fails the test.
  auto& panel = dynamic_cast<MockWhitePanelLight&>(*lights[1]);
  auto& mixer = dynamic_cast<MockMixerLight&>(*lights[3]);
  std::vector<Subscription> subs;
  Names dimmer_changes, panel_changes, mixer_changes;
  Record(dimmer, subs, dimmer_changes);
  Record(panel, subs, panel_changes);
  Record(mixer, subs, mixer_changes);

  // 150 is stored as 100, so the following write of 100 changes nothing. The write of -5 is stored
  // as 0 and gives the second notification.
  Run(dimmer.SetBrightnessAsync(150, {}));
  EXPECT_EQ(dimmer.Brightness(), 100);
  Run(dimmer.SetBrightnessAsync(100, {}));
  Run(dimmer.SetBrightnessAsync(-5, {}));
  EXPECT_EQ(dimmer.Brightness(), 0);
  EXPECT_EQ(dimmer_changes, (Names{"Brightness", "Brightness"})) << "the repeat raised nothing";

  // 10000 is limited to the panel's upper end of 3360. One temperature write raises two names,
  // because the colour follows the temperature.
  Run(panel.SetTemperatureAsync(10000, {}));
  EXPECT_EQ(panel.Temperature(), 3360);
  EXPECT_EQ(panel.Colour(), util::Temperature::GetColorFromTemperature(3360));
  EXPECT_EQ(panel_changes, (Names{"Temperature", "Colour"}));

  Run(mixer.SetTintAsync(-250, {}));
  EXPECT_EQ(mixer.Tint(), -100);
  const double kelvin_before = mixer.Temperature();
  Run(mixer.SetColourAsync({255, 1, 2, 3}, {}));
  EXPECT_EQ(mixer.Temperature(), kelvin_before) << "a colour leaves the temperature alone";
  // Each level is limited separately to 0 to 100: 120 becomes 100, -4 becomes 0, and 50 and 0
  // stay.
  Run(mixer.SetRgbwAsync({120, -4, 50, 0}, {}));
  EXPECT_EQ(mixer.Rgbw(), (RgbwLevels{100, 0, 50, 0}));
  // Three writes give exactly three names in write order, so the colour write raised no
  // "Temperature".
  EXPECT_EQ(mixer_changes, (Names{"Tint", "Colour", "Rgbw"}));
}

TEST_F(MockLightsTest, PassingOutputTouchesNeitherBrightnessNorPower) {
  auto lights = MockLights::Create();
  auto& rgbww = dynamic_cast<MockFullColourLight&>(*lights[2]);
  std::vector<Subscription> subs;
  Names changes;
  Record(rgbww, subs, changes);
  // Only the last level and the number of writes are checked afterwards; how 140 itself is stored
  // is not asserted.
  Run(rgbww.SetTransientBrightnessAsync(140, {}));
  Run(rgbww.SetTransientBrightnessAsync(30, {}));
  EXPECT_TRUE(rgbww.TransientActive());
  EXPECT_EQ(rgbww.TransientLevel(), 30);
  EXPECT_EQ(rgbww.TransientWrites(), 2);
  EXPECT_EQ(rgbww.Brightness(), 0);
  EXPECT_FALSE(rgbww.IsOn());
  Run(rgbww.EndTransientAsync({}));
  EXPECT_FALSE(rgbww.TransientActive());
  // Covers the end of the transient output as well as both writes: none of the three calls may
  // raise a property change.
  EXPECT_TRUE(changes.empty());
}

TEST_F(MockLightsTest, SeedsWhenTheEnvironmentOrTheSettingAsks) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> setting;  // "Debug_MockHardware"
    bool seeded;
  };
  const std::vector<Case> cases{
      {"neither", {}, std::nullopt, false},
      {"setting false", {}, "False", false},
      {"setting true", {}, "True", true},
      {"environment 1 overrides the setting", {{"LUMORA_MOCK_LIGHTS", "1"}}, "False", true},
      {"environment must be exactly 1", {{"LUMORA_MOCK_LIGHTS", "true"}}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    LightManager manager([](std::string_view) {});
    InMemorySettingsService settings;
    // A case without a setting leaves the key absent, which is a different input from a stored
    // "False".
    if (c.setting) settings.SetText("Debug_MockHardware", *c.setting);
    // The environment value "1" wins over a stored "False", while "true" in the environment does
    // not count as a request.
    EXPECT_EQ(MockLights::SeedIfRequested(&manager, &settings, Env(c.env)), c.seeded) << c.name;
    EXPECT_EQ(manager.Snapshot()->size(), c.seeded ? 4u : 0u) << c.name;
  }
  // Without a settings service the environment alone decides. A null manager is an error even when
  // nothing asks for seeding.
  LightManager manager([](std::string_view) {});
  EXPECT_FALSE(MockLights::SeedIfRequested(&manager, nullptr, Env({})));
  EXPECT_TRUE(MockLights::SeedIfRequested(&manager, nullptr, Env({{"LUMORA_MOCK_LIGHTS", "1"}})));
  EXPECT_THROW(MockLights::SeedIfRequested(nullptr, nullptr, Env({})), ArgumentNullError);
}

TEST_F(MockLightsTest, UnreachableModeShowsTwoLightsAsNotReady) {
  LightManager manager([](std::string_view) {});
  ASSERT_TRUE(MockLights::SeedIfRequested(
      &manager, nullptr, Env({{"LUMORA_MOCK_LIGHTS", "1"}, {"LUMORA_MOCK_UNREACHABLE", "1"}})));
  // A map sorts by id, so the comparison does not depend on the order of the snapshot.
  std::map<std::string, LightAvailability> availability;
  const auto snapshot = manager.Snapshot();
  for (const auto& light : *snapshot) availability[light->Id()] = light->Availability();
  EXPECT_EQ(availability, (std::map<std::string, LightAvailability>{
                              {"mock-dimmer", LightAvailability::Unavailable},
                              {"mock-mixer", LightAvailability::Ready},
                              {"mock-rgbww", LightAvailability::Ready},
                              {"mock-warm-panel", LightAvailability::Connecting},
                          }));
}

TEST_F(MockLightsTest, EnablingTwiceAddsNothingNewAndDisablingRemovesAll) {
  LightManager manager([](std::string_view) {});
  InMemorySettingsService settings;
  // Seeding gets no settings service here, so the stored value checked below can only come from
  // SetEnabled.
  ASSERT_TRUE(MockLights::SeedIfRequested(&manager, nullptr, Env({{"LUMORA_MOCK_LIGHTS", "1"}})));
  const auto seeded = manager.Snapshot();
  MockLights::SetEnabled(&manager, &settings, true);
  // The lists hold shared pointers, so equality means the same objects in the same order; fresh
  // lights with equal ids would fail.
  EXPECT_EQ(*manager.Snapshot(), *seeded) << "the instances already present stay";
  EXPECT_EQ(settings.Values().at("Debug_MockHardware"), "True");

  // Switching off also takes out lights that were seeded through the environment.
  MockLights::SetEnabled(&manager, &settings, false);
  EXPECT_TRUE(manager.Snapshot()->empty());
  EXPECT_EQ(settings.Values().at("Debug_MockHardware"), "False");
}

}  // namespace
}  // namespace lumora::core
