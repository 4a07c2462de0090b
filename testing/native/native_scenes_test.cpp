// Saved scenes, scene drafts and the scene preview driven through dlopen only, one child process
// per scenario, over the four mock lights or showcase lights.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// These keys cross the C interface as plain int32_t values, and the draft getters and setters take
// the same ones as the lights. Some calls below write the number itself, so a changed key must be
// changed there too.
constexpr int32_t kId = 0;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kShape = 23;
constexpr int32_t kTemperature = 26;
constexpr int32_t kColour = 28;
constexpr int32_t kTone = 29;
constexpr int32_t kMinKelvin = 31;
constexpr int32_t kMaxKelvin = 32;
// Bit 30 sits above the two 15-bit fields of a drop target and below the sign bit, so a flagged
// target is still positive and can't be mistaken for the refusal value -1.
constexpr int32_t kNoOp = 0x40000000;

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
// The order matters: Ask raises the brightness by 7 for each position, so with a base of 30 these
// lights get 30, 37, 44 and 51.
const char* const kMockIds[] = {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"};

// What a preset or scene that landed announces for each light, in this order.
const std::vector<int32_t> kOutputKeys = {20, 22, 29, 26, 28, 27, 43, 41};

// Keeps the keys of one light in the order they were announced. Calls for different lights may
// interleave, and without this filter they would break up the runs HasRun looks for.
std::vector<int32_t> KeysOf(const std::vector<std::pair<int32_t, int32_t>>& calls, int32_t handle) {
  std::vector<int32_t> keys;
  for (const auto& [h, k] : calls) {
    if (h == handle) keys.push_back(k);
  }
  return keys;
}

// The run must be contiguous: {5, 20, 22, 9} contains {20, 22}, but {20, 5, 22} does not. Keys
// before or after the run don't matter.
bool HasRun(const std::vector<int32_t>& keys, const std::vector<int32_t>& run) {
  return std::search(keys.begin(), keys.end(), run.begin(), run.end()) != keys.end();
}

// Atomic, since the test body polls the count while the callback may arrive on another thread.
// Except right after the first capture, tests compare it with a value read just before the step
// they check.
std::atomic<int> g_scenes_changed{0};
void OnScenesChanged() { ++g_scenes_changed; }

// Polls a condition that no callback announces, for up to 5 seconds.
bool Eventually(const std::function<bool()>& condition) {
  // The steady clock keeps the deadline right even if the wall clock is set meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so the condition runs at
    // least once, and a true result counts even when it comes late.
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What a light shows, as the app reads it: power, brightness, temperature and tone.
struct Look {
  int32_t on = 0;
  double brightness = 0;
  double kelvin = 0;
  std::string tone;

  // Compares the doubles exactly, with no tolerance. That works with the whole numbers Ask writes,
  // but a fractional value that a light rounds would never compare equal.
  friend bool operator==(const Look&, const Look&) = default;
  // Serves the failure messages and also Describe, whose text is stored in the notes file. It has
  // to stay on one line, because Notes reads one entry per line.
  friend std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "{on " << l.on << ", " << l.brightness << " %, " << l.kelvin << " K, tone "
               << l.tone << "}";
  }
};

using Room = std::map<std::string, Look>;

// Holds a reference to the context's binding, so an Engine must not outlive the scenario body that
// made it.
struct Engine {
  NativeBinding& lib;

  explicit Engine(ScenarioContext& c) : lib(c.lib) {}

  std::string T(char* text) { return Take(lib, text); }

  // Handles run from 0 to the light count minus one. The search is repeated on each call instead
  // of keeping handles, and an id that no light has gives -1.
  int32_t HandleOf(const std::string& id) {
    for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
      if (T(lib.lm_light_get_string(h, kId)) == id) return h;
    }
    return -1;
  }
  // Four separate reads, so a light that is changing may give a mix of old and new values. Callers
  // that expect a certain look therefore poll until it appears.
  Look LookOf(const std::string& id) {
    const int32_t h = HandleOf(id);
    return {lib.lm_light_get_int(h, kIsOn), lib.lm_light_get_double(h, kBrightness),
            lib.lm_light_get_double(h, kTemperature), T(lib.lm_light_get_string(h, kTone))};
  }
  Room Read() {
    Room room;
    for (const char* id : kMockIds) room[id] = LookOf(id);
    return room;
  }
  // What Ask asked of each light: brightness and kelvin (0: none).
  using Asked = std::map<std::string, std::pair<double, double>>;
  // Every mock light on, at a brightness of its own (and a temperature inside its range), without
  // waiting for the lights.
  Asked Ask(double brightness_base) {
    // Filled with what is written rather than what is read back, so Shown can tell a write that
    // landed from one still on its way.
    Asked asked;
    double step = 0;
    for (const char* id : kMockIds) {
      const int32_t h = HandleOf(id);
      lib.lm_light_set_int(h, kIsOn, 1);
      lib.lm_light_set_double(h, kBrightness, brightness_base + step);
      const double low = lib.lm_light_get_double(h, kMinKelvin);
      const double high = lib.lm_light_get_double(h, kMaxKelvin);
      double kelvin = 0;
      // A light that reports no range, with high not above low, is sent no temperature. Its kelvin
      // stays 0, which Shown takes as nothing to check.
      if (high > low) {
        // The steps 0, 7, 14 and 21 give the fractions 0.2, 0.375, 0.55 and 0.725, all inside the
        // range. For 2900 to 7000 K at step 14 that is 2900 + 4100 * 0.55 = 5155 K. The base
        // brightness plays no part, so two calls with different bases ask for the same
        // temperatures.
        kelvin = std::round(low + (high - low) * (0.2 + step / 40));
        lib.lm_light_set_double(h, kTemperature, kelvin);
      }
      asked[id] = {brightness_base + step, kelvin};
      step += 7;
    }
    return asked;
  }
  // Waits until the lights show what was asked.
  Room Shown(const Asked& asked) {
    // Lives outside the polling lambda so that both the failure message and the caller get the
    // last reading. After a timeout the test goes on with that reading, as EXPECT_TRUE does not
    // stop it.
    Room room;
    EXPECT_TRUE(Eventually([&] {
      room = Read();
      for (const auto& [id, want] : asked) {
        const Look& l = room[id];
        if (l.on != 1 || l.brightness != want.first) return false;
        if (want.second != 0 && l.kelvin != want.second) return false;
      }
      return true;
    })) << "the lights took the writes: "
        << ::testing::PrintToString(room);
    return room;
  }
  // The usual way to build a known starting look. The returned room also holds the tones, which
  // Ask does not write, so it can serve as the full expected state later.
  Room Set(double brightness_base) { return Shown(Ask(brightness_base)); }
  ::testing::AssertionResult Shows(const Room& room) {
    Room now;
    // The assignment inside the condition keeps the latest reading in now, so a failure prints
    // what the lights showed at the end next to what was expected.
    if (Eventually([&] { return (now = Read()) == room; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << ::testing::PrintToString(now) << ", not "
                                         << ::testing::PrintToString(room);
  }
};

// A settings folder that outlives one scenario, for a second launch on the same file.
class SharedSettings {
 public:
  SharedSettings() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumora-scenes-XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  ~SharedSettings() {
    // The overload with an error code does not throw for file system errors, which would end the
    // process if it happened in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Takes the environment by value, so adding the path leaves the shared kMockLights as it is.
  ScenarioEnvironment With(ScenarioEnvironment environment) const {
    environment["LUMORA_SETTINGS_PATH"] = (folder_ / "settings.json").string();
    return environment;
  }
  // What one launch leaves for the next to compare with.
  void Note(const std::string& key, const std::string& value) const {
    // Variables set in one scenario's process don't reach the next one, so values travel through
    // this file. Append mode keeps earlier notes, and the temporary stream is closed at the end of
    // the statement, which writes the line out before the process can end.
    std::ofstream(folder_ / "notes.txt", std::ios::app) << key << '\t' << value << '\n';
  }
  std::map<std::string, std::string> Notes() const {
    std::map<std::string, std::string> notes;
    std::ifstream in(folder_ / "notes.txt");
    std::string line;
    while (std::getline(in, line)) {
      const auto tab = line.find('\t');
      // Splits at the first tab, so a value may contain tabs but no line break. If a key was noted
      // twice, the later value wins.
      notes[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return notes;
  }

 private:
  std::filesystem::path folder_;
};

// Uses the stream's default precision of six significant digits, so looks compared across launches
// are compared as this text and not as exact doubles.
std::string Describe(const Look& l) {
  std::ostringstream out;
  out << l;
  return out.str();
}

// The first launch captures, applies and leaves the scene, and notes what it saw. The second one
// compares against those notes, since it has no other link to the first than the settings folder.
TEST(NativeScenes, ApplyShowsTheCapturedLookAtOnceActiveUntilAChangeAndSurvivesARestart) {
  const SharedSettings settings;
  RunScenario(settings.With(kMockLights), [&](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    // Registered before the capture, so the announcement of the new scene can't be missed.
    lib.lm_set_scenes_changed_callback(&OnScenesChanged);
    const Room captured = e.Set(30);

    const std::string id = e.T(lib.lm_scene_capture("Evening"));
    ASSERT_THAT(id, StartsWith("scene-"));
    ASSERT_TRUE(Eventually([] { return g_scenes_changed.load() >= 1; })) << "a new scene";
    EXPECT_EQ(lib.lm_scene_count(), 1);
    EXPECT_EQ(e.T(lib.lm_scene_id(0)), id);
    EXPECT_EQ(e.T(lib.lm_scene_name(id.c_str())), "Evening");
    ASSERT_EQ(lib.lm_scene_light_count(id.c_str()), 4);
    EXPECT_EQ(lib.lm_scene_is_active(id.c_str()), 0) << "captured, not applied";

    // Moves the brightness from 30, 37, 44 and 51 to 60, 67, 74 and 81. Without a real difference
    // the later check for the captured look would pass even if apply did nothing, which is what
    // the assertion after it rules out.
    const Room changed = e.Set(60);
    ASSERT_NE(changed, captured);
    // Registered only now, so the recorder holds nothing from before the second look was reached.
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    lib.lm_scene_apply(id.c_str());
    EXPECT_EQ(lib.lm_scene_is_active(id.c_str()), 1) << "active from the call on";
    EXPECT_TRUE(e.Shows(captured));
    // Once the lights have settled, every one of them is announced with its output keys.
    EXPECT_TRUE(ChangeRecorder::Instance().WaitFor([&](const auto& calls) {
      for (const char* light : kMockIds) {
        if (!HasRun(KeysOf(calls, e.HandleOf(light)), kOutputKeys)) return false;
      }
      return true;
    }));
    // Asked again after the lights have reported their new values: those reports come from the
    // apply itself and must not count as a change that ends the scene.
    EXPECT_EQ(lib.lm_scene_is_active(id.c_str()), 1);

    for (int32_t entry = 0; entry < 4; ++entry) {
      settings.Note("icon" + std::to_string(entry),
                    std::to_string(lib.lm_scene_light_icon(id.c_str(), entry)));
      settings.Note("swatch" + std::to_string(entry),
                    std::to_string(lib.lm_scene_light_swatch(id.c_str(), entry)));
    }
    // These keys are the light ids, which all begin with mock- and so don't collide with the icon,
    // swatch and id entries in the same file.
    for (const auto& [light, look] : captured) settings.Note(light, Describe(look));
    settings.Note("id", id);

    // Five points away on one light ends the scene, and the app hears of it.
    const int before = g_scenes_changed.load();
    const int32_t dimmer = e.HandleOf("mock-dimmer");
    lib.lm_light_set_double(dimmer, kBrightness, captured.at("mock-dimmer").brightness + 5);
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(id.c_str()) == 0; }));
    EXPECT_TRUE(Eventually([&] { return g_scenes_changed.load() > before; }));
    // The shutdown comes last and has to succeed, because the next launch reads the scene from the
    // settings file.
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });

  // A new launch on the same settings file: the scene is there, entry for entry.
  RunScenario(settings.With(kMockLights), [&](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    const auto notes = settings.Notes();
    lib.lm_start_discovery();
    // Nothing is captured in this launch, so the one scene can only have come from the file.
    ASSERT_EQ(lib.lm_scene_count(), 1);
    const std::string id = e.T(lib.lm_scene_id(0));
    EXPECT_EQ(id, notes.at("id"));
    EXPECT_EQ(e.T(lib.lm_scene_name(id.c_str())), "Evening");
    ASSERT_EQ(lib.lm_scene_light_count(id.c_str()), 4);
    for (int32_t entry = 0; entry < 4; ++entry) {
      EXPECT_EQ(std::to_string(lib.lm_scene_light_icon(id.c_str(), entry)),
                notes.at("icon" + std::to_string(entry)));
      EXPECT_EQ(std::to_string(lib.lm_scene_light_swatch(id.c_str(), entry)),
                notes.at("swatch" + std::to_string(entry)));
    }
    EXPECT_EQ(lib.lm_scene_is_active(id.c_str()), 0) << "nothing is active after a restart";
    // Brings the lights to 50, 57, 64 and 71 first, so the apply has to move each of them to match
    // the notes.
    e.Set(50);
    lib.lm_scene_apply(id.c_str());
    EXPECT_TRUE(Eventually([&] {
      for (const char* light : kMockIds) {
        if (Describe(e.LookOf(light)) != notes.at(light)) return false;
      }
      return true;
    })) << ::testing::PrintToString(e.Read());
  });
}

TEST(NativeScenes, SceneReadsEditsAndMovesByIdAndIndex) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    // The name is only blanks. The scene is still created, under a default name.
    const std::string first = e.T(lib.lm_scene_capture("  "));
    const std::string second = e.T(lib.lm_scene_capture("Reading"));
    EXPECT_EQ(e.T(lib.lm_scene_name(first.c_str())), "Scene") << "a blank name";
    EXPECT_EQ(lib.lm_scene_column(first.c_str()), 0);
    EXPECT_EQ(lib.lm_scene_column(second.c_str()), 1) << "the shorter column takes it";

    lib.lm_scene_rename(first.c_str(), "Focus");
    EXPECT_EQ(e.T(lib.lm_scene_name(first.c_str())), "Focus");
    // The arguments after the id are the column and the position in it. The result is 1 when
    // something moved and 0 when the scene already stood there or the id names nothing.
    EXPECT_EQ(lib.lm_scene_move(second.c_str(), 0, 0), 1) << "any column but 1 is the left";
    EXPECT_EQ(lib.lm_scene_column(second.c_str()), 0);
    EXPECT_EQ(e.T(lib.lm_scene_id(0)), second);
    EXPECT_EQ(lib.lm_scene_move(second.c_str(), 0, 0), 0) << "already there";
    EXPECT_EQ(lib.lm_scene_move(second.c_str(), 1, 0), 1);
    EXPECT_EQ(lib.lm_scene_column(second.c_str()), 1);

    // Recapture takes the lights as the app last set them, writes it made right before that
    // still on their way included; the scene is active once it is stored.
    const Engine::Asked asked = e.Ask(44);
    lib.lm_scene_recapture(first.c_str());
    const Room now = e.Shown(asked);
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(first.c_str()) == 1; }));
    // Takes the lights away from the recaptured 44, 51, 58 and 65, so the apply that follows has
    // to bring them back.
    e.Set(70);
    lib.lm_scene_apply(first.c_str());
    EXPECT_TRUE(e.Shows(now));

    // A toggle of the active scene switches it off.
    lib.lm_scene_toggle(first.c_str());
    EXPECT_EQ(lib.lm_scene_is_active(first.c_str()), 0) << "off from the call on";

    lib.lm_scene_delete(second.c_str());
    EXPECT_EQ(lib.lm_scene_count(), 1);

    // Ids and indexes that name nothing.
    for (const char* id : {"scene-00000000", "", static_cast<const char*>(nullptr)}) {
      EXPECT_EQ(e.T(lib.lm_scene_name(id)), "");
      EXPECT_EQ(lib.lm_scene_light_count(id), 0);
      EXPECT_EQ(lib.lm_scene_light_icon(id, 0), 0);
      EXPECT_EQ(lib.lm_scene_light_swatch(id, 0), 0u);
      EXPECT_EQ(lib.lm_scene_column(id), 0);
      EXPECT_EQ(lib.lm_scene_is_active(id), 0);
      EXPECT_EQ(lib.lm_scene_move(id, 1, 0), 0);
      lib.lm_scene_apply(id);
      lib.lm_scene_toggle(id);
      lib.lm_scene_recapture(id);
      lib.lm_scene_rename(id, "x");
      lib.lm_scene_delete(id);
    }
    EXPECT_EQ(lib.lm_scene_count(), 1);
    // One scene is left, so 1 is the first index past the end. For the entries below, the scene
    // has four lights, which makes 4 the first one outside.
    for (int32_t index : {-1, 1, INT32_MAX}) EXPECT_EQ(e.T(lib.lm_scene_id(index)), "") << index;
    for (int32_t entry : {-1, 4}) {
      EXPECT_EQ(lib.lm_scene_light_icon(first.c_str(), entry), 0) << entry;
      EXPECT_EQ(lib.lm_scene_light_swatch(first.c_str(), entry), 0u) << entry;
    }
    EXPECT_THAT(e.T(lib.lm_logs_query("failed", 3)), ::testing::HasSubstr("\"total\":0"))
        << "nothing of it is a failure";
  });
}

TEST(NativeScenes, DropTargetsAndColumns) {
  // Needs no mock lights and no discovery, as the drop functions work from their arguments alone.
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    const double three[] = {0, 80, 100, 80, 200, 80};  // tops 0, 100, 200; height 80 each
    struct Case {
      const char* what;
      const double* cards;
      int32_t count;
      int32_t dragged;
      double y;
      // The low 15 bits hold the gap among the cards as drawn, the next 15 the position once the
      // dragged card is taken out. Dragging card 0 to y 150 passes the middles 40 and 140 but not
      // 240, which is gap 2. Without card 0 that is position 1, so 2 | (1 << 15) = 32770.
      int32_t packed;
    };
    const Case cases[] = {
        {"moved down past the middle card", three, 3, 0, 150, 2 | (1 << 15)},
        {"dropped right below itself", three, 3, 1, 150, 2 | (1 << 15) | kNoOp},
        {"from the other column, on top", three, 3, -1, 10, 0},
        {"from the other column, past the end", three, 3, -1, 500, 3 | (3 << 15)},
        {"onto its own gap", three, 3, 2, 150, 2 | (2 << 15) | kNoOp},
        {"an empty column", nullptr, 0, -1, 10, 0},
        {"more cards than a target can name", three, 32768, 0, 150, -1},
        {"a negative count", three, -1, 0, 150, -1},
        {"null cards with a count", nullptr, 3, 0, 150, -1},
    };
    // The case with 32768 cards passes an array of only three, so the count has to be refused
    // before the cards are read. 32767 is the largest number 15 bits can hold.
    for (const Case& k : cases) {
      EXPECT_EQ(lib.lm_scene_drop_target(k.cards, k.count, k.dragged, k.y), k.packed) << k.what;
    }
    // The exact middle belongs to the right column: 100 of 200 gives 1, while 99.9 gives 0.
    EXPECT_EQ(lib.lm_scene_drop_column(100, 200), 1);
    EXPECT_EQ(lib.lm_scene_drop_column(99.9, 200), 0);
    EXPECT_EQ(lib.lm_scene_drop_column(std::nan(""), 200), 1) << "a NaN x counts as right";
  });
}

TEST(NativeScenes, DraftIdsCountEveryBeginAndAStaleIdNamesNothing) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    e.Set(30);
    const std::string first = e.T(lib.lm_scene_draft_begin(""));
    EXPECT_EQ(first, "draft1");
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(first.c_str())), "Scene 1") << "the suggested name";
    EXPECT_EQ(lib.lm_scene_draft_row_count(first.c_str()), 4) << "one row per present light";
    // Null begins a draft for a new scene just as the empty text does. It also replaces the draft
    // before it, whose id names nothing from here on.
    const std::string second = e.T(lib.lm_scene_draft_begin(nullptr));
    EXPECT_EQ(second, "draft2");

    const std::string dimmer = "mock-dimmer";
    const std::string rgbww = "mock-rgbww";
    // The row took over the light's brightness, 44 from Set(30). It is kept to show later that
    // none of the stale writes of 77 reached the row or the light.
    const double rgbww_row = lib.lm_scene_draft_get_double(second.c_str(), rgbww.c_str(), 22);
    // A replaced draft, an id not handed out yet, an empty id and null. The writes in this loop go
    // to another light than the marker write after it, so a stale write that got through would
    // stay visible.
    for (const char* stale : {first.c_str(), "draft3", "", static_cast<const char*>(nullptr)}) {
      const std::string what = stale == nullptr ? "<null>" : stale;
      EXPECT_EQ(e.T(lib.lm_scene_draft_name(stale)), "") << what;
      EXPECT_EQ(lib.lm_scene_draft_can_save(stale), 0) << what;
      EXPECT_EQ(lib.lm_scene_draft_addable_count(stale), 0) << what;
      EXPECT_EQ(e.T(lib.lm_scene_draft_addable_light_id(stale, 0)), "") << what;
      EXPECT_EQ(lib.lm_scene_draft_row_count(stale), 0) << what;
      EXPECT_EQ(lib.lm_scene_draft_absent_count(stale), 0) << what;
      EXPECT_EQ(e.T(lib.lm_scene_draft_row_light_id(stale, 0)), "") << what;
      EXPECT_EQ(lib.lm_scene_draft_add_light(stale, dimmer.c_str()), 0) << what;
      EXPECT_EQ(lib.lm_scene_draft_remove_light(stale, dimmer.c_str()), 0) << what;
      EXPECT_EQ(lib.lm_scene_draft_get_int(stale, dimmer.c_str(), kIsOn), 0) << what;
      EXPECT_EQ(lib.lm_scene_draft_get_double(stale, dimmer.c_str(), kBrightness), 0.0) << what;
      EXPECT_EQ(e.T(lib.lm_scene_draft_get_string(stale, dimmer.c_str(), kTone)), "") << what;
      EXPECT_EQ(lib.lm_scene_draft_get_color(stale, dimmer.c_str(), kColour), 0u) << what;
      lib.lm_scene_draft_set_double(stale, rgbww.c_str(), kBrightness, 77);
      lib.lm_scene_draft_set_int(stale, rgbww.c_str(), kIsOn, 0);
      lib.lm_scene_draft_set_name(stale, "Stale");
      EXPECT_EQ(e.T(lib.lm_scene_draft_save(stale)), "") << what;
      lib.lm_scene_draft_cancel(stale);
    }
    // Row changes start in order: once this one shows, the stale ones above were dropped.
    lib.lm_scene_draft_set_double(second.c_str(), dimmer.c_str(), kBrightness, 66);
    EXPECT_TRUE(Eventually([&] { return e.LookOf(dimmer).brightness == 66; }));
    EXPECT_EQ(lib.lm_scene_draft_get_double(second.c_str(), rgbww.c_str(), 22), rgbww_row);
    EXPECT_EQ(e.LookOf(rgbww).brightness, rgbww_row);
    EXPECT_EQ(lib.lm_scene_draft_row_count(second.c_str()), 4);
    EXPECT_EQ(lib.lm_scene_count(), 0) << "no stale save";

    // Keys the rows do not take: 25 and 23 as numbers change nothing.
    const double before = lib.lm_scene_draft_get_double(second.c_str(), dimmer.c_str(), 22);
    // The two refused writes come first and the accepted 55 last. Once 55 shows, the earlier ones
    // have been dealt with, so the checks after it need no further wait.
    lib.lm_scene_draft_set_double(second.c_str(), dimmer.c_str(), 25, 10);
    lib.lm_scene_draft_set_double(second.c_str(), dimmer.c_str(), kShape, 10);
    lib.lm_scene_draft_set_double(second.c_str(), dimmer.c_str(), kBrightness, 55);
    EXPECT_TRUE(Eventually([&] {
      return lib.lm_scene_draft_get_double(second.c_str(), dimmer.c_str(), 22) == 55;
    })) << "was "
        << before;
    EXPECT_EQ(lib.lm_scene_draft_get_double(second.c_str(), dimmer.c_str(), 25), 0.0);
    // Compares the raw pointer, since the difference matters: a tone the light doesn't have gives
    // null, while the shape key just below reads as empty text.
    EXPECT_EQ(lib.lm_scene_draft_get_string(second.c_str(), dimmer.c_str(), kTone), nullptr)
        << "a dimmer has no tone";
    EXPECT_EQ(e.T(lib.lm_scene_draft_get_string(second.c_str(), dimmer.c_str(), kShape)), "");
    EXPECT_EQ(lib.lm_scene_draft_get_int(second.c_str(), dimmer.c_str(), kIsOn), 1);

    // Adding and removing rows; a draft with nothing to save keeps its name and stays.
    EXPECT_EQ(lib.lm_scene_draft_addable_count(second.c_str()), 0);
    EXPECT_EQ(lib.lm_scene_draft_add_light(second.c_str(), dimmer.c_str()), 0) << "a row already";
    EXPECT_EQ(lib.lm_scene_draft_remove_light(second.c_str(), dimmer.c_str()), 1);
    EXPECT_EQ(lib.lm_scene_draft_remove_light(second.c_str(), dimmer.c_str()), 0);
    EXPECT_EQ(lib.lm_scene_draft_addable_count(second.c_str()), 1);
    EXPECT_EQ(e.T(lib.lm_scene_draft_addable_light_id(second.c_str(), 0)), dimmer);
    EXPECT_EQ(e.T(lib.lm_scene_draft_addable_light_id(second.c_str(), 1)), "");
    EXPECT_EQ(lib.lm_scene_draft_add_light(second.c_str(), dimmer.c_str()), 1);
    EXPECT_EQ(lib.lm_scene_draft_add_light(second.c_str(), "no-such-light"), 0);
    EXPECT_EQ(e.T(lib.lm_scene_draft_row_light_id(second.c_str(), 3)), dimmer) << "added last";
    EXPECT_EQ(e.T(lib.lm_scene_draft_row_light_id(second.c_str(), 4)), "");
    // Removing a light that has no row just returns 0, so the loop needs no checks. With no rows
    // left the draft can't be saved, even though it has a name.
    for (const char* id : kMockIds) lib.lm_scene_draft_remove_light(second.c_str(), id);
    lib.lm_scene_draft_set_name(second.c_str(), "Kept");
    EXPECT_EQ(lib.lm_scene_draft_can_save(second.c_str()), 0);
    EXPECT_EQ(e.T(lib.lm_scene_draft_save(second.c_str())), "");
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(second.c_str())), "Kept") << "the draft is kept";
    EXPECT_EQ(lib.lm_scene_count(), 0);
    lib.lm_scene_draft_cancel(second.c_str());
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(second.c_str())), "") << "cancelled";
  });
}

TEST(NativeScenes, DraftsStageEditCancelAndSaveTheActiveScene) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    lib.lm_set_scenes_changed_callback(&OnScenesChanged);
    const Room scene_look = e.Set(30);
    const std::string scene = e.T(lib.lm_scene_capture("Focus"));
    // This is the look before the draft opens, at 60, 67, 74 and 81, and so the one that
    // cancelling has to bring back.
    const Room room = e.Set(60);

    // Editing stages the scene on the lights; an edited row reaches its light.
    const std::string draft = e.T(lib.lm_scene_draft_begin(scene.c_str()));
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(draft.c_str())), "Focus");
    EXPECT_EQ(lib.lm_scene_draft_row_count(draft.c_str()), 4);
    EXPECT_EQ(lib.lm_scene_draft_absent_count(draft.c_str()), 0);
    EXPECT_TRUE(e.Shows(scene_look));
    // 13 is in neither the scene, where the dimmer is at 30, nor the room, where it is at 60, so
    // seeing it proves the row edit reached the light.
    lib.lm_scene_draft_set_double(draft.c_str(), "mock-dimmer", kBrightness, 13);
    EXPECT_TRUE(Eventually([&] { return e.LookOf("mock-dimmer").brightness == 13; }));
    EXPECT_EQ(lib.lm_scene_draft_get_double(draft.c_str(), "mock-dimmer", kBrightness), 13);

    // Cancelling puts the room back.
    lib.lm_scene_draft_cancel(draft.c_str());
    EXPECT_TRUE(e.Shows(room));
    EXPECT_EQ(lib.lm_scene_is_active(scene.c_str()), 0);
    EXPECT_EQ(lib.lm_scene_light_count(scene.c_str()), 4) << "the scene is as it was";

    // Saving the scene that was showing, then closing: the saved scene is applied afresh.
    lib.lm_scene_apply(scene.c_str());
    ASSERT_TRUE(e.Shows(scene_look));
    const std::string again = e.T(lib.lm_scene_draft_begin(scene.c_str()));
    EXPECT_EQ(again, "draft2");
    lib.lm_scene_draft_set_double(again.c_str(), "mock-dimmer", kBrightness, 17);
    ASSERT_TRUE(Eventually([&] { return e.LookOf("mock-dimmer").brightness == 17; }));
    // Saving a draft begun from a scene returns that scene's own id, so it is updated in place and
    // no second scene appears.
    EXPECT_EQ(e.T(lib.lm_scene_draft_save(again.c_str())), scene);
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(again.c_str())), "") << "a saved draft is forgotten";
    // A change after the save that the fresh apply must undo.
    lib.lm_light_set_double(e.HandleOf("mock-rgbww"), kBrightness, 90);
    ASSERT_TRUE(Eventually([&] { return e.LookOf("mock-rgbww").brightness == 90; }));
    // Taken after the save and just before the preview closes, so announcements made earlier don't
    // satisfy the check at the end.
    const int before = g_scenes_changed.load();
    lib.lm_scene_preview_restore_room();
    // The expected look is the scene with the saved 17 on the dimmer. The rgbww light must be back
    // at its captured 44, not at the 90 written after the save.
    Room edited = scene_look;
    edited["mock-dimmer"].brightness = 17;
    EXPECT_TRUE(e.Shows(edited));
    EXPECT_TRUE(Eventually([&] { return lib.lm_scene_is_active(scene.c_str()) == 1; }));
    EXPECT_TRUE(Eventually([&] { return g_scenes_changed.load() > before; }));
  });
}

TEST(NativeScenes, AShowcaseSceneIsCapturedOnceOverTwoLaunches) {
  // The scene names show-c before show-a, while the lights are listed the other way round. One is
  // off and the other on, so their swatches reveal in which order the entries were stored.
  const std::string showcase =
      R"({"lights":[)"
      R"({"id":"show-a","name":"A","kind":"white","brand":"Elgato","icon":"ElgatoKeyLightAir",)"
      R"("connectivity":"WiFi","minKelvin":2900,"maxKelvin":7000,"on":true,"brightness":40,)"
      R"("kelvin":4000},)"
      R"({"id":"show-b","name":"B","kind":"dimmer","brand":"Elgato","icon":"ElgatoKeyLightAir",)"
      R"("connectivity":"WiFi","on":true,"brightness":20},)"
      R"({"id":"show-c","name":"C","kind":"dimmer","brand":"Elgato","icon":"ElgatoKeyLightAir",)"
      R"("connectivity":"WiFi","on":false,"brightness":70}],)"
      R"("scenes":[{"name":"Studio","lights":["show-c","show-a"]}]})";
  const SharedSettings settings;
  const ScenarioEnvironment environment =
      settings.With({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}, {"LUMORA_SHOWCASE", showcase}});
  // Both launches get the same showcase and settings file. The second one therefore finds the
  // scene stored and also asked for again, which is the case where a duplicate could appear.
  RunScenario(environment, [&](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    ASSERT_EQ(lib.lm_scene_count(), 1);
    const std::string id = e.T(lib.lm_scene_id(0));
    EXPECT_EQ(e.T(lib.lm_scene_name(id.c_str())), "Studio");
    EXPECT_EQ(lib.lm_scene_light_count(id.c_str()), 2);
    EXPECT_NE(lib.lm_scene_light_swatch(id.c_str(), 0), 0u) << "show-a first, as the lights are";
    EXPECT_EQ(lib.lm_scene_light_swatch(id.c_str(), 1), 0u) << "show-c is off";
    lib.lm_start_discovery();
    EXPECT_EQ(lib.lm_scene_count(), 1) << "seeding again captures nothing";
    settings.Note("id", id);
    EXPECT_EQ(lib.lm_shutdown(), 1) << "the quit, which has the settings on disk when it returns";
  });
  RunScenario(environment, [&](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    ASSERT_EQ(lib.lm_scene_count(), 1);
    // The same id as before shows that the stored scene was kept. A count of one alone would also
    // fit a scene that was dropped and captured anew.
    EXPECT_EQ(e.T(lib.lm_scene_id(0)), settings.Notes().at("id"));
  });
}

TEST(NativeScenes, PreviewSuspendAndResumeTakeTheDraftOffTheLightsAndBack) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    const Room room = e.Set(40);
    const std::string draft = e.T(lib.lm_scene_draft_begin(""));
    // The mixer stands at 40 + 21 = 61 in the room, so 9 on the light can only come from the
    // draft.
    lib.lm_scene_draft_set_double(draft.c_str(), "mock-mixer", kBrightness, 9);
    ASSERT_TRUE(Eventually([&] { return e.LookOf("mock-mixer").brightness == 9; }));
    lib.lm_scene_preview_suspend();
    EXPECT_TRUE(e.Shows(room)) << "hidden: the room as it was";
    // No row is edited between suspend and resume, so the 9 that returns shows that the draft kept
    // its values while it was off the lights.
    lib.lm_scene_preview_resume();
    EXPECT_TRUE(Eventually([&] { return e.LookOf("mock-mixer").brightness == 9; }))
        << "shown again: the draft";
    lib.lm_scene_draft_cancel(draft.c_str());
    EXPECT_TRUE(e.Shows(room));
  });
}

// Begins and cancels on one thread while another reads and edits whatever draft is open, as the
// app does from its serial queue and its main thread. Run it under both sanitizers.
TEST(NativeScenes, BeginsAndCancelsOnOneThreadWhileAnotherEditsAndReads) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    auto& lib = e.lib;
    lib.lm_start_discovery();
    e.Set(30);
    const std::string scene = e.T(lib.lm_scene_capture("Both"));
    // Filled before the editor thread starts and only read afterwards, with at(), which never
    // inserts. That is why the map needs no lock.
    std::map<std::string, std::string> first_tone;
    for (const char* id : kMockIds) first_tone[id] = e.T(lib.lm_light_tone_id(e.HandleOf(id), 0));
    constexpr int kRounds = 24;
    std::atomic<int> begun{0};
    std::atomic<bool> done{false};
    std::vector<std::string> ids;

    std::thread editor([&] {
      // A time limit besides the done flag, so the editor stops by itself if the rounds on the
      // other thread take too long.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      uint32_t n = 0;
      while (!done.load() && std::chrono::steady_clock::now() < until) {
        // Before the first round this is draft0, an id that is never given out. Later it names the
        // open draft, or one that was just cancelled or replaced, so the calls below meet live and
        // stale ids without knowing which.
        const std::string id = "draft" + std::to_string(begun.load());
        const char* d = id.c_str();
        ++n;
        lib.lm_string_free(lib.lm_scene_draft_name(d));
        lib.lm_scene_draft_can_save(d);
        const int32_t rows = lib.lm_scene_draft_row_count(d);
        lib.lm_scene_draft_absent_count(d);
        // Goes one past the last row on purpose. The other thread may also cancel the draft after
        // the count was read, so any index here can turn out to have no row.
        for (int32_t i = 0; i <= rows; ++i) {
          const std::string light = Take(lib, lib.lm_scene_draft_row_light_id(d, i));
          for (int32_t key : {20, 22, 24, 26, 27, 34, 36, 43}) {
            lib.lm_scene_draft_get_double(d, light.c_str(), key);
          }
          lib.lm_scene_draft_get_int(d, light.c_str(), kIsOn);
          lib.lm_scene_draft_get_color(d, light.c_str(), kColour);
          lib.lm_string_free(lib.lm_scene_draft_get_string(d, light.c_str(), kTone));
          lib.lm_scene_draft_set_double(d, light.c_str(), kBrightness, 10 + n % 80);
          lib.lm_scene_draft_set_double(d, light.c_str(), 27, n % 360);
          lib.lm_scene_draft_set_color(d, light.c_str(), kColour, 0xFF000000u | n);
        }
        const int32_t addable = lib.lm_scene_draft_addable_count(d);
        // When nothing can be added this asks for index -1, which exercises the out-of-range path
        // as well.
        lib.lm_string_free(lib.lm_scene_draft_addable_light_id(d, addable - 1));
        const char* light = kMockIds[n % 4];
        // The remainders by 4 and by 3 go through all their pairs in 12 passes, so in that span
        // each light is removed once and added twice.
        if (n % 3 == 0) {
          lib.lm_scene_draft_remove_light(d, light);
        } else {
          lib.lm_scene_draft_add_light(d, light);
        }
        lib.lm_scene_draft_set_name(d, n % 2 == 0 ? "Even" : "Odd");
        lib.lm_scene_draft_select_tone(d, light, first_tone.at(light).c_str());
      }
    });
    for (int round = 1; round <= kRounds; ++round) {
      // Odd rounds begin a draft for a new scene, even ones edit the captured scene, so both ways
      // of opening are raced.
      const std::string id = e.T(lib.lm_scene_draft_begin(round % 2 == 0 ? scene.c_str() : ""));
      ids.push_back(id);
      // Published only after begin has returned. Until then the editor keeps using the previous
      // id, which is stale by that time.
      begun.store(round);
      // Sleeps 0 to 3 ms, so the cancel comes at different points of the editor's pass. Every
      // fourth round cancels almost at once.
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
      lib.lm_scene_draft_cancel(id.c_str());
    }
    // The flag has to be set before the join, or the join would wait for the editor's 30 seconds
    // to run out.
    done.store(true);
    editor.join();

    std::vector<std::string> expected;
    for (int round = 1; round <= kRounds; ++round)
      expected.push_back("draft" + std::to_string(round));
    // Each begin took the next number, draft1 to draft24, with none skipped or used twice despite
    // the calls from the other thread.
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(lib.lm_scene_count(), 1) << "no draft was saved";
    EXPECT_EQ(e.T(lib.lm_scene_draft_name(ids.back().c_str())), "");
    EXPECT_THAT(e.T(lib.lm_logs_query("failed", 3)), ::testing::HasSubstr("\"total\":0"));
  });
}

}  // namespace
}  // namespace lumora::testing
