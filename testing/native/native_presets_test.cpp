// Presets, light effects and all lights off driven through dlopen only, one child process per
// scenario, over the four mock lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

// Property numbers for the getters and setters. Each goes with one value type: kId and kTone are
// read as strings, kIsOn as an integer, kBrightness and kTemperature as doubles and kColour as a
// colour.
constexpr int32_t kId = 0;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kTemperature = 26;
constexpr int32_t kColour = 28;
constexpr int32_t kTone = 29;

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
// The order matters: SwitchOn hands out brightness by position, which puts mock-rgbww, the third,
// at 48 %. The effects test relies on that value.
const char* const kMockIds[] = {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"};

// Polls a condition that no callback announces, for up to 5 seconds.
bool Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so a condition that comes
    // true during the last sleep still counts.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What a light shows at one moment, kept so that it can be compared after a preset, an effect or a
// restore.
struct Look {
  int32_t on = 0;
  double brightness = 0;
  double kelvin = 0;
  std::string tone;
  uint32_t colour = 0;

  // Compares all five fields, the doubles exactly, so "as it was" leaves no room for a brightness
  // or temperature that is slightly off.
  friend bool operator==(const Look&, const Look&) = default;
  // Lets a failed expectation print the light's state. The stream is set back to decimal after the
  // colour, or later numbers would come out in hex.
  friend std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "{on " << l.on << ", " << l.brightness << " %, " << l.kelvin << " K, tone "
               << l.tone << ", colour " << std::hex << l.colour << std::dec << "}";
  }
};

using Room = std::map<std::string, Look>;

// Wraps the library for one scenario. Its constructor starts discovery and waits for the four mock
// lights, using EXPECT because ASSERT returns from the function, which a constructor does not
// allow; after a timeout the test therefore carries on.
struct Engine {
  NativeBinding& lib;
  explicit Engine(ScenarioContext& c) : lib(c.lib) {
    lib.lm_start_discovery();
    EXPECT_TRUE(Eventually([this] { return lib.lm_light_count() >= 4; }));
  }
  std::string T(char* text) { return Take(lib, text); }
  // Searches afresh on each call and gives -1 for an unknown id. Callers pass the result on
  // unchecked.
  int32_t HandleOf(const std::string& id) {
    for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
      if (T(lib.lm_light_get_string(h, kId)) == id) return h;
    }
    return -1;
  }
  // Makes five separate calls, so a light that is changing can yield a mix of old and new values;
  // tests poll where a change may still be under way. The values must stand in the order of Look's
  // fields.
  Look LookOf(const std::string& id) {
    const int32_t h = HandleOf(id);
    return {lib.lm_light_get_int(h, kIsOn), lib.lm_light_get_double(h, kBrightness),
            lib.lm_light_get_double(h, kTemperature), T(lib.lm_light_get_string(h, kTone)),
            lib.lm_light_get_color(h, kColour)};
  }
  // Keyed by id, so two rooms compare equal whatever handles the lights have.
  Room Read() {
    Room room;
    for (const char* id : kMockIds) room[id] = LookOf(id);
    return room;
  }
  bool AllOff() {
    for (const auto& [id, look] : Read()) {
      if (look.on != 0) return false;
    }
    return true;
  }
  // Every mock light on at a brightness of its own; waits until they show it.
  Room SwitchOn() {
    // Gives 30, 39, 48 and 57 %, so a restore that mixed up two lights would show.
    double brightness = 30;
    for (const char* id : kMockIds) {
      const int32_t h = HandleOf(id);
      lib.lm_light_set_int(h, kIsOn, 1);
      lib.lm_light_set_double(h, kBrightness, brightness);
      brightness += 9;
    }
    EXPECT_TRUE(Eventually([this] {
      // Starts again at 30 for every poll, since the lambda runs many times.
      double want = 30;
      for (const auto& [id, look] : Read()) {
        (void)id;
        if (look.on != 1) return false;
      }
      // Walks kMockIds and not the map, which sorts by id: there mock-mixer comes second and would
      // be expected at 39 % in place of its 57 %.
      for (const char* id : kMockIds) {
        if (LookOf(id).brightness != want) return false;
        want += 9;
      }
      return true;
    }));
    return Read();
  }
};

TEST(NativePresets, TheCatalogueAndItsTexts) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    // An ASSERT, because the loop below asks for exactly eight ids.
    ASSERT_EQ(lib.lm_preset_count(), 8);
    std::vector<std::string> ids;
    for (int32_t i = 0; i < 8; ++i) ids.push_back(e.T(lib.lm_preset_id(i)));
    EXPECT_EQ(ids,
              (std::vector<std::string>{"daylight", "battle-ready", "extra-warm", "ring-light-eyes",
                                        "full-beam", "chroma", "softbox", "cool-white"}));
    // -1 and 8 lie just outside the valid indices 0 to 7 and give an empty text.
    EXPECT_EQ(e.T(lib.lm_preset_id(-1)), "");
    EXPECT_EQ(e.T(lib.lm_preset_id(8)), "");
    EXPECT_EQ(e.T(lib.lm_preset_name("battle-ready")), "Battle ready");
    // Ids are case-sensitive, so the capitalised form finds nothing.
    EXPECT_EQ(e.T(lib.lm_preset_name("Daylight")), "");
    EXPECT_EQ(e.T(lib.lm_preset_asset("softbox")), "Soft");
    EXPECT_EQ(e.T(lib.lm_preset_description("chroma")),
              "It\u2019s not just for chroma keying - whether you\u2019re going for twilight or "
              "techy,  capture a definite look and strike a mood with this recommended serving of "
              "soft, luminous green.");
    // Colours are ARGB: this is opaque red. An unknown id gives 0, which cannot be confused with
    // an opaque colour.
    EXPECT_EQ(lib.lm_preset_color("battle-ready"), 0xFFFF0000u);
    EXPECT_EQ(lib.lm_preset_color("nothing"), 0u);
    EXPECT_EQ(lib.lm_preset_can_apply(999, "daylight"), 0);
    EXPECT_EQ(e.T(lib.lm_preset_note(999, "daylight")), "");
  });
}

TEST(NativePresets, DaylightLandsOnTheColourLightAndTheWarmPanelRefusesIt) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    e.SwitchOn();
    const int32_t rgbww = e.HandleOf("mock-rgbww");
    ASSERT_EQ(lib.lm_preset_can_apply(rgbww, "daylight"), 1);
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    // Cleared right before the preset is applied, so that changes recorded earlier do not satisfy
    // the wait below.
    ChangeRecorder::Instance().Clear();
    lib.lm_preset_apply(rgbww, "daylight");
    // Once the preset is on the app is told to re-read the light's output.
    const std::vector<int32_t> output = {20, 22, 29, 26, 28, 27, 43, 41};
    // Changes of other lights are filtered out first, since they may fall in between. What is left
    // must hold the eight keys in this order without a gap; further changes before or after them
    // do no harm.
    EXPECT_TRUE(ChangeRecorder::Instance().WaitFor([&](const auto& calls) {
      std::vector<int32_t> keys;
      for (const auto& [h, k] : calls) {
        if (h == rgbww) keys.push_back(k);
      }
      return std::search(keys.begin(), keys.end(), output.begin(), output.end()) != keys.end();
    }));
    EXPECT_TRUE(Eventually([&] {
      const Look l = e.LookOf("mock-rgbww");
      return l.kelvin == 5500 && l.tone == "white";
    })) << e.LookOf("mock-rgbww");
    EXPECT_TRUE(Eventually([&] { return e.T(lib.lm_preset_showing(rgbww)) == "daylight"; }));
    // The choice is also stored in a setting named after the light's id, not its handle.
    EXPECT_EQ(e.T(lib.lm_setting_get_string("light.mock-rgbww.preset", "")), "daylight");
    const int32_t panel = e.HandleOf("mock-warm-panel");
    // The preset wants 5500 K and the panel ends at 3360 K. It is refused, not moved to the
    // nearest temperature the panel has.
    EXPECT_EQ(lib.lm_preset_can_apply(panel, "daylight"), 0);
    EXPECT_EQ(e.T(lib.lm_preset_note(panel, "daylight")),
              "Needs 5500K. This light supports 2900\u20133360K.");
  });
}

TEST(NativePresets, PresetsOnSceneEditorRows) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    e.SwitchOn();
    const std::string draft = e.T(lib.lm_scene_draft_begin(""));
    for (const char* id : {"mock-warm-panel", "mock-rgbww"}) {
      // A temperature of 0 is taken to mean that the draft has no row for this light, so a row is
      // added only where one is missing.
      if (lib.lm_scene_draft_get_double(draft.c_str(), id, kTemperature) == 0) {
        lib.lm_scene_draft_add_light(draft.c_str(), id);
      }
    }
    // A draft row follows the same range rule as the live light and gives the same note.
    EXPECT_EQ(lib.lm_scene_draft_preset_can_apply(draft.c_str(), "mock-warm-panel", "daylight"), 0);
    EXPECT_EQ(e.T(lib.lm_scene_draft_preset_note(draft.c_str(), "mock-warm-panel", "daylight")),
              "Needs 5500K. This light supports 2900–3360K.");
    EXPECT_EQ(lib.lm_scene_draft_preset_can_apply(draft.c_str(), "mock-rgbww", "chroma"), 1);
    lib.lm_scene_draft_preset_apply(draft.c_str(), "mock-warm-panel", "extra-warm");
    EXPECT_TRUE(Eventually([&] {
      return e.T(lib.lm_scene_draft_preset_showing(draft.c_str(), "mock-warm-panel")) ==
             "extra-warm";
    }));
    // Rows and drafts that name nothing.
    EXPECT_EQ(lib.lm_scene_draft_preset_can_apply("draft99", "mock-rgbww", "chroma"), 0);
    EXPECT_EQ(e.T(lib.lm_scene_draft_preset_showing(draft.c_str(), "nothing")), "");
    // Nothing is checked afterwards; the call only has to return without harm for a draft that
    // does not exist.
    lib.lm_scene_draft_preset_apply("draft99", "mock-rgbww", "chroma");
    lib.lm_scene_draft_cancel(draft.c_str());
  });
}

TEST(NativePresets, EffectsListAndARedPulseLeavesTheLightAsItWas) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    ASSERT_EQ(lib.lm_effect_count(), 3);
    EXPECT_EQ(lib.lm_effect_duration_ms(0), 1000);
    EXPECT_EQ(lib.lm_effect_duration_ms(1), 4000);
    EXPECT_EQ(lib.lm_effect_duration_ms(2), 1600);
    EXPECT_EQ(e.T(lib.lm_effect_name(2)), "Double tap");
    EXPECT_EQ(lib.lm_effect_point_count(0), 5);
    // Points count from 0, so of the five points of effect 0, index 3 is valid and index 5 is past
    // the end, which reads as 0.
    EXPECT_EQ(lib.lm_effect_point_level(0, 3), -1.0);
    EXPECT_EQ(lib.lm_effect_point_at(0, 5), 0.0);
    // Stopping with nothing playing still reports success.
    EXPECT_EQ(lib.lm_effects_stop(), 1);
    e.SwitchOn();
    const int32_t rgbww = e.HandleOf("mock-rgbww");
    EXPECT_EQ(lib.lm_light_can_play_effect(rgbww), 1);
    EXPECT_EQ(lib.lm_light_can_play_effect(e.HandleOf("mock-dimmer")), 0);
    const Look before = e.LookOf("mock-rgbww");
    // An unknown effect must leave the light alone and not hinder the real one that follows.
    lib.lm_light_play_effect(rgbww, "nothing", 0xFFFF0000u);
    lib.lm_light_play_effect(rgbww, "pulse", 0xFFFF0000u);
    // The red has to be seen first. Without this wait the comparison below could pass before the
    // pulse had begun.
    EXPECT_TRUE(Eventually([&] { return e.LookOf("mock-rgbww").colour == 0xFFFF0000u; }));
    EXPECT_TRUE(Eventually([&] { return e.LookOf("mock-rgbww") == before; }))
        << e.LookOf("mock-rgbww") << " instead of " << before;
    EXPECT_EQ(lib.lm_effects_stop(), 1);
    // A slow pulse cut short is put back too.
    lib.lm_light_play_effect(rgbww, "pulse-slow", 0);
    // The shortest effect in the list lasts 1000 ms, so after 100 ms this one is cut off while
    // still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lib.lm_effects_stop(), 1);
    // Compared without polling, so lm_effects_stop must have put the light back by the time it
    // returns.
    EXPECT_EQ(e.LookOf("mock-rgbww"), before);
    // At 48 % a pulse rises; at 80 % it dips.
    EXPECT_EQ(lib.lm_light_effect_runs_downward(rgbww), 0);
    // SwitchOn left this light at 48 %, the rising case; the write takes it to 80 %, and the
    // answer is polled because the write need not show at once.
    lib.lm_light_set_double(rgbww, kBrightness, 80);
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_effect_runs_downward(rgbww) == 1; }));
    EXPECT_EQ(lib.lm_light_effect_runs_downward(-1), 0);
  });
}

// A plain C callback carries no context, hence the global; it is atomic because the engine may
// call from a thread of its own.
std::atomic<int> g_scenes_changed{0};
void OnScenesChanged() { ++g_scenes_changed; }

TEST(NativePresets, AllLightsOffAndRestoreBringsBackTheRoomAndTheScene) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_set_scenes_changed_callback(&OnScenesChanged);
    const Room room = e.SwitchOn();
    const std::string scene = e.T(lib.lm_scene_capture("Evening"));
    lib.lm_scene_apply(scene.c_str());
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(scene.c_str()) == 1; }));
    // Gives late notices from applying the scene time to arrive, so that the count taken next can
    // be exceeded only by the switch-off.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int changes = g_scenes_changed.load();
    // The call names the scene it brings back. Switching off brings none back, so there is no name
    // here, while the second toggle returns "Evening".
    EXPECT_EQ(e.T(lib.lm_lights_toggle_all_with_name()), "<null>");
    // Checked at once: this form returns with the lights already off, unlike the pair further
    // down, which has to be polled.
    EXPECT_TRUE(e.AllOff());
    EXPECT_EQ(lib.lm_lights_blacked_out(), 1);
    EXPECT_EQ(lib.lm_all_lights_can_restore(), 1);
    EXPECT_EQ(e.T(lib.lm_lights_restore_name()), "Evening");
    EXPECT_TRUE(Eventually([&] { return g_scenes_changed.load() > changes; }));
    EXPECT_EQ(e.T(lib.lm_lights_toggle_all_with_name()), "Evening");
    EXPECT_EQ(e.Read(), room);
    EXPECT_EQ(lib.lm_lights_blacked_out(), 0);
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(scene.c_str()) == 1; }));
    // The fire-and-forget pair does the same.
    lib.lm_all_lights_off();
    // Both parts are needed before the restore: the lights are dark and their earlier state is
    // held. Asked for too soon, the restore might find nothing to bring back.
    EXPECT_TRUE(Eventually([&] { return e.AllOff() && lib.lm_all_lights_can_restore() == 1; }));
    lib.lm_all_lights_restore();
    EXPECT_TRUE(Eventually([&] { return e.Read() == room; }));
  });
}

TEST(NativePresets, ToggleAllFromTargetsAndSources) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    const Room room = e.SwitchOn();
    // One call and the state expected after it. A target of 1 only restores, 0 only switches off
    // and -1 toggles.
    struct Step {
      int32_t target;
      int32_t source;
      bool all_off_after;
      int32_t pending_after;
    };
    // The rows build on each other: each starts from the state the one before it left, so they
    // cannot be reordered. The first finds the lights on and the last leaves them on.
    const std::vector<Step> steps = {
        {1, 9, false, 0},   // only restores: nothing pending, nothing happens
        {0, 9, true, 1},    // only switches off (source 9 reads as 0)
        {0, 0, true, 1},    // already off with a restore pending: nothing happens
        {1, 0, false, 0},   // restores
        {-1, 2, true, 1},   // toggles off
        {-1, 3, false, 0},  // toggles back
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      e.T(lib.lm_lights_toggle_all_from(s.target, s.source));
      EXPECT_EQ(e.AllOff(), s.all_off_after) << "step " << i;
      EXPECT_EQ(lib.lm_lights_blacked_out(), s.pending_after) << "step " << i;
      // With the lights on, the room must equal the first reading exactly; being merely lit is not
      // enough.
      if (!s.all_off_after) EXPECT_EQ(e.Read(), room) << "step " << i;
    }
    // The steps end with the lights on and nothing pending, so 1 changes nothing and 0 then
    // switches them off. The plain toggle that follows restores the room.
    lib.lm_lights_toggle_all_if(1);
    EXPECT_FALSE(e.AllOff());
    lib.lm_lights_toggle_all_if(0);
    EXPECT_TRUE(e.AllOff());
    lib.lm_lights_toggle_all();
    EXPECT_EQ(e.Read(), room);
  });
}

}  // namespace
}  // namespace lumora::testing
