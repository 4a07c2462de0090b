// Elgato network lights through the C interface: the app's browse feed hands the engine a fake
// light on a loopback address, and the light's appearance, writes, refreshes and outages are read
// back through the exports only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/elgato/fake_elgato_light.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kBrightness = 22;
constexpr int32_t kTemperature = 26;
constexpr int32_t kUnavailable = 0;
constexpr int32_t kReady = 2;

constexpr milliseconds kWait(5000);

// The change callback has no state of its own: one watch per child process. Each announcement
// carries the number of state reads the fake had answered by then, so a test can tell how many
// refreshes it took.
class Watch {
 public:
  struct Call {
    int32_t handle;
    int32_t key;
    std::size_t reads;
  };

  static Watch& Instance() {
    static Watch watch;
    return watch;
  }
  static void OnChange(int32_t handle, int32_t key) {
    Watch& w = Instance();
    std::lock_guard lock(w.mu_);
    w.calls_.push_back({handle, key, w.fake_ ? w.fake_->GetCount("lights") : 0});
    w.cv_.notify_all();
  }
  static void OnLightsChanged() {
    Watch& w = Instance();
    std::lock_guard lock(w.mu_);
    ++w.lights_changed_;
    w.cv_.notify_all();
  }

  void Follow(const FakeElgatoLight* fake) {
    std::lock_guard lock(mu_);
    fake_ = fake;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    calls_.clear();
  }
  // The first announcement of the key since Clear, waiting up to kWait for it.
  std::optional<Call> WaitForKey(int32_t handle, int32_t key) {
    std::unique_lock lock(mu_);
    std::optional<Call> found;
    cv_.wait_for(lock, kWait, [&] {
      for (const Call& c : calls_) {
        if (c.handle == handle && c.key == key) {
          found = c;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  int CountOf(int32_t handle, int32_t key) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const Call& c : calls_) n += c.handle == handle && c.key == key ? 1 : 0;
    return n;
  }
  bool WaitForLightsChanged() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return lights_changed_ > 0; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
  int lights_changed_ = 0;
  const FakeElgatoLight* fake_ = nullptr;
};

TEST(NativeElgato, AFedLightAppearsTakesWritesFollowsTheDeviceAndItsOutages) {
  // Pauses of 50 ms instead of seconds; the feed is engaged before anything starts, so the
  // engine's own mDNS is never asked.
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeElgatoLight fake("127.0.0.23");
    Watch& watch = Watch::Instance();
    watch.Follow(&fake);
    lib.lm_set_change_callback(&Watch::OnChange);
    lib.lm_set_lights_changed_callback(&Watch::OnLightsChanged);

    const std::string name = fake.GetInfo().display_name;
    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    lib.lm_elgato_browse_add(name.c_str(), fake.Address().c_str(), fake.Port());
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    lib.lm_start_elgato();  // a second start changes nothing

    ASSERT_TRUE(watch.WaitForLightsChanged());
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == 1; }));
    const int32_t h = 0;
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kId)), "elgato-127.0.0.23");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kName)), name);
    EXPECT_EQ(lib.lm_light_get_int(h, kAvailability), kReady);

    // A brightness write is one PUT, and two state reads later still one.
    fake.ClearRequests();
    lib.lm_light_set_double(h, kBrightness, 60.0);
    ASSERT_TRUE(fake.WaitForPuts(1, kWait));
    const std::size_t reads_after_put = fake.GetCount("lights");
    ASSERT_TRUE(Eventually([&] { return fake.GetCount("lights") >= reads_after_put + 2; }));
    const auto puts = fake.Puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_NE(puts[0].body.find("\"brightness\":60"), std::string::npos) << puts[0].body;
    EXPECT_EQ(fake.GetState().brightness, 60);

    // A change made on the device shows within one refresh: the read in flight may have seen the
    // old state, the next one sees the new.
    watch.Clear();
    const std::size_t reads_before_change = fake.GetCount("lights");
    FakeElgatoLight::State state = fake.GetState();
    state.temperature = 250;  // 4000 K
    fake.SetState(state);
    const auto changed = watch.WaitForKey(h, kTemperature);
    ASSERT_TRUE(changed) << "the device's temperature was never announced";
    EXPECT_LE(changed->reads, reads_before_change + 2);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kTemperature), 4000.0);

    // Missed reads: unavailable by the second miss, announced once; one good read brings it back.
    watch.Clear();
    const std::size_t reads_before_outage = fake.GetCount("lights");
    fake.SetStatus("lights", 500);
    const auto lost = watch.WaitForKey(h, kAvailability);
    ASSERT_TRUE(lost) << "the outage was never announced";
    EXPECT_EQ(lib.lm_light_get_int(h, kAvailability), kUnavailable);
    EXPECT_LE(lost->reads, reads_before_outage + 3) << "in flight, then two misses";
    const std::size_t reads_during_outage = fake.GetCount("lights");
    ASSERT_TRUE(Eventually([&] { return fake.GetCount("lights") >= reads_during_outage + 2; }));
    EXPECT_EQ(watch.CountOf(h, kAvailability), 1) << "further misses announce nothing";

    watch.Clear();
    const std::size_t reads_before_recovery = fake.GetCount("lights");
    fake.SetStatus("lights", std::nullopt);
    const auto back = watch.WaitForKey(h, kAvailability);
    ASSERT_TRUE(back) << "the recovery was never announced";
    EXPECT_EQ(lib.lm_light_get_int(h, kAvailability), kReady);
    EXPECT_LE(back->reads, reads_before_recovery + 2) << "in flight, then one good read";
    EXPECT_EQ(lib.lm_light_count(), 1) << "the light was never re-added";

    lib.lm_set_change_callback(nullptr);
    lib.lm_set_lights_changed_callback(nullptr);
    watch.Follow(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// The brightness values of a light's PUTs, in the order the fake received them.
std::vector<int> PutBrightnesses(const FakeElgatoLight& fake) {
  std::vector<int> values;
  for (const auto& put : fake.Puts()) {
    const auto at = put.body.find("\"brightness\":");
    if (at != std::string::npos) values.push_back(std::stoi(put.body.substr(at + 13)));
  }
  return values;
}

TEST(NativeElgato, WritesFromEightThreadsToTwentyLightsKeepEachLightsOrderAndEndAtTheLast) {
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    constexpr int kLights = 20;
    constexpr int kThreads = 8;
    constexpr int kWrites = 1000;
    std::vector<std::unique_ptr<FakeElgatoLight>> fakes;
    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    for (int i = 0; i < kLights; ++i) {
      fakes.push_back(std::make_unique<FakeElgatoLight>("127.0.0." + std::to_string(30 + i)));
      const auto& fake = *fakes.back();
      lib.lm_elgato_browse_add(("Light " + std::to_string(i)).c_str(), fake.Address().c_str(),
                               fake.Port());
    }
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == kLights; }, kWait));

    // Handle of each fake, by the light's id.
    std::vector<int32_t> handle_of(kLights, -1);
    for (int32_t h = 0; h < kLights; ++h) {
      const std::string id = Take(lib, lib.lm_light_get_string(h, kId));
      for (int i = 0; i < kLights; ++i) {
        if (id == "elgato-" + fakes[i]->Address()) handle_of[i] = h;
      }
    }
    for (int i = 0; i < kLights; ++i) {
      ASSERT_NE(handle_of[i], -1) << i;
      ASSERT_EQ(lib.lm_light_get_int(handle_of[i], kAvailability), kReady) << i;
      fakes[i]->ClearRequests();
    }

    // Each light is written by one thread, with rising values, so its order is the thread's.
    std::vector<int> last(kLights, 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        std::vector<int> own;
        for (int light = t; light < kLights; light += kThreads) own.push_back(light);
        for (int n = 0; n < kWrites / kThreads; ++n) {
          const int light = own[static_cast<std::size_t>(n) % own.size()];
          lib.lm_light_set_double(handle_of[light], kBrightness, ++last[light]);
        }
      });
    }
    for (auto& w : writers) w.join();

    for (int i = 0; i < kLights; ++i) {
      SCOPED_TRACE("light " + std::to_string(i));
      ASSERT_GT(last[i], 0);
      ASSERT_TRUE(Eventually([&] { return fakes[i]->GetState().brightness == last[i]; }, kWait))
          << "ends at " << fakes[i]->GetState().brightness << ", last written " << last[i];
      const std::vector<int> values = PutBrightnesses(*fakes[i]);
      ASSERT_FALSE(values.empty());
      EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "a PUT overtook an earlier one";
      EXPECT_EQ(values.back(), last[i]);
    }
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// One thread writes two lights directly and, in between, the group they form: whichever way a
// write takes, each light's PUTs follow the order the writes were made in.
TEST(NativeElgato, DirectAndGroupWritesReachEachLightInTheOrderMade) {
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    constexpr int kLights = 2;
    constexpr int kRounds = 99;  // brightness 1 to 99, one value per write
    std::vector<std::unique_ptr<FakeElgatoLight>> fakes;
    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    for (int i = 0; i < kLights; ++i) {
      fakes.push_back(std::make_unique<FakeElgatoLight>("127.0.0." + std::to_string(60 + i)));
      const auto& fake = *fakes.back();
      lib.lm_elgato_browse_add(("Light " + std::to_string(i)).c_str(), fake.Address().c_str(),
                               fake.Port());
    }
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == kLights; }, kWait));

    const std::string group = Take(lib, lib.lm_group_create("Desk"));
    std::vector<int32_t> handle_of(kLights, -1);
    for (int32_t h = 0; h < kLights; ++h) {
      const std::string id = Take(lib, lib.lm_light_get_string(h, kId));
      for (int i = 0; i < kLights; ++i) {
        if (id == "elgato-" + fakes[i]->Address()) handle_of[i] = h;
      }
      lib.lm_group_add_member(group.c_str(), id.c_str());
    }
    const int32_t group_handle = lib.lm_group_handle(group.c_str());
    ASSERT_GE(group_handle, 0);
    for (int i = 0; i < kLights; ++i) {
      ASSERT_NE(handle_of[i], -1) << i;
      ASSERT_TRUE(Eventually(
          [&] { return lib.lm_light_get_int(handle_of[i], kAvailability) == kReady; }, kWait));
      fakes[i]->ClearRequests();
    }

    // Rising values: the group takes every third, each light the others in turn.
    std::vector<int> last(kLights, 0);
    for (int value = 1; value <= kRounds; ++value) {
      if (value % 3 == 0) {
        lib.lm_light_set_double(group_handle, kBrightness, value);
        for (int& l : last) l = value;
      } else {
        const int light = value % kLights;
        lib.lm_light_set_double(handle_of[light], kBrightness, value);
        last[light] = value;
      }
    }

    for (int i = 0; i < kLights; ++i) {
      SCOPED_TRACE("light " + std::to_string(i));
      ASSERT_TRUE(Eventually([&] { return fakes[i]->GetState().brightness == last[i]; }, kWait))
          << "ends at " << fakes[i]->GetState().brightness << ", last written " << last[i];
      const std::vector<int> values = PutBrightnesses(*fakes[i]);
      ASSERT_FALSE(values.empty());
      EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << "a PUT overtook an earlier one";
      EXPECT_EQ(values.back(), last[i]);
    }
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
