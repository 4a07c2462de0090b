// amaran pairing through the built library, as the app's pairing page drives it: the fake
// Bluetooth host with unprovisioned simulated devices among adverts that are no amaran lights,
// the candidates read back by index, provisioning one, and the paired light reached over its
// proxy link.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// Property numbers for the light getters and setters: the calls below pass one of these next to a
// light handle.
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
// Not a property number but the value kAvailability has to reach before the test sends commands.
constexpr int32_t kReady = 2;

// These addresses double as candidate ids, and with "amaran-" in front they form the ids of the
// paired lights.
constexpr char kStrong[] = "A4C138000001";
constexpr char kWeak[] = "A4C138000002";
constexpr char kUnreachable[] = "A4C138000003";

// Tests the condition before the clock, so one that already holds succeeds whatever the limit. The
// condition runs on the calling thread about every 5 ms, which lets callers advertise from inside
// it; a slow one is not interrupted.
bool Eventually(const std::function<bool()>& condition, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Treats handles as the numbers from 0 up to the light count and returns -1 when no light has the
// id. The tests look a light up again while they wait, since the list changes under them.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
// Expands to one assignment per function in the shared list, so a function added there is copied
// without an edit here, as long as both structs give it the same member name.
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

// The device UUID of an amaran light waiting to be paired: its product code first.
Bytes Uuid(const std::string& code) {
  // With a code of five characters, "400U5-00C1A4" is 12 bytes and the four below make 16, the
  // size of a mesh device UUID; a code of another length would break that size.
  const std::string text = code + "-00C1A4";
  Bytes uuid(text.begin(), text.end());
  uuid.insert(uuid.end(), {0x01, 0x02, 0x03, 0x04});
  return uuid;
}

// One saved light as an older version wrote it (keys as hex in the list).
std::string SavedLight(const std::string& id, const std::string& address,
                       const std::string& unicast) {
  // One key serves as network, application and device key, since this light only has to occupy its
  // unicast address and no simulated node stands behind it. The raw strings keep their backslashes
  // because the list is itself a JSON string inside settings.json.
  const std::string key = "7dd7364cd842ad18c17c2b820c84c3d6";
  return R"({\"Id\":\")" + id + R"(\",\"Name\":\"Saved\",\"Address\":\")" + address +
         R"(\",\"NetKey\":\")" + key + R"(\",\"AppKey\":\")" + key + R"(\",\"DeviceKey\":\")" +
         key + R"(\",\"Unicast\":\")" + unicast +
         R"(\",\"MinKelvin\":2700,\"MaxKelvin\":6500,\"ProductCode\":\"400Z5\"})";
}

// What the callback saw, and on which thread.
struct Notices {
  // Guards the two vectors, which the callback fills from more than one thread; entries with the
  // same index come from the same call. The lib pointer is not guarded and has to be set before
  // the callback is registered.
  std::mutex mu;
  std::vector<int32_t> busy;
  std::vector<std::thread::id> threads;
  NativeBinding* lib = nullptr;
};
// Global because the callback is a plain function pointer that takes no context argument.
Notices g_notices;

void OnPairingChanged() {
  // Asked before the lock is taken, so the mutex is not held during a call into the library.
  const int32_t busy = g_notices.lib->lm_amaran_pairing_busy();
  std::lock_guard lock(g_notices.mu);
  g_notices.busy.push_back(busy);
  g_notices.threads.push_back(std::this_thread::get_id());
}

struct Candidate {
  std::string id;
  std::string name;
  int32_t rssi;
  // Equality and the stream operator let EXPECT_EQ compare whole lists and print a mismatch as,
  // say, A4C138000001/amaran Ace 25c/-48.
  friend bool operator==(const Candidate&, const Candidate&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Candidate& c) {
    return o << c.id << "/" << c.name << "/" << c.rssi;
  }
};

std::vector<Candidate> Candidates(NativeBinding& lib) {
  std::vector<Candidate> out;
  // The count is read once, so the list must not change during the loop; the tests call this after
  // busy has gone back to 0.
  const int32_t n = lib.lm_amaran_candidate_count();
  for (int32_t i = 0; i < n; ++i) {
    out.push_back({Take(lib, lib.lm_amaran_candidate_id(i)),
                   Take(lib, lib.lm_amaran_candidate_name(i)), lib.lm_amaran_candidate_rssi(i)});
  }
  return out;
}

// Advertises until the scan that is running ends.
void AdvertiseWhileBusy(NativeBinding& lib, FakeBleHost& host,
                        const std::vector<net::BleAdvertisement>& adverts) {
  // A failed ASSERT_TRUE leaves only this helper; the test that called it carries on.
  ASSERT_TRUE(Eventually(
      [&] {
        if (host.Scanning()) {
          // Runs again on each pass of the wait, so the same adverts can arrive many times in one
          // scan, yet each light may be listed only once.
          for (const auto& a : adverts) host.Advertise(a);
        }
        return lib.lm_amaran_pairing_busy() == 0;
      },
      10000ms));
}

// One scan feeds three provisioning attempts: refused, unreachable, successful. The successful one
// has to come last because it empties the candidate list that the other two must leave alone.
TEST(NativeAmaranPairing, ScansProvisionsAndReachesThePairedLight) {
  RunScenario({}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    g_notices.lib = &lib;
    {
      // A light paired earlier holds unicast 2, so the provider hands out 3.
      std::ofstream out(c.folder / "settings.json");
      // The enclosing block closes the stream, so the settings are completely written before
      // lm_start_amaran runs.
      out << R"({"lights.amaran":"[)" << SavedLight("amaran-A4C138000099", "A4C138000099", "0002")
          << R"(]"})";
    }
    FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
    SimMeshNode strong(host, kStrong, SimMeshNode::Unprovisioned{});
    SimMeshNode weak(host, kWeak, SimMeshNode::Unprovisioned{});
    strong.Install();
    weak.Install();
    SimTelinkLamp lamp(weak, {false, 100, false, 5600, 0, 0, 0});
    FakeBleHost::DeviceScript refuse;
    refuse.answer = FakeBleHost::ConnectAnswer::kFail;
    // This address is not among the adverts, so the later attempt also shows that provisioning
    // accepts an address that is no candidate.
    host.SetDevice(kUnreachable, refuse);

    net::BleAdvertisement strong_advert = SimMeshNode::UnprovisionedAdvert(kStrong, Uuid("400U5"));
    strong_advert.rssi_dbm = -48;
    net::BleAdvertisement weak_advert = SimMeshNode::UnprovisionedAdvert(kWeak, Uuid("400Y5"));
    weak_advert.rssi_dbm = -71;
    // No amaran candidates: a Godox light waiting to pair, a node already in a mesh, a peripheral
    // of another kind.
    net::BleAdvertisement godox = SimMeshNode::UnprovisionedAdvert("C0FFEE000001", Bytes(16, 0));
    godox.name = "GD_LED";
    godox.rssi_dbm = -30;
    // This advert and the next carry a product code in their UUIDs, so their kind has to rule them
    // out.
    net::BleAdvertisement provisioned =
        SimMeshNode::UnprovisionedAdvert("C0FFEE000002", Uuid("40085"));
    provisioned.kind = net::kBleKindProvisioned;
    provisioned.rssi_dbm = -20;
    net::BleAdvertisement other = SimMeshNode::UnprovisionedAdvert("C0FFEE000003", Uuid("40085"));
    other.kind = net::kBleKindNeewer;
    // The weak light is advertised before the strong one, while the expected list has the strong
    // one first: order of arrival does not decide the result.
    const std::vector<net::BleAdvertisement> adverts{godox, weak_advert, provisioned, other,
                                                     strong_advert};

    lib.lm_amaran_set_pairing_callback(&OnPairingChanged);
    lib.lm_start_amaran();
    // Called without g_notices.mu held: the callback runs inside this call on the same thread and
    // locks that mutex, which one thread cannot lock twice.
    lib.lm_amaran_scan(1);
    {
      std::lock_guard lock(g_notices.mu);
      ASSERT_EQ(g_notices.busy.size(), 1u) << "the first notice comes before the scan returns";
      EXPECT_EQ(g_notices.busy[0], 1);
      EXPECT_EQ(g_notices.threads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(lib.lm_amaran_candidate_count(), 0);
    EXPECT_EQ(Take(lib, lib.lm_amaran_pairing_error()), "");
    AdvertiseWhileBusy(lib, host, adverts);
    // Busy can read 0 before the callback has stored its notice, so the end of the scan does not
    // prove that the second entry exists; this waits for it.
    ASSERT_TRUE(Eventually(
        [&] {
          std::lock_guard lock(g_notices.mu);
          return g_notices.busy.size() >= 2;
        },
        5000ms));
    {
      std::lock_guard lock(g_notices.mu);
      EXPECT_EQ(g_notices.busy.back(), 0);
      // The closing notice comes from another thread than the test's, which is why the callback
      // has to lock.
      EXPECT_NE(g_notices.threads.back(), std::this_thread::get_id());
    }
    EXPECT_EQ(Candidates(lib), (std::vector<Candidate>{{kStrong, "amaran Ace 25c", -48},
                                                       {kWeak, "amaran Verge", -71}}));
    EXPECT_EQ(Take(lib, lib.lm_amaran_candidate_id(-1)), "");
    EXPECT_EQ(Take(lib, lib.lm_amaran_candidate_name(2)), "");
    // Index 2 is one past the last of the two candidates and reads as 0 instead of failing.
    EXPECT_EQ(lib.lm_amaran_candidate_rssi(2), 0);

    // The stronger one refuses the provisioning data: its code shows, the candidates stay.
    strong.SetProvisioningReply(0x07, Bytes{0x09, 0x06});
    lib.lm_amaran_provision(kStrong, nullptr);
    // The wait ends at the first 0 it sees, so it relies on lm_amaran_provision having raised busy
    // before it returned.
    ASSERT_TRUE(Eventually([&] { return lib.lm_amaran_pairing_busy() == 0; }, 10000ms));
    EXPECT_EQ(Take(lib, lib.lm_amaran_pairing_error()),
              "Device reported provisioning failure, error code 0x06.");
    EXPECT_EQ(lib.lm_amaran_candidate_count(), 2);
    // The refused light must not have been added to the list.
    EXPECT_EQ(HandleOf(lib, std::string("amaran-") + kStrong), -1);

    // A light the host cannot connect to.
    lib.lm_amaran_provision(kUnreachable, "Far");
    ASSERT_TRUE(Eventually([&] { return lib.lm_amaran_pairing_busy() == 0; }, 10000ms));
    EXPECT_EQ(Take(lib, lib.lm_amaran_pairing_error()),
              "Couldn't connect to the light. Make sure it's reset and nearby.");
    EXPECT_EQ(lib.lm_amaran_candidate_count(), 2);

    // The weaker one pairs at the provider's next free unicast and joins the light list.
    lib.lm_amaran_provision(kWeak, nullptr);
    int32_t light = -1;
    ASSERT_TRUE(Eventually(
        [&] {
          // The list entry and the busy flag need not change together, so both are awaited, and
          // the handle is looked up afresh on each pass.
          light = HandleOf(lib, std::string("amaran-") + kWeak);
          return light >= 0 && lib.lm_amaran_pairing_busy() == 0;
        },
        10000ms));
    EXPECT_EQ(Take(lib, lib.lm_amaran_pairing_error()), "");
    // Pairing one candidate clears the whole list, including the strong light that was not paired.
    EXPECT_EQ(lib.lm_amaran_candidate_count(), 0);
    EXPECT_TRUE(weak.Provisioned());
    EXPECT_EQ(weak.CurrentKeys().unicast, 3);
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(light, kName)), "amaran Verge");

    // Its own proxy link adds the application key under the device key both sides derived.
    const intptr_t claim = lib.lm_lights_claim();
    ASSERT_TRUE(Eventually(
        [&] {
          // The engine decides when it scans, so the advert is offered on each pass that finds a
          // scan running.
          if (host.Scanning()) host.Advertise(weak.NetworkIdAdvert());
          light = HandleOf(lib, std::string("amaran-") + kWeak);
          return light >= 0 && lib.lm_light_get_int(light, kAvailability) == kReady;
        },
        20000ms));
    EXPECT_TRUE(weak.AppKey().has_value());
    lib.lm_light_set_int(light, kIsOn, 1);
    lib.lm_light_set_double(light, kBrightness, 40.0);
    // The lamp counts brightness in tenths of a percent: 40.0 arrives as 400. The two commands may
    // land one after the other, so the wait needs both results.
    ASSERT_TRUE(
        Eventually([&] { return lamp.Current().on && lamp.Current().intensity == 400; }, 5000ms));
    for (const auto& f : lamp.Frames()) EXPECT_TRUE(f.checksum_ok);
    EXPECT_EQ(weak.Undecodable(), 0);
    lib.lm_claim_release(claim);
    // Unregistered before the shutdown, so no late notice can call into the library through
    // g_notices.lib.
    lib.lm_amaran_set_pairing_callback(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

TEST(NativeAmaranPairing, MockPairingListsTheCannedLightsAndAddsAMockOne) {
  RunScenario({}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    // Switched on before the scan; no fake Bluetooth host is registered here, so the candidates
    // come from the library itself.
    lib.lm_mock_pairing_set(1);
    // Taken before the scan is requested, so the measured span can only be longer than the pause
    // and the lower bound holds.
    const auto begun = std::chrono::steady_clock::now();
    lib.lm_amaran_scan(5);
    EXPECT_EQ(lib.lm_amaran_pairing_busy(), 1);
    ASSERT_TRUE(Eventually([&] { return lib.lm_amaran_pairing_busy() == 0; }, 5000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 1400ms) << "after the mock pause";
    // Both canned lights have the same signal strength, so strength does not separate them; the
    // list is compared in this exact order.
    EXPECT_EQ(Candidates(lib), (std::vector<Candidate>{{"A4C1385A3C11", "amaran T2c", -42},
                                                       {"A4C138B71E40", "amaran Verge Max", -42}}));
    lib.lm_amaran_provision("A4C138B71E40", "");
    int32_t light = -1;
    ASSERT_TRUE(Eventually(
        [&] {
          light = HandleOf(lib, "amaran-A4C138B71E40");
          return light >= 0 && lib.lm_amaran_pairing_busy() == 0;
        },
        5000ms));
    // The light's name is the candidate's with "Mock" in front, and its id is the candidate's with
    // "amaran-" in front.
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(light, kName)), "Mock amaran Verge Max");
    EXPECT_EQ(lib.lm_amaran_candidate_count(), 0);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
