// Razer Wi-Fi set-up through the built library, as the app drives it: the fake Bluetooth host
// registered through the library's own host contract with a simulated light in set-up mode
// behind it, and, once that light has its credentials, a fake Key Light Chroma on an address of
// a network namespace the test makes, with a veth pair carrying its /24.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/simulated_razer_setup.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"
#include "testing/razer/fake_razer_light.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr int32_t kId = 0;
constexpr int32_t kBrightness = 22;
constexpr char kDevice[] = "C0FFEE123456";
constexpr char kLightAddress[] = "10.234.0.1";
constexpr char kEngineAddress[] = "10.234.0.2";

// Atomic because the library may call back on a thread of its own while the test reads the count.
// It is global because a plain C function pointer carries no state. Scenarios run in a forked
// child, so the count starts at 0 in each.
std::atomic<int> notices{0};
void CountNotice() { ++notices; }

// LM_BLE_FUNCTIONS expands to one assignment per host function, copying the pointer of the same
// name from the binding. A function added to that list is picked up here without an edit, as long
// as both structs have a member of that name.
FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

// Tries the handles from 0 up to the light count and compares ids. Returns -1 when no light has
// the id, so callers can poll it until it is 0 or more.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

// Inside the namespace the scenario made for itself: both ends of the pair in it, so the only
// non-loopback /24 the engine sees is the test's own.
bool AddVethPair() {
  const std::string command = std::string("ip link add lmrz0 type veth peer name lmrz1") +
                              " && ip addr add " + kLightAddress + "/24 dev lmrz0" +
                              " && ip addr add " + kEngineAddress + "/24 dev lmrz1" +
                              " && ip link set lmrz0 up && ip link set lmrz1 up";
  // The steps are joined with &&, so the exit status is 0 when every one of them worked, and a
  // failed step stops those after it.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bytes of the text alone, without a terminating zero; the frames below carry lengths instead.
Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// White brightness 50 % as the light's control frame: 0x7F at offset 15, checksum 0x03.
Bytes BrightnessFifty() {
  // Bytes that aren't set below stay zero. The payload fills offsets 10 to 15, which puts 0x7F,
  // 127 of 255, at offset 15.
  Bytes frame(105, 0x00);
  frame[0] = 0xAA;
  frame[3] = 0x5F;
  const Bytes payload = {0x03, 0x03, 0x03, 0x00, 0x20, 0x7F};
  std::copy(payload.begin(), payload.end(), frame.begin() + 10);
  // The XOR of bytes 3 to 15: the payload gives 0x5C, and 0x5C with 0x5F gives 0x03. The leading
  // 0xAA isn't part of it, so a change to the payload changes this byte too.
  frame[103] = 0x03;
  return frame;
}

// Reads each regular file under the folder whole and in binary, so a match may span lines. With
// the error code, a folder that can't be opened gives an empty walk and the answer false instead
// of an exception.
bool LogsMention(const std::filesystem::path& folder, const std::string& text) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    if (all.str().find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(NativeRazer, ALightInSetUpModeIsProvisionedFoundOnTheNetworkAndDriven) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << "no network namespace here: " << why;
  RunScenarioInOwnNetwork(
      {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        ASSERT_TRUE(AddVethPair());
        FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
        // "Home" is given twice on purpose: the scan below must list it once.
        SimulatedRazerSetup setup(host, kDevice, std::nullopt, {"Home", "Studio", "Home"});
        setup.Install();
        lib.lm_razer_pair_set_callback(&CountNotice);

        // Provisioning before a scan connects to nothing.
        lib.lm_razer_pair_provision("Studio", "hunter22");
        // Provisioning reports through the busy flag and the error text rather than a return
        // value, so the error is read after busy has dropped.
        EXPECT_TRUE(Eventually([&] { return lib.lm_razer_pair_busy() == 0; }, 5s));
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_error()), "Scan for your light first.");
        EXPECT_TRUE(host.Connects().empty());

        // The refused provisioning may have raised notices already, so the scan's are counted from
        // here.
        const int before_scan = notices.load();
        lib.lm_razer_pair_scan();
        // Checked without waiting. If busy rose later, the wait for 0 below could pass before the
        // scan had begun.
        EXPECT_EQ(lib.lm_razer_pair_busy(), 1) << "busy before the call returns";
        // The light advertises once the host is scanning; an advertisement sent earlier could go
        // unheard.
        ASSERT_TRUE(host.WaitUntil([&] { return host.Scanning(); }, 5000ms));
        setup.Advertise();
        ASSERT_TRUE(Eventually([&] { return lib.lm_razer_pair_busy() == 0; }, 30s));
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_error()), "");
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_found()), "Razer Key Light Chroma");
        ASSERT_EQ(lib.lm_razer_pair_network_count(), 2) << "each network once";
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_network_get(0)), "Home");
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_network_get(1)), "Studio");
        // An index past the last network gives an empty string, not a null.
        EXPECT_EQ(Take(lib, lib.lm_razer_pair_network_get(2)), "");
        EXPECT_TRUE(Eventually([&] { return notices.load() >= before_scan + 2; }, 5s));

        lib.lm_razer_pair_provision("Studio", "hunter22");
        ASSERT_TRUE(Eventually([&] { return setup.Frames().size() >= 3; }, 20s));
        const std::vector<Bytes> frames = setup.Frames();
        // The fourth byte is the length of the whole frame, here 5.
        EXPECT_EQ(frames[0], (Bytes{0xAA, 0x00, 0x00, 0x05, 0x82}));
        // 0x15 is 21: seven bytes of header, six of "Studio" and eight of "hunter22". The 0x06 and
        // 0x08 before the text are those two lengths.
        EXPECT_EQ(
            frames[1],
            Concat({{0xAA, 0x00, 0x00, 0x15, 0x01, 0x06, 0x08}, Of("Studio"), Of("hunter22")}));
        EXPECT_EQ(frames[2], (Bytes{0xAA, 0x00, 0x00, 0x07, 0x10, 0x01, 0x2C}));

        // The light joins the test's network; a second scan overlaps the search for it.
        FakeRazerLight light(FakeRazerLight::Options{.address = kLightAddress});
        lib.lm_razer_pair_scan();
        ASSERT_TRUE(host.WaitUntil([&] { return host.Scanning(); }, 5000ms));
        setup.Advertise();
        ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "razer-0A1B2C3D4E5F") >= 0; }, 60s));
        // Read as soon as the light has appeared: the end of the search for it must not clear the
        // busy flag that the scan still holds.
        EXPECT_EQ(lib.lm_razer_pair_busy(), 1) << "the overlapping scan still runs";
        ASSERT_TRUE(Eventually([&] { return lib.lm_razer_pair_busy() == 0; }, 30s));

        const int32_t h = HandleOf(lib, "razer-0A1B2C3D4E5F");
        ASSERT_GE(h, 0);
        lib.lm_light_set_double(h, kBrightness, 50.0);
        const Bytes fifty = BrightnessFifty();
        // The light may receive other frames before and after this one, so it is looked for
        // anywhere among them.
        EXPECT_TRUE(Eventually(
            [&] {
              const auto got = light.Frames();
              return std::find(got.begin(), got.end(), fifty) != got.end();
            },
            10s));
        EXPECT_TRUE(light.Faults().empty());
        // The engine is shut down before its logs are searched, so what it writes while stopping
        // is searched too.
        EXPECT_EQ(lib.lm_shutdown(), 1);
        EXPECT_FALSE(LogsMention(c.folder, "hunter22")) << "the password reached a log";
      },
      std::chrono::seconds(150));
}

TEST(NativeRazer, AMockScanListsTheMockNetworks) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    // Mock pairing is switched on before the scan, which then needs neither a Bluetooth host nor a
    // light; none is set up here.
    lib.lm_mock_pairing_set(1);
    lib.lm_razer_pair_scan();
    EXPECT_EQ(lib.lm_razer_pair_busy(), 1);
    ASSERT_TRUE(Eventually([&] { return lib.lm_razer_pair_busy() == 0; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_razer_pair_found()), "Razer Key Light Chroma");
    ASSERT_EQ(lib.lm_razer_pair_network_count(), 3);
    EXPECT_EQ(Take(lib, lib.lm_razer_pair_network_get(0)), "Mock Network 2.4GHz");
    // Taken before provisioning, so the test holds however many lights the engine starts with.
    const int lights = lib.lm_light_count();
    lib.lm_razer_pair_provision("Mock Network 2.4GHz", "pw");
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == lights + 1; }, 10s));
    // Waited for separately, as the new light may be listed before the busy flag drops.
    ASSERT_TRUE(Eventually([&] { return lib.lm_razer_pair_busy() == 0; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_razer_pair_error()), "");
    // A finished set-up clears the light that the scan had found.
    EXPECT_EQ(Take(lib, lib.lm_razer_pair_found()), "");
  });
}

}  // namespace
}  // namespace lumora::testing
