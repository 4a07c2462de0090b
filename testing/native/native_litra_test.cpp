// Litra lights through the C interface: mock pairing plugs the fake Beam LX into the engine's
// Litra discovery, and its two lights, their writes, refreshes and removal are read back through
// the exports. The fake's own state is seen through the test hook the engine calls for every
// report the fake takes. None of this computer's HID devices is listed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/lights/litra/mock_litra_test_hook.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kTemperature = 26;

constexpr char kBeam[] = "litra-c903-MOCKBEAMLX01";
constexpr char kBacklight[] = "litra-c903-MOCKBEAMLX01-backlight";

// A sweep comes every 3 s, a refresh every 5 s; a value a write overtook waits for the next.
constexpr milliseconds kSweepWait(5000);
constexpr milliseconds kRefreshWait(15000);

// What the fake Beam LX took, in order: one entry per report, with its state after it.
class FakeWatch {
 public:
  struct Taken {
    std::vector<std::uint8_t> report;
    int32_t lumens, kelvin, backlight_percent, on;
  };

  static FakeWatch& Instance() {
    static FakeWatch watch;
    return watch;
  }
  void Add(Taken taken) {
    std::lock_guard lock(mu_);
    taken_.push_back(std::move(taken));
    cv_.notify_all();
  }
  std::size_t Count() const {
    std::lock_guard lock(mu_);
    return taken_.size();
  }
  // The first report from `from` on that `match` accepts, waiting up to `limit` for it.
  std::optional<Taken> WaitFor(std::size_t from, const std::function<bool(const Taken&)>& match,
                               milliseconds limit) {
    std::unique_lock lock(mu_);
    std::optional<Taken> found;
    cv_.wait_for(lock, limit, [&] {
      for (std::size_t i = from; i < taken_.size(); ++i) {
        if (match(taken_[i])) {
          found = taken_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Taken> taken_;
};

// The light feature of the fake sits at index 6; the function is the high nibble of byte 3.
bool IsLightCommand(const FakeWatch::Taken& t, int function) {
  return t.report.size() > 5 && t.report[2] == 6 && (t.report[3] >> 4) == function;
}

// Polls a condition that no callback announces, for up to `limit`.
bool Eventually(const std::function<bool()>& condition, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

std::optional<int32_t> HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return std::nullopt;
}

}  // namespace
}  // namespace lumora::testing

// Exported from this program (see CMakeLists.txt), where the engine looks it up.
extern "C" __attribute__((visibility("default"))) void lumora_test_mock_litra_report(
    const uint8_t* report, size_t length, int32_t lumens, int32_t kelvin, int32_t backlight_percent,
    int32_t on) {
  lumora::testing::FakeWatch::Instance().Add(
      {{report, report + length}, lumens, kelvin, backlight_percent, on});
}
static_assert(
    std::is_same_v<decltype(&lumora_test_mock_litra_report), lumora_mock_litra_test_hook>);

namespace lumora::testing {
namespace {

TEST(NativeLitra, MockPairingPlugsTheFakeBeamLxInAndOut) {
  RunScenario({{"LUMORA_LITRA_TEST_NO_HID", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeWatch& fake = FakeWatch::Instance();
    lib.lm_mock_pairing_set(1);
    lib.lm_start_litra();
    lib.lm_start_litra();  // a second start changes nothing
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == 2; }, kSweepWait));
    const std::optional<int32_t> beam = HandleOf(lib, kBeam);
    const std::optional<int32_t> backlight = HandleOf(lib, kBacklight);
    ASSERT_TRUE(beam && backlight);
    const int32_t h = *beam;
    const int32_t b = *backlight;

    // The fake's state as it starts: 120 lm of the Beam LX's 30 to 400, 4500 K, off; 50 %.
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kName)), "Logi Litra Beam LX");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(b, kName)), "Logi Litra Beam LX backlight");
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kBrightness), 24.0);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kTemperature), 4500.0);
    EXPECT_EQ(lib.lm_light_get_int(h, kIsOn), 0);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(b, kBrightness), 50.0);

    // Each write reaches the fake as the device's own unit and step.
    std::size_t from = fake.Count();
    lib.lm_light_set_double(h, kBrightness, 25.0);
    const auto lumens = fake.WaitFor(
        from, [](const FakeWatch::Taken& t) { return IsLightCommand(t, 4); }, kSweepWait);
    ASSERT_TRUE(lumens) << "the brightness never reached the fake";
    EXPECT_EQ(lumens->lumens, 122);
    from = fake.Count();
    lib.lm_light_set_double(h, kTemperature, 2850.0);
    const auto kelvin = fake.WaitFor(
        from, [](const FakeWatch::Taken& t) { return IsLightCommand(t, 9); }, kSweepWait);
    ASSERT_TRUE(kelvin) << "the temperature never reached the fake";
    EXPECT_EQ(kelvin->kelvin, 2800);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kTemperature), 2850.0) << "as asked, until read";

    // A refresh reads back what the fake holds: 2800 K, and 122 lm as 25 %.
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_double(h, kTemperature) == 2800.0; },
                           kRefreshWait))
        << "no refresh brought the device's temperature";
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kBrightness), 25.0);

    // Mock pairing off: the next sweep unplugs the fake, and both lights go.
    lib.lm_mock_pairing_set(0);
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_count() == 0; }, kSweepWait));
    EXPECT_EQ(HandleOf(lib, kBeam), std::nullopt);

    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
