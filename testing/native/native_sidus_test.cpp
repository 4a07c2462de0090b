// amaran vendor-cloud sign-in through the built library, as the app's account page drives it:
// the fake vendor cloud over HTTPS on loopback (its certificate named by LUMORA_TEST_CA_FILE),
// the fake Bluetooth host and the account's lamps as simulated mesh nodes behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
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
#include "testing/sidus/fake_sidus_cloud.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kIcon = 42;
// Not a key like those above, but the value the test waits for under kAvailability.
constexpr int32_t kReady = 2;
// An upper bound, not a delay: the polling stops as soon as its condition holds, so the full time
// passes only on failure.
constexpr milliseconds kWait = 20000ms;

// The account in the fake cloud and the simulated node are both built from these keys. They have
// to agree, or the library could not talk to the lamp with what it imported. Each is 32 hex
// digits, which Hex turns into 16 bytes.
constexpr char kNetKey[] = "7dd7364cd842ad18c17c2b820c84c3d6";
constexpr char kAppKey[] = "6351a8f2f6682d87a87fec9357e0a69f";
constexpr char kDevKey1[] = "9d6dd0e96eb25dc19a40ed9914f8f03f";
// Used by the account alone; no simulated node is built with it.
constexpr char kDevKey2[] = "0123456789abcdef0123456789abcdef";
// Written to the settings before the library starts, then expected back in the sign-in request and
// as the source of the engine's mesh address.
constexpr char kDeviceUid[] = "6f1c2d3e-4a5b-4c6d-8e7f-901234567890";
constexpr char kPassword[] = "correct horse 9";

// Counts status callbacks. It is atomic because a callback may arrive on another thread while the
// test polls, and tests compare it with an earlier reading, so its absolute value does not matter.
std::atomic<int> g_status{0};
void OnStatus() { g_status.fetch_add(1); }

// Takes two digits per byte, so "7dd7" gives 0x7d and 0xd7. A single digit left at the end is
// dropped, and a pair that starts with no hex digit makes stoi throw.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Checks the condition before the clock, so it runs at least once even with a zero limit. It is
// called again on each pass and may therefore do work of its own, as the advertising below does.
bool Eventually(const std::function<bool()>& condition, milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Searches the handles from 0 up to the light count and answers -1 when the id is absent. The test
// looks handles up again after the account changes instead of keeping old ones.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
// LM_BLE_FUNCTIONS applies this macro to each function in its list, copying the library's pointer
// into the contract member of the same name. A listed function without such a member does not
// compile.
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The engine's own address in the account's meshes, worked out here from the device uid.
std::uint16_t SourceAddressOf(const std::string& ascii_uid) {
  // A 32-bit FNV-1a hash over the characters of the uid. The arithmetic is unsigned, so overflow
  // wraps as the hash requires.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : ascii_uid) h = (h ^ c) * 16777619u;
  // The remainder is 0 to 31743, so the address is 1024 to 32767. That stays within the mesh
  // unicast range, whose top is 0x7FFF, and clear of the lamps' addresses 2, 3 and 4.
  return static_cast<std::uint16_t>(1024 + h % 31744);
}

// Waits for the next status callback after `seen` and answers the count then.
bool WaitForStatus(int seen) {
  // The caller must read the count before making the call that triggers the status. Read
  // afterwards, it could already include the callback, and the wait would run out.
  return Eventually([&] { return g_status.load() > seen; }, kWait);
}

// Named before any thread starts; the engine reads it once, at its first call.
void NameAuthority(ScenarioContext& c) {
  ::setenv("LUMORA_TEST_CA_FILE", (c.folder / "cloud-ca.pem").c_str(), 1);
}

void PrepareCloud(ScenarioContext& c, const FakeSidusCloud& cloud) {
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before the library is first called.
  std::ofstream(c.folder / "cloud-ca.pem") << cloud.Certificate().certificate_pem;
  std::ofstream(c.folder / "settings.json") << boost::json::serialize(boost::json::object{
      {"Sidus_CloudHosts", cloud.HostsSetting()}, {"amaran.deviceUid", kDeviceUid}});
}

// Nothing listens at this bus address, so a keyring service on the D-Bus session bus cannot be
// reached and the test leaves the user's own alone.
const ScenarioEnvironment kNoKeyring = {
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}};

TEST(NativeSidus, AnAccountIsSignedInImportedRefreshedAndSignedOut) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    NameAuthority(c);
    FakeSidusCloud cloud;
    PrepareCloud(c, cloud);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    cloud.SetExpiry(now + 86400);  // a day left: the next refresh renews it
    // The third lamp names a mesh that the account does not list, so there are no keys for it. It
    // is left out, which is why the sign-in reports 2 lights and not 3.
    cloud.SetAccount({{"mesh-1", kNetKey, kAppKey}},
                     {{.mesh_uuid = "mesh-1",
                       .node_address = 2,
                       .mac_address = "a4:c1:38:5a:3c:11",
                       .code = "400Z5",
                       .node_name = "n1",
                       .name = "Key",
                       .device_key = kDevKey1},
                      {.mesh_uuid = "mesh-1",
                       .node_address = 3,
                       .mac_address = "a4:c1:38:5a:3c:22",
                       .code = "40085",
                       .name = "desk",
                       .device_key = kDevKey2},
                      {.mesh_uuid = "lost", .mac_address = "a4:c1:38:5a:3c:33", .code = "40085"}});

    FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
    // The first lamp of the account: its MAC address without colons, and 0x0002 as its
    // node_address. The same colon-free form appears in the light id, amaran-A4C1385A3C11.
    SimMeshNode node(host, "A4C1385A3C11",
                     SimMeshNode::Keys{Hex(kNetKey), Hex(kAppKey), Hex(kDevKey1), 0x0002, 0});
    node.Install();
    SimTelinkLamp lamp(node, {false, 100, false, 5600, 0, 0, 0});

    lib.lm_sidus_set_status_callback(&OnStatus);
    lib.lm_start_amaran();
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 0);
    EXPECT_EQ(Take(lib, lib.lm_sidus_email()), "");
    EXPECT_EQ(Take(lib, lib.lm_sidus_imported_lights()), "");

    int seen = g_status.load();
    // The blanks around the number are deliberate: the stored account name and the request body
    // must both come out trimmed. The last argument is the region, whose requests are read back
    // with Requests(1).
    lib.lm_sidus_sign_in("  +49 170 1234567 ", kPassword, 1);
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_error()), "");
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()), "Imported 2 lights");
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 1);
    EXPECT_EQ(Take(lib, lib.lm_sidus_email()), "+49 170 1234567");
    const auto europe = cloud.Requests(1);
    ASSERT_FALSE(europe.empty());
    // Compared as exact text. A phone number goes into phone_number, its plus sign is written as a
    // JSON escape, and +49 yields the area DE. The raw string keeps the backslash literal.
    EXPECT_EQ(europe.front().body,
              std::string(R"({"phone_number":"\u002B49 170 1234567","password":")") + kPassword +
                  R"(","device_uid":")" + kDeviceUid + R"(","area":"DE"})");
    EXPECT_EQ(cloud.Requests(0).size() + cloud.Requests(2).size() + cloud.Requests(3).size(), 0u);

    int32_t key = -1;
    int32_t desk = -1;
    // The status can arrive before the lights are listed, so the handles are polled for. Both are
    // taken in the same pass, so they belong together.
    ASSERT_TRUE(Eventually(
        [&] {
          key = HandleOf(lib, "amaran-A4C1385A3C11");
          desk = HandleOf(lib, "amaran-A4C1385A3C22");
          return key >= 0 && desk >= 0;
        },
        kWait));
    // One line per light, icon and name parted by a tab, with no newline at the end. "desk" comes
    // before "Key", so the order ignores case; by byte value the capital K would be first.
    EXPECT_EQ(Take(lib, lib.lm_sidus_imported_lights()),
              std::to_string(lib.lm_light_get_int(desk, kIcon)) + "\tdesk\n" +
                  std::to_string(lib.lm_light_get_int(key, kIcon)) + "\tKey");

    // Both lights share the mesh's one link, which needs no AppKey Add.
    const intptr_t claim = lib.lm_lights_claim();
    // Advertises on each pass while the host scans, because the scan may start at any time after
    // the claim. The second lamp has no node of its own and becomes ready through the first one's
    // link.
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) host.Advertise(node.NetworkIdAdvert());
          return lib.lm_light_get_int(key, kAvailability) == kReady &&
                 lib.lm_light_get_int(desk, kAvailability) == kReady;
        },
        kWait));
    EXPECT_EQ(host.Connects().size(), 1u);
    lib.lm_light_set_int(key, kIsOn, 1);
    ASSERT_TRUE(Eventually([&] { return lamp.Current().on; }, kWait));
    const std::uint16_t source = SourceAddressOf(kDeviceUid);
    for (const auto& frame : lamp.Frames()) EXPECT_EQ(frame.src, source);
    for (const auto& access : node.Received()) {
      // In Bluetooth mesh, AppKey Add is opcode 0x00 sent under the device key. The node was built
      // with its AppKey, so sending one would be needless.
      EXPECT_FALSE(access.device_key && access.opcode == 0x00) << "AppKey Add";
      EXPECT_EQ(access.src, source);
    }
    lib.lm_claim_release(claim);

    // A refresh with a day left renews the token; the account's changes show.
    const std::string first_token = cloud.LastToken();
    cloud.SetAccount({{"mesh-1", kNetKey, kAppKey}}, {{.mesh_uuid = "mesh-1",
                                                       .node_address = 2,
                                                       .mac_address = "a4:c1:38:5a:3c:11",
                                                       .code = "400Z5",
                                                       .name = "Key light",
                                                       .device_key = kDevKey1},
                                                      {.mesh_uuid = "mesh-1",
                                                       .node_address = 3,
                                                       .mac_address = "a4:c1:38:5a:3c:22",
                                                       .code = "40085",
                                                       .name = "desk",
                                                       .device_key = kDevKey2},
                                                      {.mesh_uuid = "mesh-1",
                                                       .node_address = 4,
                                                       .mac_address = "a4:c1:38:5a:3c:44",
                                                       .code = "40085",
                                                       .name = "Back",
                                                       .device_key = kDevKey2}});
    seen = g_status.load();
    lib.lm_sidus_refresh();
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()), "Synced 3 lights");
    EXPECT_NE(cloud.LastToken(), first_token);
    // The last request already carries the new token, so the renewal came before the account was
    // read again.
    EXPECT_EQ(cloud.Requests(1).back().Header("token"), cloud.LastToken());
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 1);
    const std::string lines = Take(lib, lib.lm_sidus_imported_lights());
    // "Back" must be followed by a newline while "Key light" below need not be, since it sorts
    // last.
    EXPECT_NE(lines.find("\tBack\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\tKey light"), std::string::npos) << lines;
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "amaran-A4C1385A3C44") >= 0; }, kWait));
    ASSERT_TRUE(Eventually(
        [&] {
          const int32_t h = HandleOf(lib, "amaran-A4C1385A3C11");
          return h >= 0 && Take(lib, lib.lm_light_get_string(h, kName)) == "Key light";
        },
        kWait));

    // A refused sign-in gives its text and keeps the session.
    cloud.SetAnswer(SidusCall::kLogin, {.status = 403, .reason = "Forbidden"});
    seen = g_status.load();
    lib.lm_sidus_sign_in("ada@example.com", "wrong", 0);
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_error()),
              "amaran rejected the sign-in. Check your email and password.");
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()), "");
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 1);

    // Neither the password nor a token reaches the log or the settings file.
    lib.lm_log_write(1, "test", "flush");
    // The replaced token is checked along with the current one, since both were in use during this
    // run. A total of 0 means that no log entry contains the text.
    for (const std::string& secret : {std::string(kPassword), first_token, cloud.LastToken()}) {
      EXPECT_NE(Take(lib, lib.lm_logs_query(secret.c_str(), 0)).find("\"total\":0"),
                std::string::npos)
          << secret;
      EXPECT_EQ(FileText(c.folder / "settings.json").find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(FileText(c.folder / "settings.json").find(kNetKey), std::string::npos);

    seen = g_status.load();
    lib.lm_sidus_sign_out();
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 0);
    EXPECT_EQ(Take(lib, lib.lm_sidus_email()), "");
    EXPECT_EQ(Take(lib, lib.lm_sidus_imported_lights()), "");
    // The lights leave the list some time after the status callback, so their absence is polled
    // for as well.
    EXPECT_TRUE(Eventually(
        [&] {
          return HandleOf(lib, "amaran-A4C1385A3C11") < 0 &&
                 HandleOf(lib, "amaran-A4C1385A3C44") < 0;
        },
        kWait));
    EXPECT_EQ(lib.lm_shutdown(), 1);
    // The quit saved everything still pending: no secret is among it.
    const std::string text = FileText(c.folder / "settings.json");
    for (const std::string& secret : {std::string(kPassword), first_token, cloud.LastToken()}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(text.find(kNetKey), std::string::npos);
    const auto settings = boost::json::parse(text).as_object();
    // Region and expiry stay in the settings after the sign-out, while the email is emptied. The
    // region is still 1 although the refused attempt named region 0, so a failed sign-in does not
    // overwrite it.
    EXPECT_EQ(settings.at("amaran.sidus.region").as_string(), "1");
    EXPECT_EQ(settings.at("amaran.sidus.expires").as_string(), std::to_string(now + 86400));
    EXPECT_EQ(settings.at("amaran.sidus.email").as_string(), "");
  });
}

TEST(NativeSidus, MockPairingSignsInToTheMockAccountWithoutAskingTheCloud) {
  ScenarioEnvironment environment = kNoKeyring;
  environment["LUMORA_UITEST_NO_REAL_LIGHTS"] = "1";
  RunScenario(environment, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    NameAuthority(c);
    FakeSidusCloud cloud;
    // The cloud is set up fully even though it should not be asked, so that a stray request would
    // reach it and show in TotalRequests.
    PrepareCloud(c, cloud);
    lib.lm_sidus_set_status_callback(&OnStatus);
    int seen = g_status.load();
    lib.lm_mock_pairing_set(1);
    ASSERT_TRUE(WaitForStatus(seen)) << "the switch is announced";

    seen = g_status.load();
    // Signed out, a refresh has nothing to sync but still announces a status, without which the
    // wait would run out.
    lib.lm_sidus_refresh();
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 0);
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()), "");

    seen = g_status.load();
    // Any name and password will do here; the account that appears is the fixed mock one, not the
    // name given.
    lib.lm_sidus_sign_in("anyone", "anything", 2);
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 1);
    EXPECT_EQ(Take(lib, lib.lm_sidus_email()), "mock.account@example.com");
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()),
              "Imported 3 lights Mock pairing is on. No light was contacted.");
    EXPECT_EQ(Take(lib, lib.lm_sidus_imported_lights()),
              "0\tMock amaran Verge Max 1\n0\tMock amaran Verge Max 2\n0\tMock amaran Verge Max 3");
    EXPECT_GE(HandleOf(lib, "mock-cloud-1"), 0);

    seen = g_status.load();
    lib.lm_sidus_refresh();
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()),
              "Synced 3 lights. Mock pairing is on. No light was contacted.");

    seen = g_status.load();
    // Switching mock pairing off ends the mock session too and clears its message.
    lib.lm_mock_pairing_set(0);
    ASSERT_TRUE(WaitForStatus(seen));
    EXPECT_EQ(Take(lib, lib.lm_sidus_last_message()), "");
    EXPECT_EQ(lib.lm_sidus_is_signed_in(), 0);
    // Checked last, so that it covers the sign-in, both refreshes and both switches.
    EXPECT_EQ(cloud.TotalRequests(), 0u);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
