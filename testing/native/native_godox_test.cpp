// The Godox model list and the stored Godox lights through the built library, as the app asks.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

// No Secret Service: the engine keeps secrets in the file beside the settings.
const ScenarioEnvironment kNoKeyring = {
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}};

// Each key is 32 hex digits, that is 16 bytes. The three differ, so a key stored or sent in place
// of another shows up in the comparisons.
constexpr char kNet[] = "000102030405060708090a0b0c0d0e0f";
constexpr char kApp[] = "101112131415161718191a1b1c1d1e1f";
constexpr char kDev[] = "202122232425262728292a2b2c2d2e2f";

// A file that cannot be opened reads as an empty string. The JSON helpers then throw while parsing
// it instead of passing quietly.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Searches by exact name, so the tests need not fix a model's position. The -100 for a missing
// name is neither an index nor one of the -1 and -2 results used below, so a misspelt name cannot
// pass as "no model".
int32_t IndexNamed(NativeBinding& lib, const std::string& name) {
  for (int32_t i = 0; i < lib.lm_godox_model_count(); ++i) {
    if (Take(lib, lib.lm_godox_model_name(i)) == name) return i;
  }
  return -100;
}

TEST(NativeGodox, TheModelList) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    ASSERT_EQ(lib.lm_godox_model_count(), 208);
    EXPECT_EQ(Take(lib, lib.lm_godox_model_name(0)), "AM1600R");
    EXPECT_EQ(Take(lib, lib.lm_godox_model_name(206)), "WT60R");
    EXPECT_EQ(Take(lib, lib.lm_godox_model_name(207)), "Other Godox light");
    EXPECT_EQ(Take(lib, lib.lm_godox_model_summary(0)), "1800\u201310000K, full colour, \u00b1G/M");
    EXPECT_EQ(Take(lib, lib.lm_godox_model_summary(207)), "2800\u20136500K, bi-colour");
    // One step outside either end of the list. Even the empty search, which matches every real
    // row, gives 0 here.
    for (int32_t outside : {-1, 208}) {
      EXPECT_EQ(Take(lib, lib.lm_godox_model_name(outside)), "") << outside;
      EXPECT_EQ(Take(lib, lib.lm_godox_model_summary(outside)), "") << outside;
      EXPECT_EQ(lib.lm_godox_model_matches(outside, ""), 0) << outside;
    }
    const std::vector<std::pair<std::string, std::string>> summaries = {
        {"DL150D", "5600K, daylight"},
        {"LA150Bi", "2800\u20136500K, bi-colour"},
        {"LA150R", "1800\u201310000K, full colour, \u00b1G/M"},
        {"LF40R", "2800\u20136500K, full colour"},
    };
    for (const auto& [name, summary] : summaries) {
      const int32_t i = IndexNamed(lib, name);
      ASSERT_GE(i, 0) << name;
      EXPECT_EQ(Take(lib, lib.lm_godox_model_summary(i)), summary) << name;
    }

    // The search ignores case and the hyphen, so "mL-60" finds names containing ML60. The generic
    // last row, 207, matches as well, so a user whose model is not listed still has something to
    // pick.
    const std::set<std::string> ml60 = {"ML60Bi", "ML60IIBi", "ML60R"};
    for (int32_t i = 0; i < 208; ++i) {
      const std::string name = Take(lib, lib.lm_godox_model_name(i));
      const bool want = i == 207 || ml60.contains(name);
      EXPECT_EQ(lib.lm_godox_model_matches(i, "mL-60"), want ? 1 : 0) << name;
      EXPECT_EQ(lib.lm_godox_model_matches(i, ""), 1) << name;
      // A null search counts as an empty one and matches every row.
      EXPECT_EQ(lib.lm_godox_model_matches(i, nullptr), 1) << name;
    }
  });
}

struct Stored {
  std::string id;
  std::string mac;
  std::string extra;  // further members, each with its leading comma
};

// The order matters: the tests below name rows by position. Rows 1 and 5 are the ones the engine
// cannot read, the latter because "12G4" is not a hex number. Inserting a row means updating those
// indexes.
const std::vector<Stored> kStored = {
    {"godox-A4C1385A3C11", "A4:C1:38:5A:3C:11", R"(,"RadioId":"00A1")"},
    {"godox-a4c1385a3c12", "A4:C1:38:5A:3C:12", ""},  // not derived from its address
    {"godox-A4C1385A3C13", "A4:C1:38:5A:3C:13", R"(,"Model":"ML60IIBi","RadioId":"")"},
    {"godox-A4C1385A3C14", "A4:C1:38:5A:3C:14", ""},
    {"godox-A4C1385A3C15", "A4:C1:38:5A:3C:15", R"(,"MinKelvin":2700)"},
    {"godox-A4C1385A3C16", "A4:C1:38:5A:3C:16", R"(,"SourceAddress":"12G4")"},
};

// Builds the light list as JSON text and stores it as a string inside the settings object, so the
// list is encoded twice. MinKelvin defaults to 2800 and is left out when the row's extra text
// brings its own, which avoids a duplicate member.
void SeedSettings(const std::filesystem::path& file) {
  std::string list = "[";
  for (const Stored& s : kStored) {
    if (list.size() > 1) list += ",";
    // Keys in the element, as an earlier version wrote them.
    list += R"({"Id":")" + s.id + R"(","Name":"L","DeviceId":"D","MacAddress":")" + s.mac +
            R"(","NetKey":")" + kNet + R"(","AppKey":")" + kApp + R"(","DeviceKey":")" + kDev +
            R"(","Unicast":"0002","MaxKelvin":6500,"SupportsColour":false,"GmMax":0)" +
            R"(,"RgbDisplay":0)" +
            (s.extra.find("MinKelvin") == std::string::npos ? std::string(R"(,"MinKelvin":2800)")
                                                            : std::string()) +
            s.extra + "}";
  }
  list += "]";
  boost::json::object settings;
  settings["lights.godox"] = list;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // engine loads it.
  std::ofstream(file) << boost::json::serialize(settings);
}

// Undoes both encodings: first the settings object, then the list held in its string. A missing or
// malformed list throws.
boost::json::array SavedList(const std::filesystem::path& file) {
  const boost::json::value settings = boost::json::parse(FileText(file));
  return boost::json::parse(settings.at("lights.godox").as_string()).as_array();
}

// The expected model doubles as the ownership answer. -2 means the light is not owned, so the
// library reports 0 and -1. -1 means it is owned but fits no listed model. Anything else is an
// owned light's index in the model list.
void ExpectOwnershipAndModels(NativeBinding& lib) {
  const int32_t c30r = IndexNamed(lib, "C30R");
  const int32_t ml60iibi = IndexNamed(lib, "ML60IIBi");
  // Light 3C11 is recognised by its radio id and 3C13 by its model name, despite an empty radio
  // id. 3C14 has neither and falls to the generic row 207. 3C15 has the same stored capabilities
  // except a minimum of 2700 K instead of 2800, and so fits no model.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"godox-A4C1385A3C11", c30r},     {"godox-a4c1385a3c12", -2},
      {"godox-A4C1385A3C13", ml60iibi}, {"godox-A4C1385A3C14", 207},
      {"godox-A4C1385A3C15", -1},       {"godox-A4C1385A3C16", -2},
      {"godox-000000000000", -2},       {"", -2},
  };
  for (const auto& [id, model] : cases) {
    EXPECT_EQ(lib.lm_godox_owns_light(id.c_str()), model == -2 ? 0 : 1) << id;
    EXPECT_EQ(lib.lm_godox_model_of(id.c_str()), model == -2 ? -1 : model) << id;
  }
  EXPECT_EQ(lib.lm_godox_owns_light(nullptr), 0);
  EXPECT_EQ(lib.lm_godox_model_of(nullptr), -1);
}

TEST(NativeGodox, StoredLightsAnswerAndTheirKeysMoveToTheSecretsFile) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    SeedSettings(c.folder / "settings.json");
    ExpectOwnershipAndModels(lib);
    // The files are read only after shutdown, so the engine cannot be writing them at the same
    // time.
    EXPECT_EQ(lib.lm_shutdown(), 1);

    const boost::json::array saved = SavedList(c.folder / "settings.json");
    ASSERT_EQ(saved.size(), kStored.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
      // The unreadable ones stay exactly as stored, keys and all.
      const bool readable = i != 1 && i != 5;
      for (const char* member : {"NetKey", "AppKey", "DeviceKey"}) {
        // A moved key leaves its member behind as an empty string, so the member has to exist in
        // both cases. It is empty exactly when the light was readable.
        EXPECT_EQ(saved[i].at(member).as_string().empty(), readable) << kStored[i].id << member;
      }
    }
    // The secrets file holds the three keys of every readable light, none of the others.
    const boost::json::value secrets = boost::json::parse(FileText(c.folder / "secrets.json"));
    const boost::json::object& godox = secrets.at("lights.godox").as_object();
    std::set<std::string> records;
    for (const auto& [record, secret] : godox) records.insert(std::string(record));
    std::set<std::string> expected;
    // Four readable lights with three keys each give 12 records, named like
    // "godox-A4C1385A3C11/NetKey". Comparing whole sets also catches a record for rows 1 or 5.
    for (std::size_t i : {0, 2, 3, 4}) {
      for (const char* member : {"/NetKey", "/AppKey", "/DeviceKey"}) {
        expected.insert(kStored[i].id + member);
      }
    }
    EXPECT_EQ(records, expected);
  });
}

TEST(NativeGodox, AStoreThatCannotBeReadLeavesTheKeysInTheSettings) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    SeedSettings(c.folder / "settings.json");
    // Not valid JSON, so the secrets cannot be loaded and the keys have nowhere to move to.
    std::ofstream(c.folder / "secrets.json") << "{not json";
    ExpectOwnershipAndModels(lib);
    EXPECT_EQ(lib.lm_shutdown(), 1);
    for (const boost::json::value& element : SavedList(c.folder / "settings.json")) {
      // Holds for all six lights: clearing a key that was not stored elsewhere would lose the only
      // copy and with it access to the light.
      EXPECT_EQ(element.at("NetKey").as_string(), kNet) << element;
    }
    // The damaged file is left byte for byte as it was, not replaced by a fresh one.
    EXPECT_EQ(FileText(c.folder / "secrets.json"), "{not json");
  });
}

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Property keys for the light getters and setters, except kReady, which is a value of
// kAvailability.
constexpr int32_t kLightId = 0;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kModelText = 40;
constexpr int32_t kReady = 2;

// Takes two digits per byte, so "0a1" gives the single byte 0x0A and the odd last digit is
// dropped. Text that is not hex makes std::stoi throw.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Tests the condition before the clock, so it runs at least once, and then again about every 5 ms.
// Several callers send an advertisement from inside the condition and rely on that repetition. A
// condition that blocks is not cut short by the limit.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Returns -1 when no light has the id, which the tests also use to see that a light is gone. Look
// a handle up again after anything that may rebuild the light.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kLightId)) == id) return h;
  }
  return -1;
}

// Copies every Bluetooth function the binding loaded into the fake host's table. The macro list
// expands to one assignment per function, so a function added to the list is carried over without
// an edit here, as long as both structs have a member of that name.
FakeBleHost::Contract ContractOf(NativeBinding& lib) {
  FakeBleHost::Contract c;
#define LM_BLE_BOUND(ret, name, params, guard) c.name = lib.name;
  LM_BLE_FUNCTIONS(LM_BLE_BOUND)
#undef LM_BLE_BOUND
  return c;
}

std::vector<std::uint32_t> Opcodes(const SimMeshNode& node) {
  std::vector<std::uint32_t> out;
  for (const auto& a : node.Received()) out.push_back(a.opcode);
  return out;
}

// Follows one stored light through its whole life: loaded from the settings, found by its
// advertisement, given its application key, switched and dimmed, then removed. The simulated node
// records what it receives, so the test checks the messages themselves as well as the exported
// state.
TEST(NativeGodox, AStoredLightIsConfiguredOverTheMeshDrivenAndRemovedWithANodeReset) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    {
      boost::json::object settings;
      settings["lights.godox"] =
          std::string(
              R"([{"Id":"godox-A4C1385A3C11","Name":"Key","DeviceId":"A4:C1:38:5A:3C:11",)") +
          R"("MacAddress":"A4:C1:38:5A:3C:11","NetKey":")" + kNet + R"(","AppKey":")" + kApp +
          R"(","DeviceKey":")" + kDev + R"(","Unicast":"0002","MinKelvin":2800,"MaxKelvin":6500,)" +
          R"("SupportsColour":false,"GmMax":0,"RgbDisplay":0,"Model":"DL150Bi","RadioId":"0070"}])";
      std::ofstream(c.folder / "settings.json") << boost::json::serialize(settings);
    }
    // Declared before the node and the fixture, which are built on it, so it is destroyed after
    // them.
    FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
    // The node knows the network and device keys but starts without an application key, the
    // nullopt here. The engine has to deliver that one before the light can be ready.
    SimMeshNode node(host, "A4:C1:38:5A:3C:11",
                     SimMeshNode::Keys{Hex(kNet), std::nullopt, Hex(kDev), 0x0002, 0});
    node.Install();
    SimGodoxLight fixture(node);

    lib.lm_start_godox();
    lib.lm_start_godox();  // a second start changes nothing
    int32_t light = -1;
    ASSERT_TRUE(
        Eventually([&] { return (light = HandleOf(lib, "godox-A4C1385A3C11")) >= 0; }, 5000ms));
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(light, kModelText)), "DL150Bi");
    ASSERT_TRUE(Eventually(
        [&] {
          // Sent again on each poll, because an advertisement made before the engine starts
          // scanning would not be heard.
          if (host.Scanning()) host.Advertise(node.NetworkIdAdvert());
          return lib.lm_light_get_int(light, kAvailability) == kReady;
        },
        20000ms));
    EXPECT_EQ(node.AppKey(), Hex(kApp));
    const auto received = node.Received();
    ASSERT_GE(received.size(), 2u);
    // In Bluetooth Mesh, 0x00 adds an application key and 0x803D binds a model to one. The key has
    // to come first, as a binding refers to a key the node already holds.
    EXPECT_EQ(received[0].opcode, 0x00u);
    EXPECT_EQ(received[1].opcode, 0x803Du);
    // All fields are little-endian: element address 0x0002, application key index 0, then the
    // four-byte vendor model identifier.
    EXPECT_EQ(received[1].params, (Bytes{0x02, 0x00, 0x00, 0x00, 0x11, 0x02, 0x00, 0x00}));

    lib.lm_light_set_int(light, kIsOn, 1);
    lib.lm_light_set_double(light, kBrightness, 40.0);
    // Waits for both values together, since the two writes return before the light has acted on
    // them.
    ASSERT_TRUE(Eventually([&] { return fixture.Now().power && fixture.Now().brightness == 40.0; },
                           5000ms));
    EXPECT_EQ(fixture.Rejected(), 0);
    // A mesh node discards messages whose sequence number it has already seen, so the numbers must
    // keep rising from configuration through control.
    EXPECT_EQ(node.Replays(), 0);

    lib.lm_light_remove(light);
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, "godox-A4C1385A3C11") < 0; }, 10000ms));
    const std::vector<std::uint32_t> after = Opcodes(node);
    // 0x8049 is the mesh configuration message that makes a node leave the network. Without it the
    // light would keep its old keys and could not be paired again as new.
    EXPECT_NE(std::find(after.begin(), after.end(), 0x8049u), after.end()) << "Node Reset";
    EXPECT_EQ(lib.lm_godox_owns_light("godox-A4C1385A3C11"), 0);
    EXPECT_EQ(lib.lm_shutdown(), 1);
    EXPECT_TRUE(SavedList(c.folder / "settings.json").empty());
  });
}

constexpr int32_t kHasSaturation = 44;

// Counts pairing notices. Atomic, as they may arrive on a thread other than the test's.
std::atomic<int> g_notices{0};
void CountNotice() { g_notices.fetch_add(1); }

// Address bytes reversed, then the radio id little-endian, padded to ten bytes.
Bytes GodoxData(std::uint64_t address, std::uint16_t radio) {
  // Shifting by 8 * i takes the lowest byte first. Address 0xA4C1385A3C21 with radio id 0x00A1
  // becomes 21 3C 5A 38 C1 A4 A1 00 00 00: six bytes, two bytes and two of padding.
  Bytes d;
  for (int i = 0; i < 6; ++i) d.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  d.push_back(static_cast<std::uint8_t>(radio));
  d.push_back(static_cast<std::uint8_t>(radio >> 8));
  d.insert(d.end(), {0, 0});
  return d;
}

// Both lights advertise the same 16 bytes and the same name, so only the device id and the
// manufacturer data tell them apart.
net::BleAdvertisement PairingAdvert(const std::string& id, Bytes data) {
  net::BleAdvertisement a = SimMeshNode::UnprovisionedAdvert(id, Bytes(16, 0x5A), "GD_LED");
  a.manufacturer_data = std::move(data);
  return a;
}

// Pairs a light that has no radio id, then a second one into the same mesh, and finally changes
// the second one's model. The keys, addresses and connection count together show that one network
// and one Bluetooth link serve both lights.
TEST(NativeGodox, TwoLightsArePairedIntoOneMeshAndShareItsLink) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeBleHost host(core::SystemClock::Instance(), ContractOf(lib));
    const std::string colour_id = "A4:C1:38:5A:3C:21";
    const std::string plain_id = "A4:C1:38:5A:3C:22";
    SimMeshNode colour(host, colour_id, SimMeshNode::Unprovisioned{});
    SimMeshNode plain(host, plain_id, SimMeshNode::Unprovisioned{});
    colour.Install();
    plain.Install();
    SimGodoxLight plain_fixture(plain);
    SimGodoxLight colour_fixture(colour);
    // The second light is reached through the first one's proxy link once paired.
    colour.RelayThrough(plain);
    const int32_t c30r = IndexNamed(lib, "C30R");  // radio id 0x00A1
    const int32_t dl150bi = IndexNamed(lib, "DL150Bi");
    // The generic model is the last row of the list.
    const int32_t other = lib.lm_godox_model_count() - 1;

    g_notices = 0;
    // Registered before the scan, because the first notice arrives during that call.
    lib.lm_godox_set_pairing_callback(&CountNotice);
    lib.lm_godox_scan(1);
    EXPECT_EQ(g_notices.load(), 1) << "the first notice comes before the call returns";
    EXPECT_EQ(lib.lm_godox_pairing_busy(), 1);
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) {
            host.Advertise(PairingAdvert(colour_id, GodoxData(0xA4C1385A3C21, 0x00A1)));
            host.Advertise(PairingAdvert(plain_id, GodoxData(0xA4C1385A3C22, 0x0000)));
          }
          // Requires a second notice besides the idle state, so the end of the scan must have been
          // announced too.
          return lib.lm_godox_pairing_busy() == 0 && g_notices.load() >= 2;
        },
        10000ms));
    // Each light is advertised over and over while the scan runs, yet is listed once.
    ASSERT_EQ(lib.lm_godox_candidate_count(), 2);
    // Keyed by device id, so the test does not depend on the order of the candidates.
    std::map<std::string, int32_t> models;
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Take(lib, lib.lm_godox_candidate_name(i)), "GD_LED");
      models[Take(lib, lib.lm_godox_candidate_id(i))] = lib.lm_godox_candidate_model(i);
    }
    EXPECT_EQ(models[colour_id], c30r);
    EXPECT_EQ(models[plain_id], other) << "no usable radio id: the generic model";
    // Index 2 is one past the last candidate.
    EXPECT_EQ(lib.lm_godox_candidate_model(2), -1);
    EXPECT_EQ(Take(lib, lib.lm_godox_pairing_error()), "");

    // The light without a radio id, as the bi-colour model the user picked.
    lib.lm_godox_provision(plain_id.c_str(), "", dl150bi);
    ASSERT_TRUE(Eventually([&] { return lib.lm_godox_pairing_busy() == 0; }, 20000ms));
    // Pairing stops being busy on failure as well, so the empty error text is what shows success.
    ASSERT_EQ(Take(lib, lib.lm_godox_pairing_error()), "");
    // A finished pairing empties the candidate list, which is why the second light needs a scan of
    // its own.
    EXPECT_EQ(lib.lm_godox_candidate_count(), 0);
    EXPECT_TRUE(plain.Provisioned());
    EXPECT_EQ(plain.CurrentKeys().unicast, 0x0002);
    const std::string plain_light = "godox-A4C1385A3C22";
    EXPECT_EQ(lib.lm_godox_owns_light(plain_light.c_str()), 1);
    // The user's choice is what gets stored, not the generic model suggested by the scan.
    EXPECT_EQ(lib.lm_godox_model_of(plain_light.c_str()), dl150bi);
    int32_t handle = -1;
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) host.Advertise(plain.NetworkIdAdvert());
          handle = HandleOf(lib, plain_light);
          return handle >= 0 && lib.lm_light_get_int(handle, kAvailability) == kReady;
        },
        20000ms));
    // Paired with an empty name, so the light is called "Godox" followed by its model.
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(handle, 1)), "Godox DL150Bi");
    const auto received = plain.Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].opcode, 0x00u);
    EXPECT_EQ(received[1].opcode, 0x803Du);
    EXPECT_EQ(received[1].params, (Bytes{0x02, 0x00, 0x00, 0x00, 0x11, 0x02, 0x00, 0x00}));
    lib.lm_light_set_int(handle, kIsOn, 1);
    lib.lm_light_set_double(handle, kBrightness, 60.0);
    ASSERT_TRUE(Eventually(
        [&] { return plain_fixture.Now().power && plain_fixture.Now().brightness == 60.0; },
        5000ms));
    EXPECT_EQ(plain_fixture.Rejected(), 0);
    // The number of connections made to the first light so far. It is compared at the end, so any
    // reconnect while the second light is paired or rebuilt shows.
    const std::size_t proxy_connects = [&] {
      std::size_t n = 0;
      for (const auto& call : host.Connects()) n += call.device_id == plain_id ? 1 : 0;
      return n;
    }();

    // The colour light joins the same mesh at the next block, over the link already held.
    lib.lm_godox_scan(1);
    ASSERT_TRUE(Eventually(
        [&] {
          if (host.Scanning()) {
            host.Advertise(PairingAdvert(colour_id, GodoxData(0xA4C1385A3C21, 0x00A1)));
          }
          return lib.lm_godox_pairing_busy() == 0;
        },
        10000ms));
    // Deliberately not the model the radio id points to. The light first comes up without colour,
    // which makes the later change to C30R visible.
    lib.lm_godox_provision(colour_id.c_str(), "Fill", dl150bi);
    ASSERT_TRUE(Eventually([&] { return lib.lm_godox_pairing_busy() == 0; }, 20000ms));
    ASSERT_EQ(Take(lib, lib.lm_godox_pairing_error()), "");
    // The first light started at 0x0002 and the next block starts four addresses on, so 0x0002 + 4
    // = 0x0006.
    EXPECT_EQ(colour.CurrentKeys().unicast, 0x0006);
    EXPECT_EQ(colour.CurrentKeys().net_key, plain.CurrentKeys().net_key);
    const std::string colour_light = "godox-A4C1385A3C21";
    ASSERT_TRUE(Eventually(
        [&] {
          // Unlike the wait for the first light, nothing is advertised here: the new light has to
          // become ready over the existing link.
          handle = HandleOf(lib, colour_light);
          return handle >= 0 && lib.lm_light_get_int(handle, kAvailability) == kReady;
        },
        20000ms));
    EXPECT_EQ(colour.AppKey(), plain.AppKey());
    EXPECT_EQ(lib.lm_light_get_int(handle, kHasSaturation), 0);

    // Another model rebuilds it with colour; the link stays.
    lib.lm_godox_change_model(colour_light.c_str(), c30r);
    ASSERT_TRUE(Eventually(
        [&] {
          // The handle is looked up on every poll because the light is rebuilt. The model text is
          // checked too, since the old light could still answer as ready before it is replaced.
          handle = HandleOf(lib, colour_light);
          return handle >= 0 && Take(lib, lib.lm_light_get_string(handle, kModelText)) == "C30R" &&
                 lib.lm_light_get_int(handle, kAvailability) == kReady;
        },
        20000ms));
    EXPECT_EQ(lib.lm_light_get_int(handle, kHasSaturation), 1);
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(handle, 1)), "Fill")
        << "a name of the user's stays";
    EXPECT_EQ(lib.lm_godox_model_of(colour_light.c_str()), c30r);
    std::size_t after = 0;
    for (const auto& call : host.Connects()) after += call.device_id == plain_id ? 1 : 0;
    // Neither pairing the second light nor rebuilding it opened another connection to the first.
    EXPECT_EQ(after, proxy_connects) << "the one link was kept";
    EXPECT_EQ(plain.Replays(), 0);
    lib.lm_godox_set_pairing_callback(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// Runs without a fake Bluetooth host: with mock pairing on, the candidate and the resulting light
// come from the engine itself, through the same scan and provision calls.
TEST(NativeGodox, MockPairingOffersItsCandidateAndAddsAMockLight) {
  RunScenario(kNoKeyring, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_mock_pairing_set(1);
    lib.lm_godox_scan(10);
    ASSERT_TRUE(Eventually([&] { return lib.lm_godox_pairing_busy() == 0; }, 10000ms));
    ASSERT_EQ(lib.lm_godox_candidate_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_godox_candidate_id(0)), "MOCK00000GODOX");
    EXPECT_EQ(Take(lib, lib.lm_godox_candidate_name(0)), "GD_LED");
    EXPECT_EQ(lib.lm_godox_candidate_rssi(0), -47);
    // The mock candidate comes with a model already recognised, so the list can be tried out with
    // a preselected entry.
    EXPECT_EQ(lib.lm_godox_candidate_model(0), IndexNamed(lib, "C30R"));
    lib.lm_godox_provision("MOCK00000GODOX", "", IndexNamed(lib, "C30R"));
    ASSERT_TRUE(Eventually([&] { return lib.lm_godox_pairing_busy() == 0; }, 10000ms));
    EXPECT_EQ(lib.lm_godox_candidate_count(), 0);
    bool found = false;
    ASSERT_TRUE(Eventually(
        [&] {
          // Searches by name, as the test does not assume an id for the mock light. The name was
          // left empty when pairing, so it is built from the model.
          for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
            found = found || Take(lib, lib.lm_light_get_string(h, 1)) == "Mock Godox C30R";
          }
          return found;
        },
        5000ms));
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
