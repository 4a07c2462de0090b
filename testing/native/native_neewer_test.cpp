// Neewer lights through the built library, as the app drives them: the fake Bluetooth host
// registered through the library's own host contract, a simulated Neewer light behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/base/runtime/clock.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/simulated_neewer_light.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kColour = 28;
constexpr int32_t kModel = 40;
constexpr int32_t kReady = 2;

bool Eventually(const std::function<bool()>& condition, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

std::optional<int32_t> HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return std::nullopt;
}

FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

// The frames the light took from `from` on whose tag is `tag`.
std::optional<Bytes> FrameAfter(const SimulatedNeewerLight& light, std::size_t from,
                                std::uint8_t tag) {
  const auto frames = light.Frames();
  for (std::size_t i = from; i < frames.size(); ++i) {
    if (frames[i].size() > 1 && frames[i][1] == tag) return frames[i];
  }
  return std::nullopt;
}

Bytes Framed(std::uint8_t tag, Bytes payload) {
  Bytes out = {0x78, tag, static_cast<std::uint8_t>(payload.size())};
  out.insert(out.end(), payload.begin(), payload.end());
  std::uint8_t sum = 0;
  for (auto b : out) sum = static_cast<std::uint8_t>(sum + b);
  out.push_back(sum);
  return out;
}

TEST(NativeNeewer, AnAdvertisedLightIsDrivenOverTheHostContract) {
  RunScenario(
      {},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
        SimulatedNeewerLight light(host, "A1B2C3D4E5F6", "NEEWER-RGB176");
        light.Install();

        light.Advertise();
        ASSERT_TRUE(host.Drain());
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(lib.lm_light_count(), 0) << "nothing is adopted before the start";
        EXPECT_EQ(host.ScanStarts(), 0) << "nothing is scanned before the start";

        lib.lm_start_neewer();
        lib.lm_start_neewer();  // a second start changes nothing
        ASSERT_TRUE(Eventually([&] { return host.Scanning(); }, 5000ms));
        light.Advertise();
        ASSERT_TRUE(
            Eventually([&] { return HandleOf(lib, "neewer-A1B2C3D4E5F6").has_value(); }, 5000ms));
        int32_t h = *HandleOf(lib, "neewer-A1B2C3D4E5F6");
        EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kName)), "NEEWER-RGB176");
        EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kModel)), "RGB176");
        EXPECT_EQ(host.ScanStarts(), 1);

        // Power on is the first thing the light is asked for, so its link comes up for it.
        lib.lm_light_set_int(h, kIsOn, 1);
        ASSERT_TRUE(Eventually([&] { return FrameAfter(light, 0, 0x81).has_value(); }, 5000ms));
        EXPECT_EQ(*FrameAfter(light, 0, 0x81), (Bytes{0x78, 0x81, 0x01, 0x01, 0xFB}));
        ASSERT_TRUE(
            Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, 5000ms));

        // A Combined light in white mode takes brightness as one CCT frame (3200-5600 K: 4400 K).
        std::size_t from = light.Frames().size();
        lib.lm_light_set_double(h, kBrightness, 50.0);
        ASSERT_TRUE(Eventually([&] { return FrameAfter(light, from, 0x87).has_value(); }, 5000ms));
        EXPECT_EQ(*FrameAfter(light, from, 0x87), Framed(0x87, {0x32, 0x2C, 0x00, 0x00}));
        from = light.Frames().size();
        lib.lm_light_set_color(h, kColour, 0xFF0000FFu);  // blue: hue 240, full saturation
        ASSERT_TRUE(Eventually([&] { return FrameAfter(light, from, 0x86).has_value(); }, 5000ms));
        EXPECT_EQ(*FrameAfter(light, from, 0x86), Framed(0x86, {0xF0, 0x00, 0x64, 0x32, 0x00}));
        EXPECT_EQ(light.BadChecksums(), 0);

        // The engine switches the light off and the light is switched on again at the device. A
        // report within 2 s of the power write is refused; one taken after that is the light's
        // state.
        const auto last_write = std::chrono::steady_clock::now();
        from = light.Frames().size();
        lib.lm_light_set_int(h, kIsOn, 0);
        ASSERT_TRUE(Eventually([&] { return FrameAfter(light, from, 0x81).has_value(); }, 5000ms));
        EXPECT_EQ(*FrameAfter(light, from, 0x81), (Bytes{0x78, 0x81, 0x01, 0x02, 0xFC}));
        light.SetOn(true);
        light.ReportPower();
        ASSERT_TRUE(host.Drain());
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(lib.lm_light_get_int(h, kIsOn), 0) << "a report within 2 s of the write";
        std::this_thread::sleep_until(last_write + 2200ms);
        light.ReportPower();
        EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_int(h, kIsOn) == 1; }, 3000ms));

        // The light stops taking writes and then answers no connect: it shows Unavailable. Once it
        // answers again it is connected after the back-off.
        const std::size_t connects = host.Connects().size();
        light.Behave(-1, FakeBleHost::ConnectAnswer::kFail);
        lib.lm_light_set_double(h, kBrightness, 80.0);
        ASSERT_TRUE(
            Eventually([&] { return lib.lm_light_get_int(h, kAvailability) != kReady; }, 20000ms));
        ASSERT_TRUE(Eventually([&] { return host.Connects().size() > connects; }, 5000ms))
            << "the dropped link is connected again";
        std::this_thread::sleep_for(300ms);
        EXPECT_NE(lib.lm_light_get_int(h, kAvailability), kReady);
        const std::size_t failed = host.Connects().size();
        light.Behave(0, FakeBleHost::ConnectAnswer::kConnect);
        const auto back = std::chrono::steady_clock::now();
        EXPECT_TRUE(Eventually(
            [&] {
              return host.Connects().size() > failed &&
                     lib.lm_light_get_int(h, kAvailability) == kReady;
            },
            20000ms));
        EXPECT_GE(std::chrono::steady_clock::now() - back, 1000ms) << "not before the back-off";
        EXPECT_TRUE(Eventually([&] { return light.Current().brightness == 80; }, 5000ms))
            << "the brightness that was refused goes out on the new link";

        EXPECT_EQ(lib.lm_shutdown(), 1);
      },
      std::chrono::seconds(90));
}

}  // namespace
}  // namespace lumora::testing
