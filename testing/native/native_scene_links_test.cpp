// Scene links and on-screen lights through dlopen only, one child process per scenario: OBS is
// the fake OBS server on 127.0.0.1, found through OBS's settings in a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/native_scenario.h"
#include "testing/obs/fake_obs_server.h"

namespace lumora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The two programs a scene can be linked to, as the lm_scene_link functions number them. The tests
// use 7 as a number that belongs to neither.
constexpr int32_t kKivo = 0;
constexpr int32_t kObs = 1;
// Keys of a light's values. The string, int, double and colour getters share this one numbering,
// so a key has to be used with the getter of its type.
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kConnectivity = 2;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kSize = 24;
constexpr int32_t kTemperature = 26;
constexpr int32_t kColour = 28;
constexpr int32_t kTone = 29;

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
// The order matters: Levels and Set both follow it, which is what lets their vectors be compared
// directly.
const char* const kMockIds[] = {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"};

// Atomic because the engine calls back from its own thread. Each scenario's child process starts
// with it at 0.
std::atomic<int> g_links_changed{0};
void OnLinksChanged() { ++g_links_changed; }

// Polls a condition for up to 5 seconds.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  // The condition is tested before the clock, so it runs at least once, and one that already holds
  // returns without a sleep.
  const auto until = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds a reference to the scenario's library, so it must not outlive the body it is made in.
struct Engine {
  NativeBinding& lib;
  std::string T(char* text) { return Take(lib, text); }
  // Returns -1 when no light has the id, which the tests also use to see that a light is gone.
  int32_t HandleOf(const std::string& id) {
    for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
      if (T(lib.lm_light_get_string(h, kId)) == id) return h;
    }
    return -1;
  }
  std::vector<double> Levels() {
    std::vector<double> out;
    for (const char* id : kMockIds)
      out.push_back(lib.lm_light_get_double(HandleOf(id), kBrightness));
    return out;
  }
  // Every mock light on at `base` plus a step of its own; waits until they show it.
  std::vector<double> Set(double base) {
    // The number of values so far serves as the index, so the push comes after the write. Set(30)
    // gives 30, 35, 40 and 45; the different steps would show up lights that were swapped or all
    // given one level.
    std::vector<double> want;
    for (const char* id : kMockIds) {
      const int32_t h = HandleOf(id);
      lib.lm_light_set_int(h, kIsOn, 1);
      lib.lm_light_set_double(h, kBrightness, base + 5.0 * static_cast<double>(want.size()));
      want.push_back(base + 5.0 * static_cast<double>(want.size()));
    }
    EXPECT_TRUE(Eventually([&] { return Levels() == want; })) << "the lights took the writes";
    return want;
  }
};

TEST(NativeSceneLinks, AnObsProgramSceneSwitchShowsTheLinkedScene) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e{c.lib};
    auto& lib = c.lib;
    // The server and the settings file below carry the same password, so connecting also takes the
    // authentication step.
    FakeObsServer obs({.password = "hunter2"});
    obs.SetScenes({{"Intro", "u-intro"}, {"Live", "u-live"}, {"Outro", "u-outro"}}, "Intro");
    const std::filesystem::path config = c.folder / "config";
    WriteObsSettings(
        config,
        {.port = obs.Port(), .password = "hunter2", .auth_required = true, .enabled = true});
    // The Flatpak copy is looked for under HOME: nothing of this computer's own OBS is read.
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", (c.folder / "home").c_str(), 1);

    lib.lm_start_discovery();
    // The look to be captured is 30 to 45. The lights are then moved to 60 to 75, so that its
    // return can be seen later.
    const std::vector<double> live_look = e.Set(30);
    const std::string scene = e.T(lib.lm_scene_capture("Live look"));
    ASSERT_FALSE(scene.empty());
    e.Set(60);

    lib.lm_set_scene_links_changed_callback(&OnLinksChanged);
    EXPECT_EQ(lib.lm_scene_link_supported(kKivo), 1);
    EXPECT_EQ(lib.lm_scene_link_supported(kObs), 1);
    EXPECT_EQ(lib.lm_scene_link_supported(7), 0);
    // The fake server is up already, but nothing connects to it before lm_scene_links_start.
    EXPECT_EQ(e.T(lib.lm_scene_link_status_text(kObs)), "OBS isn't open");
    lib.lm_scene_links_start();
    // An empty status text means connected; there is nothing to tell the user.
    ASSERT_TRUE(Eventually([&] { return e.T(lib.lm_scene_link_status_text(kObs)).empty(); }))
        << e.T(lib.lm_scene_link_status_text(kObs));
    // The notice is posted to the callback strand after the status it announces.
    EXPECT_TRUE(Eventually([&] { return g_links_changed.load() > 0; }));
    EXPECT_EQ(e.T(lib.lm_scene_link_status_text(kKivo)), "Kivo Studio isn't open");
    EXPECT_EQ(e.T(lib.lm_scene_link_action_text(kObs)), "");
    EXPECT_EQ(e.T(lib.lm_scene_link_choices(kObs, scene.c_str())),
              R"([{"id":"u-intro","name":"Intro","linked":false},)"
              R"({"id":"u-live","name":"Live","linked":false},)"
              R"({"id":"u-outro","name":"Outro","linked":false}])");
    // An unknown program gives empty results, not nulls or errors.
    EXPECT_EQ(e.T(lib.lm_scene_link_choices(7, scene.c_str())), "[]");
    EXPECT_EQ(e.T(lib.lm_scene_link_run_action(7, "")), "");
    EXPECT_EQ(e.T(lib.lm_scene_link_run_action(kObs, "")), "") << "the server is on: no fix-it";

    // The link is stored under the scene's uuid, with the name kept beside it; that is what lets
    // it survive the rename further down.
    lib.lm_scene_link_toggle(kObs, scene.c_str(), "u-live");
    EXPECT_EQ(e.T(lib.lm_setting_get_string("sceneLinks.obs", "")),
              R"([{"id":"u-live","name":"Live","scene":")" + scene + R"("}])");
    // Making a link doesn't show the scene. That waits for the program to switch to it.
    EXPECT_EQ(lib.lm_scene_is_active(scene.c_str()), 0);

    obs.SwitchProgramScene("Live");
    EXPECT_TRUE(Eventually([&] { return e.Levels() == live_look; })) << "the linked scene is shown";
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(scene.c_str()) == 1; }));

    // An unlinked switch changes nothing; the rename after it is handled after it.
    const std::vector<double> by_hand = e.Set(70);
    const int changed_before = g_links_changed.load();
    obs.SwitchProgramScene("Outro");
    // The server's list gets the new name before the event goes out, so a client that asks for the
    // list on hearing the event finds both in agreement.
    obs.SetScenes({{"Intro", "u-intro"}, {"Live 2", "u-live"}, {"Outro", "u-outro"}}, "Outro");
    obs.SendEvent("SceneNameChanged",
                  R"({"sceneUuid":"u-live","oldSceneName":"Live","sceneName":"Live 2"})");
    // Once the new name is in the setting, the engine has also dealt with the switch to "Outro"
    // that was sent before it. Without such a marker, unchanged levels could just mean that the
    // switch hadn't arrived.
    ASSERT_TRUE(Eventually([&] {
      return e.T(lib.lm_setting_get_string("sceneLinks.obs", "")).find("Live 2") !=
             std::string::npos;
    }));
    EXPECT_TRUE(Eventually([&] { return g_links_changed.load() > changed_before; }));
    // Leaves time for a late write to reach the lights before they are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(e.Levels(), by_hand);

    const auto stop = Clock::now();
    lib.lm_scene_links_stop();
    // Stopping may have to wait for work in progress, so this is an upper bound and not the usual
    // time.
    EXPECT_LT(Clock::now() - stop, std::chrono::seconds(13));
    const auto again = Clock::now();
    lib.lm_scene_links_stop();
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(100))
        << "a second stop returns at once";
  });
}

TEST(NativeSceneLinks, ObsWithItsServerOffOffersToTurnItOn) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e{c.lib};
    auto& lib = c.lib;
    const std::filesystem::path config = c.folder / "config";
    // A port nothing listens on: connecting fails and the settings say the server is off.
    const std::filesystem::path file = WriteObsSettings(config, {.port = 1, .enabled = false});
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", (c.folder / "home").c_str(), 1);
    // The environment is set before this call, so the engine looks in the temporary folder for
    // OBS's settings from its first attempt.
    lib.lm_scene_links_start();
    ASSERT_TRUE(Eventually([&] {
      return e.T(lib.lm_scene_link_status_text(kObs)) == "OBS's WebSocket server is off";
    }));
    EXPECT_EQ(e.T(lib.lm_scene_link_action_text(kObs)), "Turn on WebSocket server");
    EXPECT_EQ(e.T(lib.lm_scene_link_action_text(kKivo)), "");
    const std::string prompt = e.T(lib.lm_scene_link_run_action(kObs, ""));
    // rfind with position 0 can match at the very start alone, so this tests the prefix. The rest
    // of the title isn't pinned.
    EXPECT_EQ(prompt.rfind(R"({"id":"obs-turn-on","title":")", 0), 0u) << prompt;
    EXPECT_NE(prompt.find(R"("close":")"), std::string::npos) << prompt;
    lib.lm_scene_links_stop();
    // Offering the action and stopping must leave OBS's settings file in place.
    EXPECT_TRUE(std::filesystem::exists(file));
  });
}

TEST(NativeScreens, DisplaysComeAndGoAsOnScreenLightsThatKeepTheirSettings) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    Engine e{c.lib};
    auto& lib = c.lib;
    ChangeRecorder::Instance().Clear();
    lib.lm_set_lights_changed_callback(&ChangeRecorder::OnLightsChanged);
    // The engine may list lights of its own, so the counts below are relative to this one.
    const int32_t before = lib.lm_light_count();

    // Begin and end enclose the full set of displays: those not added in between lose their light.
    // A display id given twice makes one light, and the first name, "Built-in display", is the one
    // it keeps.
    lib.lm_screen_sync_begin();
    lib.lm_screen_add("DP-1", "Built-in display");
    lib.lm_screen_add("DP-1", "Again");
    lib.lm_screen_sync_end();
    ASSERT_TRUE(ChangeRecorder::Instance().WaitForLightsChanged(1));
    ASSERT_EQ(lib.lm_light_count(), before + 1) << "one light per display id";
    int32_t h = e.HandleOf("DP-1");
    ASSERT_GE(h, 0);
    EXPECT_EQ(e.T(lib.lm_light_get_string(h, kName)), "Built-in display");
    EXPECT_EQ(lib.lm_light_get_int(h, kConnectivity), 0);
    EXPECT_EQ(lib.lm_light_get_int(h, kIsOn), 0);
    // The values a display starts with when nothing has been saved for it: off, brightness 93,
    // size 50 and white at 5850.
    EXPECT_EQ(lib.lm_light_get_double(h, kBrightness), 93);
    EXPECT_EQ(lib.lm_light_get_double(h, kSize), 50);
    EXPECT_EQ(e.T(lib.lm_light_get_string(h, kTone)), "white");
    EXPECT_EQ(lib.lm_light_get_double(h, kTemperature), 5850);

    lib.lm_light_set_double(h, kBrightness, 40);
    // Settings are stored under the display's id and saved some time after the write, so this
    // waits for the stored text.
    ASSERT_TRUE(Eventually([&] {
      return e.T(lib.lm_setting_get_string("DP-1.VirtualLight_Brightness", "")) == "40";
    }));
    lib.lm_preset_apply(h, "battle-ready");
    // The preset changes the size from 50 to 30, the tone to colour, and turns the light on; none
    // of these match the starting values, so the later checks can tell restored settings from
    // fresh ones.
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_get_double(h, kSize) == 30; }));
    EXPECT_EQ(e.T(lib.lm_light_get_string(h, kTone)), "colour");
    // Hue 0 on the light's own gradient.
    EXPECT_EQ(lib.lm_light_get_color(h, kColour), 0xFFE63946u);
    EXPECT_EQ(lib.lm_light_get_int(h, kIsOn), 1);

    // A renamed display keeps its light and its name.
    const int calls = ChangeRecorder::Instance().LightsChangedCount();
    lib.lm_screen_sync_begin();
    lib.lm_screen_add("DP-1", "Renamed");
    lib.lm_screen_add("HDMI-1", "Projector");
    lib.lm_screen_sync_end();
    // The recorder counts from its last Clear, so one more than the count read before the sync
    // stands for this sync's notice.
    ASSERT_TRUE(ChangeRecorder::Instance().WaitForLightsChanged(calls + 1));
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == before + 2; }));
    EXPECT_EQ(e.T(lib.lm_light_get_string(e.HandleOf("DP-1"), kName)), "Built-in display");
    // The second display starts from the defaults: the 40 set on DP-1 belongs to that id alone.
    EXPECT_EQ(lib.lm_light_get_double(e.HandleOf("HDMI-1"), kBrightness), 93);

    // A sync without them removes both; a later one finds DP-1's settings again.
    lib.lm_screen_sync_begin();
    // An empty sync means that there are no displays, and it removes both lights.
    lib.lm_screen_sync_end();
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == before; }));
    EXPECT_EQ(e.HandleOf("DP-1"), -1);
    lib.lm_screen_sync_begin();
    lib.lm_screen_add("DP-1", "Built-in display");
    lib.lm_screen_sync_end();
    ASSERT_TRUE(Eventually([&] { return e.HandleOf("DP-1") >= 0; }));
    // The old handle belonged to a light that was removed, so it is looked up again by id.
    h = e.HandleOf("DP-1");
    // 40 is the value written by hand before the preset; 93 here would mean that the settings were
    // lost with the light. Size, tone and the on state come back as the preset left them.
    EXPECT_EQ(lib.lm_light_get_double(h, kBrightness), 40);
    EXPECT_EQ(lib.lm_light_get_double(h, kSize), 30);
    EXPECT_EQ(e.T(lib.lm_light_get_string(h, kTone)), "colour");
    EXPECT_EQ(lib.lm_light_get_int(h, kIsOn), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
