// The preset port over the real preset service: the tools see its verdicts and declines.
#include "engine/agent/agent_service_adapters.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "engine/agent/light_mcp_tool_service.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/settings_light_group_store.h"
#include "engine/scenes/presets/preset_catalogue.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::agent {
namespace {

struct NoScenes final : IAgentScenes {
  core::Event<> changed;
  std::vector<scenes::SceneDefinition> Snapshot() const override { return {}; }
  std::optional<std::string> ActiveSceneId() const override { return std::nullopt; }
  core::Event<>& ActiveChanged() override { return changed; }
  core::Task<scenes::SceneApplyReport> RequestAsync(
      std::string, std::vector<std::shared_ptr<core::ILightController>>, bool,
      core::CancellationToken) override {
    co_return scenes::SceneApplyReport{};
  }
};

struct NoEffects final : IAgentEffects {
  bool CanPlay(const std::shared_ptr<core::ILightController>&) const override { return false; }
  std::vector<std::pair<std::string, bool>> Grade(
      const std::shared_ptr<core::ILightController>&) const override {
    return {};
  }
  core::Task<std::vector<scenes::LightEffectPlayResult>> PlayAsync(
      std::shared_ptr<core::ILightController>, std::string, std::optional<util::Color>,
      core::CancellationToken) override {
    co_return std::vector<scenes::LightEffectPlayResult>{};
  }
};

TEST(PresetServicePortTest, AColourPresetOnAWhiteLightIsDeclinedAndGradedSo) {
  auto settings = std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights{[](std::string_view) {}};
  core::LightGroupService groups{std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights};
  lights.Add(std::make_shared<testing::FakeTunableWhiteLight>("desk"));
  LightControllerDirectory directory(&lights, &groups);
  PresetServicePort presets(
      std::make_shared<scenes::PresetService>(scenes::PresetCatalogue::Load(), settings));
  NoScenes scene_fake;
  NoEffects effect_fake;
  LightMcpToolService service(&directory, &scene_fake, &presets, &effect_fake);

  auto invoke = [&](std::string tool, std::string args) {
    boost::asio::io_context io;
    auto future =
        core::Spawn(io.get_executor(), service.InvokeAsync(tool, json::JsonValue::Parse(args), {}),
                    boost::asio::use_future);
    io.run();
    return future.get();
  };
  const auto applied = invoke("presets_apply", R"({"lightId":"desk","presetId":"chroma"})");
  ASSERT_TRUE(applied.Success) << applied.Text;
  const auto result = json::JsonValue::Parse(applied.Text);
  EXPECT_FALSE(result.Find("applied")->AsBool());
  EXPECT_EQ(result.Find("adjustments")->ToJson(),
            R"([{"property":"chroma","reason":"This light has no colour channel."}])");

  const auto listed = json::JsonValue::Parse(invoke("presets_list", R"({"lightId":"desk"})").Text);
  bool found = false;
  for (const auto& preset : listed.Find("presets")->AsArray()) {
    if (preset.Find("id")->AsString() != "chroma") continue;
    found = true;
    EXPECT_FALSE(preset.Find("canApply")->AsBool());
    EXPECT_EQ(preset.Find("note")->AsString(), "This light has no colour channel.");
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace lumora::agent
