// Eight threads calling the exports with random handles, keys and texts (null, empty, long,
// invalid UTF-8) while mock lights come and go; groups and the navigator are laid out, edited and
// dropped on from every thread at once. Passes when nothing crashes or hangs; run it under
// the sanitizer builds for reports. LUMORA_NATIVE_STRESS_SECONDS lengthens it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

NativeBinding* bound = nullptr;
std::atomic<long> callbacks{0};

// As the app would: re-read what was announced, from the engine thread, without waiting.
void ReRead(int32_t handle, int32_t key) {
  callbacks.fetch_add(1, std::memory_order_relaxed);
  bound->lm_light_get_double(handle, key);
  bound->lm_string_free(bound->lm_light_get_string(handle, key));
}
void ReCount() { bound->lm_light_count(); }
// As the app answers a groups change: lay the navigator out again, here and now.
void ReLayOut() {
  const int32_t rows = bound->lm_nav_layout("Stress_Order", "");
  if (rows > 0) bound->lm_string_free(bound->lm_nav_row_id(rows - 1));
}

std::chrono::milliseconds StressLength() {
  if (const char* s = std::getenv("LUMORA_NATIVE_STRESS_SECONDS")) {
    return std::chrono::milliseconds(static_cast<long>(std::atof(s) * 1000));
  }
  return std::chrono::milliseconds(2000);
}

void Hammer(NativeBinding& lib, unsigned seed, std::chrono::steady_clock::time_point until,
            std::atomic<long>& calls) {
  std::mt19937 rng(seed);
  const std::string long_text(70000, 'x');
  const std::string bad_utf8 = "\xff\xfe\xc3(\xed\xa0\x80";
  const char* texts[] = {nullptr,
                         "",
                         "white",
                         "colour",
                         "rgbw",
                         long_text.c_str(),
                         bad_utf8.c_str(),
                         "Lights_KeepConnected",
                         "12,5"};
  const int32_t handles[] = {-1, 0, 1, 2, 3, 4, 0x40000000, 0x40000001, INT32_MIN, INT32_MAX};
  const char* row_ids[] = {nullptr,      "",     "mock-dimmer",        "mock-rgbww",
                           "mock-mixer", "grp:", "grp:group-00000000", bad_utf8.c_str()};
  auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
  auto key = [&] { return static_cast<int32_t>(rng() % 48) - 1; };
  auto value = [&] {
    const double values[] = {-1e300, -5, 0, 12.5, 50, 100, 6500, 1e300, NAN, INFINITY};
    return pick(values);
  };
  while (std::chrono::steady_clock::now() < until) {
    const int32_t h = pick(handles);
    unsigned what = rng() % 25;
    // Each apply records usage with a durable settings write: at full rate they would queue up
    // for the whole run and no change would ever come back.
    if (what >= 4 && what <= 9 && rng() % 32 != 0) what = 24;
    switch (what) {
      case 0:
        lib.lm_string_free(lib.lm_light_get_string(h, key()));
        break;
      case 1:
        lib.lm_light_get_int(h, key());
        break;
      case 2:
        lib.lm_light_get_double(h, key());
        break;
      case 3:
        lib.lm_light_get_color(h, key());
        break;
      case 4:
        lib.lm_light_set_int(h, key(), static_cast<int32_t>(rng()));
        break;
      case 5:
        lib.lm_light_set_double(h, key(), value());
        break;
      case 6:
        lib.lm_light_set_color(h, key(), static_cast<uint32_t>(rng()));
        break;
      case 7:
        lib.lm_light_set_string(h, key(), pick(texts));
        break;
      case 8:
        lib.lm_light_select_tone(h, pick(texts));
        break;
      case 9:
        lib.lm_light_rename(h, pick(texts));
        break;
      case 10: {
        const int32_t index = static_cast<int32_t>(rng() % 6) - 1;
        lib.lm_light_tone_count(h);
        lib.lm_string_free(lib.lm_light_tone_id(h, index));
        lib.lm_string_free(lib.lm_light_tone_label(h, index));
        lib.lm_light_tone_control(h, index);
        lib.lm_light_tone_accurate(h, index);
        break;
      }
      case 11:
        lib.lm_string_free(lib.lm_setting_get_string(pick(texts), pick(texts)));
        break;
      case 12:
        // Every settings write rewrites the file durably: rarer, or they starve the rest.
        if (rng() % 8 == 0) lib.lm_setting_set_string(pick(texts), pick(texts));
        break;
      case 13:
        lib.lm_setting_get_bool(pick(texts), static_cast<int32_t>(rng()));
        break;
      case 14:
        if (rng() % 8 == 0) lib.lm_setting_set_bool(pick(texts), static_cast<int32_t>(rng() % 2));
        break;
      case 15:
        // Lights leave and come back now and then, moving every handle.
        if (rng() % 16 == 0) lib.lm_mock_hardware_set(static_cast<int32_t>(rng() % 2));
        break;
      case 16: {
        // Group churn: members move in and out while their handles are used.
        char* group = lib.lm_group_id(0);
        const char* members[] = {"mock-dimmer", "mock-rgbww", "mock-mixer"};
        if (rng() % 2 == 0) {
          lib.lm_group_add_member(group, pick(members));
        } else {
          lib.lm_group_remove_member(pick(members));
        }
        lib.lm_string_free(group);
        lib.lm_start_discovery();
        break;
      }
      case 17: {
        double out = 0;
        lib.lm_commit_typed_value(pick(texts), pick(texts), static_cast<int32_t>(rng() % 2),
                                  static_cast<int32_t>(rng() % 4), &out);
        break;
      }
      case 18: {
        // Levels up to Info (and an unknown one, read as Info): warnings would flood stderr.
        const int32_t levels[] = {-1, 0, 1, 7};
        lib.lm_log_write(pick(levels), pick(texts), pick(texts));
        break;
      }
      case 19:
        lib.lm_set_change_callback(rng() % 4 == 0 ? nullptr : &ReRead);
        break;
      case 20:
        lib.lm_set_lights_changed_callback(rng() % 4 == 0 ? nullptr : &ReCount);
        break;
      case 21: {
        // The navigator's reads, under another order key now and then (none drops it).
        const char* keys[] = {"Stress_Order", "Stress_Order", "Stress_Order", "Other_Order", ""};
        const int32_t rows = lib.lm_nav_layout(pick(keys), rng() % 2 ? "" : pick(texts));
        const int32_t index = rows > 0 ? static_cast<int32_t>(rng() % (rows + 1)) : -1;
        lib.lm_string_free(lib.lm_nav_row_id(index));
        lib.lm_nav_row_kind(index);
        const std::string over = Take(lib, lib.lm_nav_row_id(index));
        lib.lm_nav_drop_decide(pick(row_ids), static_cast<int32_t>(rng() % 7) - 1, over.c_str(),
                               static_cast<int32_t>(rng() % 5) - 1);
        lib.lm_string_free(lib.lm_nav_drop_string(static_cast<int32_t>(rng() % 4) - 1));
        lib.lm_nav_drop_int(static_cast<int32_t>(rng() % 3));
        break;
      }
      case 22:
        // Drops and grouping write the order and the groups durably: rarer.
        if (rng() % 16 != 0) break;
        if (rng() % 2 == 0) {
          // Rows of the last layout, folders included, whichever thread laid it out.
          const std::string dragged = Take(lib, lib.lm_nav_row_id(static_cast<int32_t>(rng() % 6)));
          const std::string over = Take(lib, lib.lm_nav_row_id(static_cast<int32_t>(rng() % 6)));
          lib.lm_string_free(lib.lm_nav_drop_perform(
              rng() % 4 == 0 ? pick(row_ids) : dragged.c_str(), static_cast<int32_t>(rng() % 5),
              over.c_str(), static_cast<int32_t>(rng() % 3)));
        } else {
          const char* pairs[] = {"mock-dimmer,mock-rgbww", "mock-mixer", "mock-rgbww,mock-mixer",
                                 nullptr};
          lib.lm_string_free(lib.lm_nav_group_lights(pick(pairs)));
        }
        break;
      case 23: {
        // Every group function; folders are made and removed so that some come and go.
        const int32_t count = lib.lm_group_count();
        const std::string id = Take(lib, lib.lm_group_id(static_cast<int32_t>(rng() % 4) - 1));
        lib.lm_string_free(lib.lm_group_name(id.c_str()));
        lib.lm_group_handle(id.c_str());
        lib.lm_string_free(lib.lm_group_of(pick(row_ids)));
        if (rng() % 16 != 0) break;
        switch (rng() % 5) {
          case 0:
            if (count < 4) lib.lm_string_free(lib.lm_group_create(pick(texts)));
            break;
          case 1:
            if (count > 1) lib.lm_group_delete(id.c_str());
            break;
          case 2:
            lib.lm_group_rename(id.c_str(), pick(texts));
            break;
          case 3:
            lib.lm_group_add_member(id.c_str(), pick(row_ids));
            break;
          default:
            lib.lm_set_groups_changed_callback(rng() % 4 == 0 ? nullptr : &ReLayOut);
            break;
        }
        break;
      }
      default:
        lib.lm_light_count();
        break;
    }
    calls.fetch_add(1, std::memory_order_relaxed);
  }
}

TEST(NativeStress, EightThreadsOfRandomCalls) {
  RunScenario(
      {{"LUMORA_MOCK_LIGHTS", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
      [](ScenarioContext& c) {
        bound = &c.lib;
        c.lib.lm_start_discovery();
        // One group, so that group handles name something too.
        c.lib.lm_string_free(c.lib.lm_group_create("Stress"));
        std::atomic<long> calls{0};
        const auto until = std::chrono::steady_clock::now() + StressLength();
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < 8; ++i) {
          threads.emplace_back([&, i] { Hammer(c.lib, 1234u + i, until, calls); });
        }
        for (auto& t : threads) t.join();
        c.lib.lm_set_change_callback(nullptr);
        c.lib.lm_set_lights_changed_callback(nullptr);
        c.lib.lm_set_groups_changed_callback(nullptr);
        EXPECT_EQ(c.lib.lm_shutdown(), 1);
        std::printf("stress: %ld calls, %ld change callbacks in %lld ms\n", calls.load(),
                    callbacks.load(), static_cast<long long>(StressLength().count()));
      },
      std::chrono::seconds(600));
}

}  // namespace
}  // namespace lumora::testing
