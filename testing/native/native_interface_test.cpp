// The C interface driven through dlopen only, one child process per scenario.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/eventually.h"
#include "testing/native/native_scenario.h"

// Exercises the exports for settings, lights, groups, icons, logs and shutdown, each test passing
// RunScenario an environment and a body that calls through c.lib. Tests that need lights call
// lm_start_discovery first and then address them by handle. Changes reach ChangeRecorder as pairs
// of handle and key; SawKey waits for a pair, and OutputKeys then gives the order in which a
// handle's keys came. The recorder keeps its history, so a test clears it before a phase that must
// not see earlier calls. The function declared here is defined in the C source and called by the
// first test.
extern "C" int lumora_native_header_is_c(void);

namespace lumora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The same numbers serve as the key argument of the light getters and setters and as the second
// value of a change call. Keys without a constant are written as plain numbers in the tests, for
// instance 1 for the name and 20 for the power state.
constexpr int32_t kId = 0;
constexpr int32_t kBrightness = 22;
constexpr int32_t kSize = 24;
constexpr int32_t kColour = 28;
constexpr int32_t kHasTint = 33;
constexpr int32_t kTint = 34;
constexpr int32_t kSwatch = 41;

// With both set, discovery seeds four mock lights and lm_real_lights_suppressed answers 1.
const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

// Light handles run from 0 to the count less one. Tests look them up by id so that they do not
// depend on the order of seeding; -1 is a handle that names nothing.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

// The keys announced for a handle, without key 21 (the power switch's own re-read, which
// accompanies any state change).
std::vector<int32_t> OutputKeys(int32_t handle) {
  std::vector<int32_t> keys = ChangeRecorder::Instance().KeysFor(handle);
  // Removes every 21 and keeps the order of the rest, so the tests can compare exact sequences.
  std::erase(keys, 21);
  return keys;
}

// Counts matching calls in the whole record since the last Clear, not only new ones. With `times`
// at 2 it waits for the second announcement of the same key. The result is false when the wait
// runs out.
bool SawKey(int32_t handle, int32_t key, int times = 1) {
  return ChangeRecorder::Instance().WaitFor([=](const auto& calls) {
    return std::count(calls.begin(), calls.end(), std::pair<int32_t, int32_t>{handle, key}) >=
           times;
  });
}

// The check returns 1 when the function table and both callback types, built in C, are null after
// zero initialisation.
TEST(NativeInterface, TheHeaderIsCToo) { EXPECT_EQ(lumora_native_header_is_c(), 1); }

TEST(NativeInterface, EveryListedFunctionBinds) {
  // RunScenario fails on any name of the list that the library does not export.
  RunScenario({}, [](ScenarioContext& c) { EXPECT_NE(c.lib.lm_version, nullptr); });
}

TEST(NativeInterface, StringsOutAreFreshCopiesAndNullFreesNothing) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // Both pointers are kept alive until they have been compared. If the first were freed before
    // the second call, the allocator could hand out the same address again and the comparison
    // would prove nothing.
    char* first = lib.lm_version();
    char* second = lib.lm_version();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "Lumora.Native 0.2 (light export surface)");
    lib.lm_string_free(first);
    lib.lm_string_free(second);
    lib.lm_string_free(nullptr);
    EXPECT_EQ(Take(lib, lib.lm_app_version()), "2.0.0");
    // The macro is fixed when the test is built, so the test program and the library have to be
    // built with the same setting.
    EXPECT_EQ(lib.lm_build_is_test(), LUMORA_TEST_BUILD ? 1 : 0);
    EXPECT_EQ(Take(lib, lib.lm_usb_only_notice_message()),
              "Connect this light with a USB-C cable. Wi-Fi control isn't supported.");
  });
}

TEST(NativeInterface, SettingsDefaultsAndNullTexts) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    EXPECT_EQ(lib.lm_setting_get_int("Missing_Int", -7), -7);
    // Booleans are normalised: a default of 7 comes back as 1, and so does the 5 stored further
    // down.
    EXPECT_EQ(lib.lm_setting_get_bool("Missing_Bool", 7), 1);
    EXPECT_EQ(lib.lm_setting_get_bool("Missing_Bool", 0), 0);
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("Missing_Text", "fallback")), "fallback");
    // The raw pointer is checked before it is read as text, because a null result and an allocated
    // empty string are different answers here.
    char* empty = lib.lm_setting_get_string("Missing_Text", nullptr);
    ASSERT_NE(empty, nullptr) << "a null default still gives an allocated empty string";
    EXPECT_STREQ(empty, "");
    lib.lm_string_free(empty);

    lib.lm_setting_set_int("Lumora_Theme", 2);
    lib.lm_setting_set_bool("Onboarding_Finished", 5);
    // Letters outside ASCII show that the text comes back byte for byte.
    lib.lm_setting_set_string("Some_Text", "Grüße");
    EXPECT_EQ(lib.lm_setting_get_int("Lumora_Theme", 0), 2);
    EXPECT_EQ(lib.lm_setting_get_bool("Onboarding_Finished", 0), 1);
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("Some_Text", "")), "Grüße");

    // A null key is the key "", a null value the value "".
    lib.lm_setting_set_string(nullptr, "under the empty key");
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("", nullptr)), "under the empty key");
    lib.lm_setting_set_string("Some_Text", nullptr);
    // A stored empty text counts as present, so the default "x" is not returned.
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("Some_Text", "x")), "");

    // The settings' writer saves a change at once, off the calling thread.
    std::string content;
    EXPECT_TRUE(Eventually(
        [&] {
          std::ifstream file(c.folder / "settings.json");
          // Each poll opens the file afresh and replaces the old content; a file that is not there
          // yet reads as empty and the wait goes on. The last content is printed if the wait
          // fails.
          content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
          return content.find("\"Lumora_Theme\"") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << content;
    // The log's folder appears with its first line, written off the calling thread too.
    EXPECT_TRUE(Eventually([&] { return std::filesystem::is_directory(c.folder / "Logs"); },
                           std::chrono::seconds(10)));
  });
}

TEST(NativeInterface, CommitTypedValueWritesOnlyOnCommit) {
  // One call and what it must leave behind: `result` is the return value, and `value` is what the
  // out parameter holds afterwards. A refused call must leave the starting 42.5 in place.
  struct Case {
    const char* text;
    const char* unit;
    int32_t accepted;
    int32_t side;
    int32_t result;
    double value;
  };
  // Side 2 turns "3" into -3, while a typed minus sign with side 1 is refused. Also refused are
  // text that is no number, a null text, an unknown side such as 9, and valid text when `accepted`
  // is 0.
  const Case cases[] = {
      {"12.5", ".", 1, 0, 1, 12.5}, {"3", ".", 1, 2, 1, -3.0},         {"abc", ".", 1, 0, 0, 42.5},
      {"12", ".", 0, 0, 0, 42.5},   {nullptr, nullptr, 1, 0, 0, 42.5}, {"-4", ".", 1, 1, 0, 42.5},
      {"5", ".", 1, 9, 0, 42.5},
  };
  RunScenario({}, [&](ScenarioContext& c) {
    for (const Case& k : cases) {
      // Set again for each case and different from every committed value, so an untouched out
      // parameter can be told from a written one.
      double value = 42.5;
      EXPECT_EQ(c.lib.lm_commit_typed_value(k.text, k.unit, k.accepted, k.side, &value), k.result)
          << (k.text ? k.text : "<null>") << " side " << k.side;
      EXPECT_EQ(value, k.value) << (k.text ? k.text : "<null>");
    }
    // A null out pointer is allowed: the call still reports success and has nowhere to write.
    EXPECT_EQ(c.lib.lm_commit_typed_value("1", ".", 1, 0, nullptr), 1);
  });
}

TEST(NativeInterface, DiscoveryWithMockLightsGivesFourLights) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // Registered before discovery, or the single announcement could be posted with nobody
    // listening.
    lib.lm_set_lights_changed_callback(&ChangeRecorder::OnLightsChanged);
    EXPECT_EQ(lib.lm_light_count(), 0);
    EXPECT_EQ(lib.lm_real_lights_suppressed(), 1);
    lib.lm_start_discovery();
    // The count is right as soon as the call returns, with no polling; only the announcement
    // arrives later.
    ASSERT_EQ(lib.lm_light_count(), 4);
    // Posted once: the seeding adds its lights as one batch.
    ASSERT_TRUE(ChangeRecorder::Instance().WaitForLightsChanged(1));
    EXPECT_EQ(ChangeRecorder::Instance().LightsChangedCount(), 1);
    for (const char* id : {"mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"}) {
      const int32_t h = HandleOf(lib, id);
      ASSERT_GE(h, 0) << id;
      EXPECT_EQ(lib.lm_light_get_double(h, kSize), 50.0) << id;
      // Key 17 tells whether a light can be renamed: 0 for the mock lights here, 1 for the
      // showcase light in a later test.
      EXPECT_EQ(lib.lm_light_get_int(h, 17), 0) << "mock lights keep their names: " << id;
    }
    // Seeding again adds nothing: an id is present once.
    lib.lm_start_discovery();
    EXPECT_EQ(lib.lm_light_count(), 4);
  });
}

TEST(NativeInterface, ChangeFanOutOrders) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    auto& rec = ChangeRecorder::Instance();
    lib.lm_start_discovery();
    // Registered after discovery, so the record starts with the writes below.
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    const int32_t rgbww = HandleOf(lib, "mock-rgbww");
    ASSERT_GE(rgbww, 0);

    // Chooses a value the light does not already have, so that the write is a real change: 38 if
    // it stands at 37, otherwise 37. The later writes in this test do the same.
    const double brightness = lib.lm_light_get_double(rgbww, kBrightness) == 37.0 ? 38.0 : 37.0;
    lib.lm_light_set_double(rgbww, kBrightness, brightness);
    // The swatch key comes last in the sequence, so waiting for it means the whole sequence has
    // been recorded before it is compared.
    ASSERT_TRUE(SawKey(rgbww, kSwatch));
    EXPECT_THAT(OutputKeys(rgbww), ElementsAre(kBrightness, kSwatch));
    EXPECT_EQ(lib.lm_light_get_double(rgbww, kBrightness), brightness);

    // Tint alone changes no swatch: after a tint write and a brightness write, one 41 only.
    int32_t tinted = -1;
    for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
      // The last light with tint is taken. It may be the same light as `rgbww`, which is why the
      // record is cleared before the tint write.
      if (lib.lm_light_get_int(h, kHasTint) == 1) tinted = h;
    }
    ASSERT_GE(tinted, 0) << "a mock light with tint";
    rec.Clear();
    const double tint = lib.lm_light_get_double(tinted, kTint) == 20.0 ? 30.0 : 20.0;
    lib.lm_light_set_double(tinted, kTint, tint);
    ASSERT_TRUE(SawKey(tinted, kTint));
    // This write closes the observation: a swatch change caused by the tint would have been
    // recorded ahead of this one, so a count of exactly one shows that the tint caused none.
    lib.lm_light_set_double(tinted, kBrightness,
                            lib.lm_light_get_double(tinted, kBrightness) == 61.0 ? 62.0 : 61.0);
    ASSERT_TRUE(SawKey(tinted, kSwatch));
    const auto keys = OutputKeys(tinted);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kSwatch), 1) << ::testing::PrintToString(keys);
    EXPECT_EQ(keys.front(), kTint);

    rec.Clear();
    const uint32_t colour =
        lib.lm_light_get_color(rgbww, kColour) == 0xFF3366CCu ? 0xFFCC6633u : 0xFF3366CCu;
    lib.lm_light_set_color(rgbww, kColour, colour);
    ASSERT_TRUE(SawKey(rgbww, kSwatch));
    // The tone may follow as a change of its own (29, 41); the colour's run is one block.
    const auto colour_keys = OutputKeys(rgbww);
    // std::search wants these four keys next to each other and in this order. A record of 28, 27,
    // 43, 41, 29, 41 passes; one with 29 between 28 and 27 does not.
    const int32_t run[] = {kColour, 27, 43, kSwatch};
    EXPECT_NE(std::search(colour_keys.begin(), colour_keys.end(), std::begin(run), std::end(run)),
              colour_keys.end())
        << ::testing::PrintToString(colour_keys);
    EXPECT_EQ(std::count(colour_keys.begin(), colour_keys.end(), kColour), 1);
    EXPECT_EQ(lib.lm_light_get_color(rgbww, kColour), colour);
    EXPECT_EQ(lib.lm_light_get_color(rgbww, 27), 0u) << "only 28 and 41 are colours";
  });
}

TEST(NativeInterface, GroupCapabilityChangeAndGroupWrites) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    const std::string id = Take(lib, lib.lm_group_create("Desk"));
    const int32_t group = lib.lm_group_handle(id.c_str());
    // Group handles carry this bit, which keeps them apart from light handles counted up from 0.
    ASSERT_EQ(group & 0x40000000, 0x40000000) << group;
    // A member joining changes the group's capabilities: the capability keys, in this order.
    lib.lm_group_add_member(id.c_str(), "mock-rgbww");
    const int32_t capability_run[] = {30, 19, 31, 32, 33, 35, 44};
    const auto has_run = [](const std::vector<int32_t>& keys, const auto& run) {
      return std::search(keys.begin(), keys.end(), std::begin(run), std::end(run)) != keys.end();
    };
    // The handle is asked for again after the join, so the test does not assume that it stays the
    // same.
    const int32_t handle = lib.lm_group_handle(id.c_str());
    // The result is not checked here; if the wait runs out, the expectation below fails and prints
    // the keys that did arrive.
    ChangeRecorder::Instance().WaitFor([&](const auto& calls) {
      std::vector<int32_t> keys;
      for (const auto& [h, k] : calls) {
        // Only the group's own calls are collected, so announcements for other handles in between
        // do not break the run.
        if (h == handle) keys.push_back(k);
      }
      return has_run(keys, capability_run);
    });
    const auto keys = ChangeRecorder::Instance().KeysFor(handle);
    EXPECT_TRUE(has_run(keys, capability_run)) << ::testing::PrintToString(keys);

    // A write to the group reaches its member.
    const int32_t member = HandleOf(lib, "mock-rgbww");
    ChangeRecorder::Instance().Clear();
    const double level = lib.lm_light_get_double(member, kBrightness) == 71.0 ? 72.0 : 71.0;
    lib.lm_light_set_double(lib.lm_group_handle(id.c_str()), kBrightness, level);
    // Waits on the member's handle, not the group's, which shows that the write was passed on.
    ASSERT_TRUE(SawKey(member, kBrightness));
    EXPECT_EQ(lib.lm_light_get_double(member, kBrightness), level);
    EXPECT_EQ(lib.lm_light_get_double(lib.lm_group_handle(id.c_str()), kSize), 50.0);
  });
}

TEST(NativeInterface, HandlesThatNameNothingReadZeroAndIgnoreWrites) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    const int32_t count = lib.lm_light_count();
    // A negative handle, the group bit with no group behind it, the first handle past the last
    // light, and both ends of the integer range.
    for (int32_t h : {-1, 0x40000000, count, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(lib.lm_light_get_int(h, 20), 0) << h;
      EXPECT_EQ(lib.lm_light_get_double(h, kBrightness), 0.0) << h;
      EXPECT_EQ(lib.lm_light_get_double(h, kSize), 0.0) << h;
      EXPECT_EQ(lib.lm_light_get_color(h, kColour), 0u) << h;
      EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kId)), "") << h;
      EXPECT_EQ(lib.lm_light_tone_count(h), 0) << h;
      // The neutral answer here is 1, unlike the zeros of the other getters: a tone that does not
      // exist is not reported as inaccurate.
      EXPECT_EQ(lib.lm_light_tone_accurate(h, 0), 1) << h;
      // The writes, the rename and the removal must all do nothing, null texts included. HandleOf
      // still has to find the dimmer afterwards.
      lib.lm_light_set_double(h, kBrightness, 10);
      lib.lm_light_set_int(h, 20, 1);
      lib.lm_light_set_color(h, kColour, 0xFFFF0000u);
      lib.lm_light_set_string(h, 29, nullptr);
      lib.lm_light_rename(h, nullptr);
      lib.lm_light_remove(h);
    }
    // A real write afterwards is announced; nothing before it was.
    const int32_t dimmer = HandleOf(lib, "mock-dimmer");
    lib.lm_light_set_double(dimmer, kBrightness,
                            lib.lm_light_get_double(dimmer, kBrightness) == 11.0 ? 12.0 : 11.0);
    // Once this announcement is in, a change caused by one of the earlier calls would be in the
    // record too, so looking at every recorded handle is enough.
    ASSERT_TRUE(SawKey(dimmer, kBrightness));
    for (const auto& [h, key] : ChangeRecorder::Instance().Calls()) EXPECT_EQ(h, dimmer) << key;
  });
}

TEST(NativeInterface, TonesOfALight) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    const int32_t rgbww = HandleOf(lib, "mock-rgbww");
    const int32_t tones = lib.lm_light_tone_count(rgbww);
    ASSERT_GT(tones, 0);
    // The valid indexes are 0 to `tones` less one, so `tones` itself is the first one outside.
    // Text getters answer with an empty string there, the control getter with 0 and the accuracy
    // getter with 1.
    EXPECT_EQ(Take(lib, lib.lm_light_tone_id(rgbww, tones)), "");
    EXPECT_EQ(Take(lib, lib.lm_light_tone_label(rgbww, -1)), "");
    EXPECT_EQ(lib.lm_light_tone_control(rgbww, tones), 0);
    EXPECT_EQ(lib.lm_light_tone_accurate(rgbww, tones), 1);

    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    // Switched off and then given a tone at once: the two land in the order they were made.
    lib.lm_light_set_int(rgbww, 20, 0);
    const std::string last = Take(lib, lib.lm_light_tone_id(rgbww, tones - 1));
    lib.lm_light_select_tone(rgbww, last.c_str());
    // If the off switch were applied after the tone, the light would stay off and this wait would
    // run out. The failure message adds the log entries that mention "failed".
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_int(rgbww, 20) == 1; }))
        << "choosing " << last << " switches the light on; "
        << Take(lib, lib.lm_logs_query("failed", 2));
  });
}

// Atomic because the library may call back on a thread other than the one that reads the count.
std::atomic<int> replaced_calls{0};
void ReplacedCallback(int32_t, int32_t) { replaced_calls.fetch_add(1); }

TEST(NativeInterface, ASecondChangeCallbackReplacesTheFirst) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    const int32_t dimmer = HandleOf(lib, "mock-dimmer");
    const int32_t mixer = HandleOf(lib, "mock-mixer");
    lib.lm_set_change_callback(&ReplacedCallback);
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    lib.lm_light_set_double(dimmer, kBrightness, 33);
    // Waits for the swatch, the last key of a brightness write, so the first write is fully
    // announced before the callback is taken away.
    ASSERT_TRUE(SawKey(dimmer, kSwatch));
    EXPECT_EQ(replaced_calls.load(), 0);

    // Switched off: the change is lost, not queued.
    lib.lm_set_change_callback(nullptr);
    lib.lm_light_set_double(dimmer, kBrightness, 44);
    // With no callback set there is no announcement to wait for, so the value itself is polled
    // until the write has landed.
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_get_double(dimmer, kBrightness) == 44.0; }));
    ChangeRecorder::Instance().Clear();
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    // A different light is used on purpose. Its announcement proves that delivery works again, and
    // the dimmer's empty record then shows that the change to 44 was not held back and sent late.
    lib.lm_light_set_double(mixer, kBrightness, 55);
    ASSERT_TRUE(SawKey(mixer, kSwatch));
    EXPECT_TRUE(ChangeRecorder::Instance().KeysFor(dimmer).empty());
    EXPECT_EQ(replaced_calls.load(), 0);
  });
}

TEST(NativeInterface, RenameAnnouncesTheName) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    lib.lm_set_change_callback(&ChangeRecorder::OnChange);
    // A mock light ignores the rename, so the name read before and after must be equal. The
    // announcement of a rename that does take effect is checked with the showcase light in
    // MockPairingAndShowcaseLights.
    const int32_t dimmer = HandleOf(lib, "mock-dimmer");
    const std::string name = Take(lib, lib.lm_light_get_string(dimmer, 1));
    lib.lm_light_rename(dimmer, "Desk");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(dimmer, 1)), name) << "mock lights keep names";
  });
}

TEST(NativeInterface, ClaimTokensCountFromOne) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    const intptr_t first = lib.lm_lights_claim();
    const intptr_t second = lib.lm_lights_claim();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Releasing 0, or releasing the same token twice, must do no harm. The next claim still gives
    // 3, although token 1 is free by then.
    lib.lm_claim_release(0);
    lib.lm_claim_release(first);
    lib.lm_claim_release(first);
    EXPECT_EQ(lib.lm_lights_claim(), 3) << "tokens are never reused";
    lib.lm_note_interactive_launch();
    lib.lm_lights_set_backgrounded(1);
    lib.lm_lights_set_backgrounded(0);
  });
}

TEST(NativeInterface, MockPairingAndShowcaseLights) {
  const std::string showcase =
      R"({"lights":[{"id":"show-1","name":"Show One","kind":"dimmer","brand":"Elgato",)"
      R"("icon":"ElgatoKeyLightAir","connectivity":"WiFi","on":true,"brightness":40}]})";
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}, {"LUMORA_SHOWCASE", showcase}},
              [](ScenarioContext& c) {
                auto& lib = c.lib;
                EXPECT_EQ(lib.lm_mock_pairing_enabled(), 0);
                lib.lm_mock_pairing_set(1);
                EXPECT_EQ(lib.lm_mock_pairing_enabled(), 1);
                lib.lm_mock_pairing_set(0);
                // The default passed in is 1, so an answer of 0 can only come from the stored
                // setting. It also shows that the mock pairing calls and this setting share one
                // value.
                EXPECT_EQ(lib.lm_setting_get_bool("Debug_MockPairing", 1), 0);

                lib.lm_start_discovery();
                // Only the light described in the showcase text is present, since the mock set is
                // not asked for here.
                ASSERT_EQ(lib.lm_light_count(), 1);
                EXPECT_EQ(Take(lib, lib.lm_light_get_string(0, kId)), "show-1");
                EXPECT_EQ(lib.lm_light_get_double(0, kBrightness), 40.0);

                // A light that is no mock takes a custom name, trimmed; a blank one clears it.
                lib.lm_set_change_callback(&ChangeRecorder::OnChange);
                EXPECT_EQ(lib.lm_light_get_int(0, 17), 1);
                lib.lm_light_rename(0, "  Desk  ");
                EXPECT_EQ(Take(lib, lib.lm_light_get_string(0, 1)), "Desk");
                lib.lm_light_rename(0, nullptr);
                EXPECT_EQ(Take(lib, lib.lm_light_get_string(0, 1)), "Show One");
                // Two announcements of the name are expected, one for setting it and one for
                // clearing it. After both have arrived the full record is compared, so any further
                // key for this light would fail the test.
                ASSERT_TRUE(SawKey(0, 1, 2));
                EXPECT_THAT(ChangeRecorder::Instance().KeysFor(0), ElementsAre(1, 1));
              });
}

TEST(NativeInterface, IconDataForAnyNumber) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    const int32_t stops = lib.lm_icon_gloss_stop_count();
    ASSERT_GT(stops, 0);
    for (int32_t outside : {-1, stops}) {
      // An offset outside the range is NaN, which no real stop can have, whereas 0 could be a
      // valid offset. It is tested with isnan because NaN never compares equal, not even to
      // itself.
      EXPECT_TRUE(std::isnan(lib.lm_icon_gloss_stop_offset(outside))) << outside;
      EXPECT_EQ(lib.lm_icon_gloss_stop_color(outside), 0u) << outside;
    }
    EXPECT_FALSE(std::isnan(lib.lm_icon_gloss_stop_offset(stops - 1)));
    struct Opacity {
      int32_t lit;
      double opacity;
    };
    // Only 0 counts as unlit and gives 0.25; any other number, negative ones included, gives full
    // opacity.
    for (const Opacity& o :
         {Opacity{0, 0.25}, Opacity{1, 1.0}, Opacity{2, 1.0}, Opacity{-1, 1.0}}) {
      EXPECT_EQ(lib.lm_icon_gloss_opacity(o.lit), o.opacity) << o.lit;
    }
    EXPECT_EQ(lib.lm_icon_box_width(), 32.0);
    EXPECT_EQ(lib.lm_icon_box_height(), 32.0);
    EXPECT_EQ(lib.lm_icon_unlit_color(), 0xFF121B2Bu);
    // Compared exactly, so the library has to return the same double as this division; a constant
    // shortened to a few decimals would fail.
    EXPECT_EQ(lib.lm_icon_gloss_centre_fraction(), 13.0 / 48.0);
    EXPECT_EQ(lib.lm_icon_gloss_radius_fraction(), 35.0 / 48.0);
    // A number outside the catalogue answers with the default entry, not with zeros.
    EXPECT_NE(lib.lm_icon_width(0), 0.0);
    EXPECT_EQ(lib.lm_icon_width(987654), lib.lm_icon_width(0));
    EXPECT_EQ(lib.lm_icon_x(-3), lib.lm_icon_x(0));
    EXPECT_EQ(lib.lm_icon_shape(987654), lib.lm_icon_shape(0));
    EXPECT_EQ(Take(lib, lib.lm_icon_asset(987654)), Take(lib, lib.lm_icon_asset(0)));
  });
}

TEST(NativeInterface, LogWriteQueryAndExport) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // A level out of range and a null category are still accepted: the entry is found below at
    // level 1 under the category "app".
    lib.lm_log_write(7, nullptr, "marker-one from the app");
    lib.lm_log_write(3, "ui", "");
    lib.lm_log_write(3, "ui", nullptr);
    lib.lm_log_write(2, "ui", "marker-two warning");
    // The search ignores case, and a minimum level below the range lets every level through, so
    // both markers are counted.
    const std::string all = Take(lib, lib.lm_logs_query("MARKER-", -5));
    EXPECT_THAT(all, HasSubstr("\"total\":2"));
    EXPECT_THAT(all, HasSubstr("\"category\":\"app\",\"subcategory\":\"\",\"message\":"
                               "\"marker-one from the app\""));
    EXPECT_THAT(all, HasSubstr("\"level\":1"));
    // A minimum above every level finds nothing, even though the text matches.
    EXPECT_THAT(Take(lib, lib.lm_logs_query("marker-", 9)), HasSubstr("\"total\":0"));
    // A null search text filters nothing out, so the level alone decides and the warning is found.
    EXPECT_THAT(Take(lib, lib.lm_logs_query(nullptr, 2)), HasSubstr("marker-two"));

    EXPECT_EQ(lib.lm_logs_export(nullptr), 0);
    EXPECT_EQ(lib.lm_logs_export(""), 0);
    const auto archive = c.folder / "logs.zip";
    EXPECT_EQ(lib.lm_logs_export(archive.c_str()), 1);
    EXPECT_GT(std::filesystem::file_size(archive), 0u);
    // The export reports failure for a path in a folder that does not exist, and it must not
    // create that folder along the way.
    EXPECT_EQ(lib.lm_logs_export((c.folder / "no-such-folder" / "x.zip").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(c.folder / "no-such-folder"));
  });
}

TEST(NativeInterface, FailedConstructionStaysFailedAndEveryCallFallsBack) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    // The settings path is a folder: the store cannot read it, so the facade is not built.
    const auto blocked = c.folder / "blocked";
    // The library builds its facade on the first call that needs it, so changing the settings path
    // here, before any such call, still takes effect.
    std::filesystem::create_directories(blocked);
    ::setenv("LUMORA_SETTINGS_PATH", blocked.c_str(), 1);

    EXPECT_EQ(lib.lm_light_count(), 0);
    EXPECT_EQ(lib.lm_light_get_int(0, 20), 0);
    // Compared as a raw pointer because this failure gives null, not the empty string that an
    // unknown handle gives in a working library.
    EXPECT_EQ(lib.lm_light_get_string(0, 0), nullptr);
    // The fallback is a plain 0, not the caller's default of 5, while the string getter below does
    // return its default.
    EXPECT_EQ(lib.lm_setting_get_int("Lumora_Theme", 5), 0);
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("k", "the default")), "the default");
    EXPECT_EQ(lib.lm_shutdown(), 0);
    // Tokens start at 1 when the library works, so a caller can tell a failed claim by its value.
    EXPECT_EQ(lib.lm_lights_claim(), 0) << "0 is never a valid token";
    lib.lm_light_set_double(0, kBrightness, 10);
    // Functions that need no facade still answer.
    EXPECT_EQ(Take(lib, lib.lm_app_version()), "2.0.0");

    // Each of the three functions looked up here was called once above, so exactly one entry per
    // name is expected. The entries carry the function's name without its prefix and the category
    // "seam".
    const std::string failures = Take(lib, lib.lm_logs_query("LightGetInt failed: ", 3));
    EXPECT_THAT(failures, HasSubstr("\"total\":1")) << failures;
    EXPECT_THAT(failures, HasSubstr("\"category\":\"seam\""));
    EXPECT_THAT(Take(lib, lib.lm_logs_query("LightCount failed: ", 3)), HasSubstr("\"total\":1"));
    EXPECT_THAT(Take(lib, lib.lm_logs_query("SettingGetString failed: ", 3)),
                HasSubstr("\"total\":1"));
  });
}

}  // namespace
}  // namespace lumora::testing

namespace lumora::testing {
namespace {

TEST(NativeInterface, UsageCountsReachTheSettingsFileByTheEndOfTheQuit) {
  RunScenario(
      {{"LUMORA_MOCK_LIGHTS", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
        auto& lib = c.lib;
        lib.lm_set_change_callback(&ChangeRecorder::OnChange);
        lib.lm_start_discovery();
        ASSERT_GT(lib.lm_light_count(), 0);
        // The id is read while the library is still running, since it is part of the settings key
        // looked for after the shutdown.
        const std::string id = Take(lib, lib.lm_light_get_string(0, 0));
        lib.lm_light_set_double(0, 22, 37.0);
        // Quitting before the write was applied could leave nothing to count, so the brightness
        // announcement is awaited first.
        ASSERT_TRUE(ChangeRecorder::Instance().WaitFor([](const auto& calls) {
          return std::find(calls.begin(), calls.end(), std::pair<int32_t, int32_t>{0, 22}) !=
                 calls.end();
        }));
        EXPECT_EQ(lib.lm_shutdown(), 1);
        // The counts are written off the apply path; the quit flushes them.
        std::ifstream in(c.folder / "settings.json");
        // The file is read once, without polling, because the counts must be on disk when the
        // shutdown returns. The extra parentheses keep this line from being parsed as a function
        // declaration, and the empty braces are the end-of-stream iterator.
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The count is stored as text, and it is "1" because the light's brightness was written
        // once.
        EXPECT_THAT(text, HasSubstr("\"light." + id + ".usage.brightness\": \"1\"")) << text;
      });
}

}  // namespace
}  // namespace lumora::testing
