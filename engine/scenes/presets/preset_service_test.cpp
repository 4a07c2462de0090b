/*
 * Runs the service against the real catalogue, in-memory settings and stub lights that record the
 * intents they receive. The fixture's executor drives each apply to its end, so the tests can
 * inspect intents and stored keys straight afterwards. Covered are the intent that gets written,
 * refusal, the preset context, failure, the remembered id and the choice of the showing preset.
 */
#include "engine/scenes/presets/preset_service.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/model/light_change_context.h"
#include "engine/core/model/light_group_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/stub_light_controller.h"
#include "testing/test_executor.h"

namespace lumora::scenes {
namespace {

// Has no colour channel, which makes "chroma" the refused preset in these tests, while the 5500 K
// of "daylight" lies inside the range.
core::LightCapabilities White() {
  core::LightCapabilities caps;
  caps.HasWhite = true;
  caps.MinTemperatureK = 2900;
  caps.MaxTemperatureK = 7000;
  return caps;
}

core::LightControlState At(double kelvin, bool on = true) {
  core::LightControlState s;
  s.IsOn = on;
  s.Mode = "white";
  s.TemperatureK = kelvin;
  return s;
}

class PresetServiceTest : public ::testing::Test {
 protected:
  // Member order matters: service_ is constructed from settings_, so settings_ has to be declared
  // before it.
  testing::TestExecutor executor_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  PresetService service_{PresetCatalogue::Load(), settings_};

  // Asks for power on and passes false for the user action, so the intent goes directly to the
  // controller. An id that is not in the catalogue becomes a null preset and throws.
  core::ApplyResult Apply(const std::string& id,
                          std::shared_ptr<core::ILightController> controller) {
    return executor_.Run(service_.ApplyAsync(service_.Find(id), std::move(controller), true,
                                             core::CancellationToken{}, false));
  }
};

TEST_F(PresetServiceTest, DaylightOnAWhiteLightWritesOnlyTemperaturePowerShapeAndSize) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(3000));
  Apply("daylight", light);
  ASSERT_EQ(light->Intents().size(), 1u);
  core::LightIntent expected;
  expected.Power = true;
  expected.TemperatureK = 5500;
  expected.Shape = "TallRectangle";
  expected.Size = 36;
  // Compares the whole intent, so a brightness, tone, tint or colour slipping in would fail as
  // well. Shape and size are expected even though this light declares no shape ability.
  EXPECT_EQ(light->Intents()[0], expected);
  EXPECT_EQ(settings_->Values().at("light.desk.preset"), "daylight");
}

TEST_F(PresetServiceTest, ARefusedPresetWritesAndRemembersNothing) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(3000));
  const core::ApplyResult result = Apply("chroma", light);
  ASSERT_EQ(result.Adjustments.size(), 1u);
  // The property slot carries the preset's id, not the name of a light property; the reason is the
  // sentence from the eligibility check.
  EXPECT_EQ(result.Adjustments[0].Property, "chroma");
  EXPECT_EQ(result.Adjustments[0].Reason, "This light has no colour channel.");
  EXPECT_TRUE(light->Intents().empty());
  EXPECT_TRUE(settings_->Values().empty());
}

TEST_F(PresetServiceTest, TheApplyRunsThroughThePresetControl) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(3000));
  std::optional<core::LightControl> during;
  // Forwards everything to the stub and notes which control is current while its own ApplyAsync
  // runs. The context is open only during the apply, so it has to be observed from inside a
  // controller.
  struct Probe final : public core::ILightController {
    std::shared_ptr<core::ILightController> inner;
    std::optional<core::LightControl>* seen;
    std::string Id() const override { return inner->Id(); }
    std::string Name() const override { return inner->Name(); }
    core::LightCapabilities Capabilities() const override { return inner->Capabilities(); }
    core::LightControlState State() const override { return inner->State(); }
    core::Task<core::ApplyResult> ApplyAsync(core::LightIntent intent,
                                             core::CancellationToken c) override {
      *seen = core::LightChangeContext::ThroughControl();
      co_return co_await inner->ApplyAsync(std::move(intent), c);
    }
    core::Event<std::string>& PropertyChanged() override { return inner->PropertyChanged(); }
  };
  auto probe = std::make_shared<Probe>();
  probe->inner = light;
  probe->seen = &during;
  Apply("daylight", probe);
  EXPECT_EQ(during, core::LightControl::Preset);
  // Once the apply is done, nothing of the context may remain for the code that started it.
  EXPECT_EQ(core::LightChangeContext::ThroughControl(), std::nullopt);
}

TEST_F(PresetServiceTest, AFailedApplyIsNotRemembered) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(3000));
  light->FailWith(std::make_exception_ptr(std::runtime_error("gone")));
  // The light's exception has to pass through both service coroutines unchanged and reach the
  // caller.
  EXPECT_THROW(Apply("daylight", light), std::runtime_error);
  EXPECT_TRUE(settings_->Values().empty());
}

TEST_F(PresetServiceTest, ShowingPresetPrefersTheRememberedOne) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(5500));
  // Nothing is stored yet, so catalogue order decides. "full-beam" also matches a light at 5500 K,
  // and wins only once it is the remembered preset.
  EXPECT_EQ(service_.ShowingPresetFor(light.get())->Id, "daylight");
  settings_->Set("light.desk.preset", std::string_view("full-beam"));
  EXPECT_EQ(service_.ShowingPresetFor(light.get())->Id, "full-beam");
  light->SetState(At(5500, false));
  // Switched off, the light shows no preset, not even the remembered one whose temperature still
  // matches.
  EXPECT_EQ(service_.ShowingPresetFor(light.get()), nullptr);
  EXPECT_THROW(service_.ShowingPresetFor(nullptr), std::invalid_argument);
}

TEST_F(PresetServiceTest, FindAndRememberedIds) {
  EXPECT_EQ(service_.Find("Daylight"), nullptr);
  // Compares addresses: Find hands out a pointer to the catalogue's own entry, not to a copy.
  EXPECT_EQ(service_.Find("daylight"), &service_.Catalogue()[0]);
  EXPECT_EQ(service_.Find(std::nullopt), nullptr);
  settings_->Set("light.desk.preset", std::string_view("gone-preset"));
  EXPECT_EQ(service_.SelectedPresetIdFor("desk"), std::nullopt);
  // Reading a stale id must leave the stored value alone.
  EXPECT_EQ(settings_->Values().at("light.desk.preset"), "gone-preset");
  EXPECT_EQ(service_.SelectedPresetIdFor(""), std::nullopt);
  // Without settings the lookup answers nullopt and must not touch the null pointer.
  PresetService forgetful(PresetCatalogue::Load(), nullptr);
  EXPECT_EQ(forgetful.SelectedPresetIdFor("desk"), std::nullopt);
}

// Two members can show the hue and one cannot, so the preset is applied to the group and stored
// under the group's id.
TEST_F(PresetServiceTest, AGroupIsRememberedUnderItsOwnId) {
  core::LightCapabilities colour = White();
  colour.HasColour = true;
  auto group = std::make_shared<core::LightGroupController>("group-1", "Desk");
  auto a = std::make_shared<testing::StubLightController>("a", colour, At(3000), "A");
  auto b = std::make_shared<testing::StubLightController>("b", colour, At(3000), "B");
  auto c = std::make_shared<testing::StubLightController>("c", White(), At(3000), "C");
  group->Attach(a);
  group->Attach(b);
  group->Attach(c);
  Apply("chroma", group);
  EXPECT_EQ(settings_->Values().at("light.group-1.preset"), "chroma");
  EXPECT_EQ(a->Intents().size(), 1u);
  // The white-only member receives an intent too: an unfit member does not stop the group from
  // passing the change on to it. Only the number of writes is checked here, not what they contain.
  EXPECT_EQ(c->Intents().size(), 1u);
}

TEST_F(PresetServiceTest, MissingArgumentsFailAtOnce) {
  auto light = std::make_shared<testing::StubLightController>("desk", White(), At(3000));
  // The task is never run; the throw has to come from the call alone.
  EXPECT_THROW((void)service_.ApplyAsync(nullptr, light, true, {}, false), std::invalid_argument);
  EXPECT_THROW((void)service_.ApplyAsync(service_.Find("daylight"), nullptr, true, {}, false),
               std::invalid_argument);
}

}  // namespace
}  // namespace lumora::scenes
