// amaran lights through the built library, as the app drives them: saved lights written the old
// way (keys as hex in the list), the fake Bluetooth host registered through the library's host
// contract, and a simulated Telink lamp on a mesh node behind it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/base/runtime/clock.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

// Property numbers for the light getters and setters; the getter has to suit the property: text
// for the name and model, int for the icon, double for the kelvin limits.
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kMinKelvin = 31;
constexpr int32_t kMaxKelvin = 32;
constexpr int32_t kModel = 40;
constexpr int32_t kIcon = 42;
constexpr int32_t kReady = 2;

// 32 hex digits make 16 bytes. The three keys differ, so using one in place of another would show.
constexpr char kNetKey[] = "7dd7364cd842ad18c17c2b820c84c3d6";
constexpr char kAppKey[] = "6351a8f2f6682d87a87fec9357e0a69f";
constexpr char kDevKey[] = "9d6dd0e96eb25dc19a40ed9914f8f03f";

// Reads two digits at a time: "7dd7" gives 0x7d, 0xd7. An odd last digit is dropped, and a pair
// without any hex digit makes std::stoi throw.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Polls on the calling thread and tests the condition before the clock, so the conditions below
// can also advertise or refresh handles.
bool Eventually(const std::function<bool()>& condition, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
// One assignment per function in the shared list, which keeps this copy complete when the list
// grows.
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

// A file that cannot be opened reads as empty text, not as an error.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds one entry of the list, with escaped quotes because the list is stored as a JSON string.
// The arguments go in as they are, so they must contain no quotes or backslashes; the kelvin
// limits are written as bare numbers.
std::string Element(const std::string& id, const std::string& name, const std::string& address,
                    const std::string& unicast, int min, int max, const std::string& code) {
  return R"({\"Id\":\")" + id + R"(\",\"Name\":\")" + name + R"(\",\"Address\":\")" + address +
         R"(\",\"NetKey\":\")" + kNetKey + R"(\",\"AppKey\":\")" + kAppKey +
         R"(\",\"DeviceKey\":\")" + kDevKey + R"(\",\"Unicast\":\")" + unicast +
         R"(\",\"MinKelvin\":)" + std::to_string(min) + R"(,\"MaxKelvin\":)" + std::to_string(max) +
         R"(,\"ProductCode\":\")" + code + R"(\"})";
}

TEST(NativeAmaran, SavedLightsAreListedAndLinkedOnlyOnceClaimed) {
  RunScenario({}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    {
      std::ofstream out(c.folder / "settings.json");
      out << R"({"lights.amaran":"[)"
          << Element("amaran-A4C1385A3C11", "Desk", "A4C1385A3C11", "0002", 2700, 6500, "400Z5")
          << ","
          << Element("amaran-A4C1385A3C22", "Key", "A4C1385A3C22", "0003", 2500, 7500, "40085")
          << R"(]"})";
    }
    FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
    // The node has to agree with the saved Desk light in address, network key, device key and
    // unicast 2, or the two could not talk. Its application key is left out, so the engine has to
    // deliver it. The Key light has no node and is only listed.
    SimMeshNode node(host, "A4C1385A3C11",
                     SimMeshNode::Keys{Hex(kNetKey), std::nullopt, Hex(kDevKey), 0x0002, 0});
    node.Install();
    SimTelinkLamp lamp(node, {false, 100, false, 5600, 0, 0, 0});

    lib.lm_start_amaran();
    lib.lm_start_amaran();  // a second start changes nothing
    int32_t desk = -1;
    int32_t key = -1;
    // The saved lights appear some time after the start call, so the handles are looked up until
    // both exist.
    ASSERT_TRUE(Eventually(
        [&] {
          desk = HandleOf(lib, "amaran-A4C1385A3C11");
          key = HandleOf(lib, "amaran-A4C1385A3C22");
          return desk >= 0 && key >= 0;
        },
        5000ms));
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(desk, kName)), "Desk");
    // The saved entry holds no model; it follows from the product code, 400Z5 giving Verge Max and
    // 40085 giving T2c.
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(desk, kModel)), "Verge Max");
    EXPECT_EQ(lib.lm_light_get_int(desk, kIcon), 9);
    EXPECT_EQ(lib.lm_light_get_double(desk, kMinKelvin), 2700);
    EXPECT_EQ(lib.lm_light_get_double(desk, kMaxKelvin), 6500);
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(key, kModel)), "T2c");
    EXPECT_EQ(lib.lm_light_get_double(key, kMaxKelvin), 7500);
    // Proving that nothing happens takes some time: a scan that started slightly late would still
    // be counted.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(host.ScanStarts(), 0) << "nothing is scanned before a light is wanted";
    // The keys left the list for the credential store.
    EXPECT_TRUE(Eventually(
        [&] { return FileText(c.folder / "settings.json").find(kNetKey) == std::string::npos; },
        5000ms));

    const intptr_t claim = lib.lm_lights_claim();
    ASSERT_TRUE(Eventually([&] { return host.Scanning(); }, 5000ms));
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) host.Advertise(node.NetworkIdAdvert());
          return lib.lm_light_get_int(desk, kAvailability) == kReady;
        },
        20000ms));
    // The node's key is optional, and an empty optional equals no value, so this checks both that
    // a key arrived and that it is the right one.
    EXPECT_EQ(node.AppKey(), Hex(kAppKey));

    lib.lm_light_set_int(desk, kIsOn, 1);
    lib.lm_light_set_double(desk, kBrightness, 50.0);
    // The lamp counts tenths of a percent, so 50.0 arrives as 500.
    ASSERT_TRUE(
        Eventually([&] { return lamp.Current().on && lamp.Current().intensity == 500; }, 5000ms));
    for (const auto& f : lamp.Frames()) EXPECT_TRUE(f.checksum_ok);
    EXPECT_EQ(node.Replays(), 0);
    EXPECT_EQ(node.Undecodable(), 0);
    // Released and in the background, the idle link goes; a command brings it back.
    lib.lm_claim_release(claim);
    lib.lm_lights_set_backgrounded(1);
    const std::size_t connects = host.Connects().size();
    // The baseline for the wait below, which needs one more disconnect than this.
    const std::size_t drops = host.Disconnects().size();
    ASSERT_TRUE(Eventually([&] { return host.Disconnects().size() > drops; }, 15000ms))
        << "the idle link is released";
    lib.lm_lights_set_backgrounded(0);
    // No claim is taken again: the brightness command alone has to make the engine scan and
    // connect, after which 70.0 arrives as 700.
    lib.lm_light_set_double(desk, kBrightness, 70.0);
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) host.Advertise(node.NetworkIdAdvert());
          return lamp.Current().intensity == 700;
        },
        20000ms));
    // More connects than before the drop show that the command travelled over a new link.
    EXPECT_GT(host.Connects().size(), connects);
    EXPECT_EQ(node.Replays(), 0) << "no sequence number is reused across links";
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
