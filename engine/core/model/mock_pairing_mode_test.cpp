/*
 * Drives mock pairing against a real light manager and in-memory settings, checking the manager's
 * list and the mode's published ids side by side. The cases cover pairing while off, brand
 * fitting, switching off, cloud sign-out, replacement and a switch-off in the middle of a publish.
 * No test waits for the step delay; only its value is compared.
 */
#include "engine/core/model/mock_pairing_mode.h"

#include <gtest/gtest.h>

#include "engine/util/temperature.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;

// The mode keeps references to settings and lights, so both are declared before it and are
// destroyed after it.
struct Fixture {
  explicit Fixture(bool enabled = true) {
    // Runs after the mode has been constructed, which works because the mode reads the setting on
    // each call instead of caching it.
    if (enabled) settings.Set(MockPairingMode::kSettingKey, true);
  }
  testing::InMemorySettingsService settings;
  LightManager lights{[](std::string_view) {}};
  // As the makers name their brands.
  static constexpr BrandName kMakerBrands[] = {{LightBrand::Hue, "Philips Hue"},
                                               {LightBrand::Razer, "Razer"}};
  MockPairingMode mode{lights, settings, false, BrandNames(kMakerBrands)};

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    // Keeps the snapshot alive for the whole loop.
    const auto snapshot = lights.Snapshot();
    for (const auto& l : *snapshot) ids.push_back(l->Id());
    return ids;
  }
};

TEST(MockPairingModeTest, OffAddsNothing) {
  Fixture f(false);
  EXPECT_EQ(f.mode.AddPairedLight(LightBrand::Hue, "Desk"), nullptr);
  // A ready-made light is refused as well, not only one the mode would build itself.
  EXPECT_EQ(f.mode.AddPairedLight(MockPairingMode::Create(LightBrand::Amaran, "a", "A")), nullptr);
  EXPECT_FALSE(f.mode.SignInCloud());
  EXPECT_TRUE(f.lights.Snapshot()->empty());
  EXPECT_TRUE(f.mode.CloudLights().empty());
}

TEST(MockPairingModeTest, PairedLightsFitTheirBrand) {
  Fixture f;
  // The padded name must come out trimmed, and the nameless second light must take the maker's
  // brand name from the fixture.
  auto first = f.mode.AddPairedLight(LightBrand::Hue, "  Desk  ");
  auto second = f.mode.AddPairedLight(LightBrand::Hue, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Id(), "mock-paired-1");
  EXPECT_EQ(second->Id(), "mock-paired-2");
  EXPECT_EQ(first->Name(), "Mock Desk");
  EXPECT_EQ(second->Name(), "Mock Philips Hue");
  for (const auto& light : {first, second}) {
    auto* colour = dynamic_cast<MockFullColourLight*>(light.get());
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->TemperatureRange(), (KelvinRange{2000, 6500}));
    EXPECT_EQ(colour->Temperature(), 5000);
    EXPECT_EQ(colour->Colour(), util::Temperature::GetColorFromTemperature(5000));
    // The light reports Mock and not Hue: the brand it was paired as decides only its kind and
    // range.
    EXPECT_EQ(light->Brand(), LightBrand::Mock);
    EXPECT_FALSE(light->IsOn());
  }
  // A name of spaces only counts as no name.
  EXPECT_EQ(f.mode.AddPairedLight(LightBrand::Razer, "   ")->Name(),
            "Mock Razer");

  struct Case {
    LightBrand brand;
    KelvinRange range;
    double start;
    bool mixer;
  };
  // Litra has no case of its own in the brand table and so checks the fallback kind.
  for (const Case& c : {Case{LightBrand::Elgato, {2900, 7000}, 4950, false},
                        Case{LightBrand::Godox, {1800, 10000}, 5900, true},
                        Case{LightBrand::Tuya, {2700, 6500}, 5000, false},
                        Case{LightBrand::Litra, {2500, 7500}, 5000, false}}) {
    SCOPED_TRACE(ToString(c.brand));
    auto light = MockPairingMode::Create(c.brand, "x", "X");
    auto* tunable = dynamic_cast<ITunableWhiteLight*>(light.get());
    ASSERT_NE(tunable, nullptr);
    EXPECT_EQ(tunable->TemperatureRange(), c.range);
    EXPECT_EQ(tunable->Temperature(), c.start);
    EXPECT_EQ(dynamic_cast<MockMixerLight*>(light.get()) != nullptr, c.mixer);
  }
}

TEST(MockPairingModeTest, SwitchingOffRemovesEveryPublishedLight) {
  Fixture f;
  // Added straight to the manager, so its id is never published and it must survive the
  // switch-off.
  f.lights.Add(std::make_shared<MockDimmerLight>("real", "Real"));
  f.mode.AddPairedLight(LightBrand::Elgato, "Key");
  EXPECT_TRUE(f.mode.SignInCloud());
  EXPECT_TRUE(f.mode.SignInCloud());  // known ids are published once
  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"real", "mock-paired-1", "mock-cloud-1",
                                               "mock-cloud-2", "mock-cloud-3"}));
  // One paired light and three cloud lights; the directly added one is not counted, nor is the
  // second sign-in.
  EXPECT_EQ(f.mode.PublishedIds().size(), 4u);
  ASSERT_EQ(f.mode.CloudLights().size(), 3u);
  EXPECT_EQ(f.mode.CloudLights()[2].Name, "Mock amaran Verge Max 3");

  f.mode.SetEnabled(false);
  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"real"}));
  EXPECT_TRUE(f.mode.CloudLights().empty());
  // The fallback is true, so a false result proves that the value was stored and not that the key
  // is missing.
  EXPECT_FALSE(f.settings.Get(MockPairingMode::kSettingKey, true));
}

TEST(MockPairingModeTest, SignOutTakesOnlyTheCloudLights) {
  Fixture f;
  f.mode.AddPairedLight(LightBrand::Tuya, "Strip");
  f.mode.SignInCloud();
  f.mode.SignOutCloud();
  EXPECT_EQ(f.Ids(), (std::vector<std::string>{"mock-paired-1"}));
  // The published list must shrink together with the manager's list, or a later switch-off would
  // work from stale ids.
  EXPECT_EQ(f.mode.PublishedIds(), (std::vector<std::string>{"mock-paired-1"}));
}

TEST(MockPairingModeTest, PublishRacingASwitchOffLeavesNothingBehind) {
  Fixture f;
  // The switch-off lands between the add and the check of a publish.
  bool switched = false;
  // The handler runs inside the manager's Add, on the same thread, so SetEnabled would deadlock if
  // the mode still held its mutex there.
  Subscription race = f.lights.LightsChanged().Subscribe([&](const LightListChange& change) {
    if (change.kind == LightListChange::Kind::Added && !switched) {
      // Set before the nested call so that the switch-off happens only once.
      switched = true;
      f.mode.SetEnabled(false);
    }
  });
  // The id "mock-paired-1" is recorded, the add triggers the switch-off, which clears the list,
  // and the check after the add no longer finds the id, so the caller gets null.
  EXPECT_EQ(f.mode.AddPairedLight(LightBrand::Hue, "Lamp"), nullptr);
  EXPECT_TRUE(switched);
  EXPECT_TRUE(f.lights.Snapshot()->empty());
  EXPECT_TRUE(f.mode.PublishedIds().empty());
}

TEST(MockPairingModeTest, RepublishingAFlowLightReplacesTheOldOne) {
  Fixture f;
  auto old_light = MockPairingMode::Create(LightBrand::Amaran, "amaran-1", "Old");
  auto new_light = MockPairingMode::Create(LightBrand::Amaran, "amaran-1", "New");
  EXPECT_EQ(f.mode.AddPairedLight(old_light), old_light);
  // Returns the new object itself. The shared id "amaran-1" makes the mode remove the old light
  // before adding this one.
  EXPECT_EQ(f.mode.AddPairedLight(new_light), new_light);
  ASSERT_EQ(f.lights.Snapshot()->size(), 1u);
  EXPECT_EQ(f.lights.Snapshot()->front()->Name(), "New");
}

TEST(MockPairingModeTest, CannedValues) {
  testing::InMemorySettingsService settings;
  LightManager lights{[](std::string_view) {}};
  EXPECT_EQ(MockPairingMode(lights, settings, true).StepDelay(), 200ms);
  EXPECT_EQ(MockPairingMode(lights, settings, false).StepDelay(), 1500ms);
  const auto data = MockPairingMode::GodoxManufacturerData();
  // An ASSERT, because the checks below index into the data.
  ASSERT_EQ(data.size(), 22u);
  EXPECT_EQ(data[0], 0x4B);
  EXPECT_EQ(data[8], 0xD9);
  EXPECT_EQ(data[14], 0x57);
}

}  // namespace
}  // namespace lumora::core
