// WLED devices and the subnet scan through the C interface: the app's feed of the shared
// "_wled._tcp" service (the Razer functions) or a scanned loopback subnet hands the engine a fake
// WLED device, and everything is read back through the exports only.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "testing/elgato/fake_elgato_light.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"
#include "testing/wled/fake_wled_device.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

// The first numbers choose a property in the lm_light calls; kUnavailable and kReady are the
// values that kAvailability is compared with.
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kBrightness = 22;
constexpr int32_t kMinKelvin = 31;
constexpr int32_t kMaxKelvin = 32;
constexpr int32_t kHasRgbw = 35;
constexpr int32_t kUnavailable = 0;
constexpr int32_t kReady = 2;
constexpr milliseconds kWait(10000);

// Sets both makers' intervals to 50 ms, so a change or an outage on a fake can show well within
// kWait.
const ScenarioEnvironment kQuick{{"LUMORA_WLED_TEST_INTERVAL_MS", "50"},
                                 {"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}};

// Atomic because the callback may run on a thread of the engine while the test reads the count. It
// is never reset, so the thresholds in the scan test add up over its scans.
std::atomic<int> subnet_calls{0};
void OnSubnetChanged() { ++subnet_calls; }

// Neither maker asks the engine's own mDNS: both feeds are the app's, and empty.
void EngageFeeds(NativeBinding& lib) {
  // A begin followed at once by an end reports a finished browse that found nothing. Any light
  // that then appears must have come from a scan.
  lib.lm_razer_use_native_browser();
  lib.lm_razer_browse_begin();
  lib.lm_razer_browse_end();
  lib.lm_elgato_use_native_browser();
  lib.lm_elgato_browse_begin();
  lib.lm_elgato_browse_end();
}

// Returns the current position of the light with this id, or -1 when the list does not hold it.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

TEST(NativeWled, AFedDeviceAppearsTakesWritesFollowsTheDeviceAndItsOutages) {
  if (!FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  RunScenario(kQuick, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeWledDevice fake("127.0.0.71", 80);
    FakeWledDevice::Info info = fake.GetInfo();
    info.lc = 7;  // RGB, white and CCT
    fake.SetInfo(info);

    lib.lm_razer_use_native_browser();
    lib.lm_razer_browse_begin();
    lib.lm_razer_browse_add("Desk Strip", fake.Address().c_str(), 80);
    // The TXT record is tied to the service by its address. The light's id is expected to carry
    // this mac in capitals, AABBCCDDEEFF.
    lib.lm_razer_browse_txt(fake.Address().c_str(), "mac=aabbccddeeff");
    lib.lm_razer_browse_add("Chroma", "127.0.0.72", 10003);  // a Razer light: not WLED's
    lib.lm_razer_browse_end();
    lib.lm_start_wled();
    lib.lm_start_wled();  // a second start changes nothing

    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "wled-AABBCCDDEEFF") >= 0; }, kWait));
    // Two services were fed but only one light may exist, so the Razer entry on port 10003 must
    // not have become a WLED light.
    EXPECT_EQ(lib.lm_light_count(), 1);
    const int32_t h = HandleOf(lib, "wled-AABBCCDDEEFF");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kName)), "Desk Strip");
    EXPECT_EQ(lib.lm_light_get_int(h, kHasRgbw), 1);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kMinKelvin), 1900);
    EXPECT_DOUBLE_EQ(lib.lm_light_get_double(h, kMaxKelvin), 10060);

    // Empties the record of requests, so the first post read below is the one made by the
    // brightness write.
    fake.ClearRequests();
    lib.lm_light_set_double(h, kBrightness, 40.0);
    ASSERT_TRUE(fake.WaitForPosts(1, kWait));
    // A brightness of 40 percent is sent as 102, since 0.40 * 255 = 102.
    EXPECT_EQ(fake.Posts().at(0).body, R"({"on":true,"bri":102,"tt":0})");
    // Recorded before the fake applied it.
    ASSERT_TRUE(Eventually([&] { return fake.GetState().bri == 102; }, kWait));

    // A change made on the device shows once the write has settled.
    FakeWledDevice::State state = fake.GetState();
    state.bri = 255;
    fake.SetState(state);
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_double(h, kBrightness) == 100.0; }, kWait));

    // From here the fake answers with HTTP status 500, which stands for an outage. Setting nullopt
    // below ends it.
    fake.SetStatus(500);
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kUnavailable; }, kWait));
    fake.SetStatus(std::nullopt);
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));
    EXPECT_EQ(lib.lm_light_count(), 1) << "the light was never re-added";
    // A poll in flight against a slow device does not hold the quit up.
    fake.SetDelay(milliseconds(4000));
    const auto quit = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.lm_shutdown(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(2));
  });
}

TEST(NativeWled, ASubnetScanFindsTheDeviceAndSavesTheSubnetOnce) {
  if (!FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  RunScenario(kQuick, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeWledDevice fake("127.0.3.5", 80);
    EngageFeeds(lib);
    lib.lm_subnet_set_callback(&OnSubnetChanged);

    // Text of blanks only is ignored: no scan starts and nothing is saved.
    lib.lm_subnet_scan("   ");
    EXPECT_EQ(lib.lm_subnet_busy(), 0);
    EXPECT_EQ(lib.lm_subnet_count(), 0);

    lib.lm_start_wled();
    lib.lm_subnet_scan(" 127.0.3.0/28 ");
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "wled-AABBCCDDEEFF") >= 0; }, kWait));
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_subnet_error()), "");
    EXPECT_EQ(lib.lm_subnet_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_subnet_get(0)), "127.0.3.0/28");
    EXPECT_EQ(Take(lib, lib.lm_subnet_get(1)), "");
    EXPECT_TRUE(Eventually([&] { return subnet_calls.load() >= 3; }, kWait)) << "busy, saved, idle";

    lib.lm_subnet_scan("127.0.3.0/28");
    // The first scan accounted for three calls. Repeating it saves nothing and adds two, busy and
    // idle, which makes 5. Waiting for busy to be 0 alone could succeed before this scan had
    // begun.
    ASSERT_TRUE(Eventually([&] { return subnet_calls.load() >= 5; }, kWait));
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; }, kWait));
    EXPECT_EQ(lib.lm_subnet_count(), 1) << "saved once";
    EXPECT_EQ(lib.lm_light_count(), 1);

    // A subnet without lights: the no-lights text, and saved all the same.
    lib.lm_subnet_scan("127.0.4.0/29");
    // Waits for the saved entry first, because a busy value of 0 could also be read before the
    // scan has started.
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_count() == 2; }, kWait));
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_subnet_error()),
              "No lights found on that subnet. Check the address and that this device can reach "
              "it. Saved for future scans.");

    lib.lm_subnet_remove("  127.0.4.0/29 ");
    EXPECT_EQ(lib.lm_subnet_count(), 1);
    lib.lm_subnet_set_callback(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

TEST(NativeWled, SavedSubnetsAreSweptWhenElgatoAndWledStart) {
  if (!FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  RunScenario(kQuick, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeWledDevice wled("127.0.5.5", 80);
    FakeElgatoLight elgato("127.0.5.6", 9123);
    EngageFeeds(lib);
    lib.lm_setting_set_string("lights.networkSubnets", "127.0.5.0/29\n");

    lib.lm_start_wled();
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "wled-AABBCCDDEEFF") >= 0; }, kWait));
    // Has to be checked before lm_start_elgato, whose own sweep is what finds this light.
    EXPECT_EQ(HandleOf(lib, "elgato-127.0.5.6"), -1) << "WLED's sweep looks for WLED only";
    lib.lm_start_elgato();
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "elgato-127.0.5.6") >= 0; }, kWait));
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("lights.networkSubnets", "")), "127.0.5.0/29\n")
        << "a start-up sweep saves nothing";
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

TEST(NativeWled, MockPairingScanAddsTheTwoMockLightsAndSavesNothing) {
  RunScenario({}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_mock_pairing_set(1);
    // The range is reserved for documentation, and no fake is started: the two lights come from
    // mock pairing alone.
    lib.lm_subnet_scan("192.0.2.0/24");
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == 2; }, kWait));
    ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(0, kName)), "Mock Key Light Left");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(1, kName)), "Mock Key Light Right");
    EXPECT_EQ(lib.lm_subnet_count(), 0);
    EXPECT_EQ(Take(lib, lib.lm_subnet_error()), "");
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// A network of this process's own: loopback up, 10.77.0.0/20 routed into a tun device that nobody
// reads (every connection there is dropped), and its last host on the loopback device.
constexpr char kDroppedSubnet[] = "10.77.0.0/20";
constexpr char kLastHost[] = "10.77.15.254";

// Moves the calling process itself into a new network namespace, and nothing here brings it back,
// so call it only in a process that can give up its network. The address on lo is a /32, more
// specific than the /20 route, so the last host is reached locally while the others go to the tun
// device.
bool EnterDroppingNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  return std::system(
             "ip link set lo up && ip tuntap add lm0 mode tun && ip link set lm0 up && "
             "ip route add 10.77.0.0/20 dev lm0 && ip addr add 10.77.15.254/32 dev lo") == 0;
}

// Whether this machine lets a process make such a network (root, and the tun device).
bool CanMakeDroppingNetwork() {
  // The attempt is made in a child, so the test process keeps its own network. _Exit ends the
  // child without running exit handlers or flushing buffers it inherited from the parent.
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(EnterDroppingNetwork() ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(NativeWledNamespace, ASlash20OfDroppedConnectionsIsCoveredOrSaysHowFarItGot) {
  if (!CanMakeDroppingNetwork()) GTEST_SKIP() << "no network namespace with a tun device here";
  if (!FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  RunScenario(
      {},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        // Must come before the fake is created, because a socket belongs to the namespace in which
        // it was opened.
        ASSERT_TRUE(EnterDroppingNetwork());
        FakeWledDevice fake(kLastHost, 80);
        EngageFeeds(lib);
        lib.lm_start_wled();
        lib.lm_subnet_scan(kDroppedSubnet);
        // Seeing the scan busy first keeps the next wait from succeeding before the scan has
        // begun.
        ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 1; }, kWait));
        ASSERT_TRUE(Eventually([&] { return lib.lm_subnet_busy() == 0; },
                               std::chrono::milliseconds(60000)));
        const std::string error = Take(lib, lib.lm_subnet_error());
        const bool found = HandleOf(lib, "wled-AABBCCDDEEFF") >= 0;
        // Accepts either outcome named by the test, so a scan that stopped early without saying so
        // fails here. The stricter check further down then requires that the device was found.
        EXPECT_TRUE(found || error.starts_with("Scanned only ")) << error;
        EXPECT_EQ(error.find("No lights found"), std::string::npos) << error;
        EXPECT_TRUE(found) << "4094 hosts fit the window: " << error;
        EXPECT_EQ(lib.lm_shutdown(), 1);
      },
      std::chrono::seconds(100));
}

}  // namespace
}  // namespace lumora::testing
