// Tuya lights through the C interface, in a network namespace the scenario makes for itself:
// three lights saved by an earlier version (their local keys still inside the settings), one per
// protocol version, each on a fake light at a loopback address. The engine's broadcasts, its
// listening ports and any key search stay inside the namespace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/credentials/fake_secret_service.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"
#include "testing/tuya/fake_tuya_broadcaster.h"
#include "testing/tuya/fake_tuya_cloud.h"
#include "testing/tuya/fake_tuya_device.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

// These numbers choose the property in the lm_light_get and lm_light_set calls below. kReady is
// different: it is the value expected back when kAvailability is read.
constexpr int32_t kId = 0;
constexpr int32_t kAvailability = 4;
constexpr int32_t kIsOn = 20;
constexpr int32_t kBrightness = 22;
constexpr int32_t kReady = 2;
// An upper limit for one wait, not a fixed delay: WaitForState, for example, returns as soon as
// its state has been recorded, so the full 15 s passes there only when the state never comes.
constexpr milliseconds kWait(15000);

// Describes one light for both sides of a test: the settings record the engine reads and the fake
// that answers for it. The version is the protocol version times ten, so 33 stands for 3.3. The
// pointers refer to string literals, so nothing here owns or frees them.
struct Saved {
  const char* dev_id;
  const char* address;
  int version;
  const char* key;
};

// One light per protocol version.
constexpr Saved kLights[] = {
    {"bf33aaaaaaaaaaaaaaaa", "127.0.0.71", 33, "0123456789abcdef"},
    {"bf34bbbbbbbbbbbbbbbb", "127.0.0.72", 34, "abcdef0123456789"},
    {"bf35cccccccccccccccc", "127.0.0.73", 35, "fedcba9876543210"},
};

// Splits the number by its last digit: 34 gives 34 / 10 = 3 and 34 % 10 = 4, so "3.4". This holds
// only while the minor version is a single digit.
std::string VersionText(int version) {
  return std::to_string(version / 10) + "." + std::to_string(version % 10);
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The saved list as an earlier version wrote it: the local key as the member "localKey".
void WriteOldSettings(const std::filesystem::path& file) {
  boost::json::array list;
  for (const Saved& s : kLights) {
    // The members must match what the engine reads from a saved record, and SavedList later finds
    // the records by the same names. The version goes in as text such as "3.3", not as the number
    // 33.
    list.push_back(boost::json::object{{"devId", s.dev_id},
                                       {"localKey", s.key},
                                       {"version", VersionText(s.version)},
                                       {"address", s.address},
                                       {"name", ""},
                                       {"family", 2},
                                       {"mode", false},
                                       {"white", true},
                                       {"temperature", false},
                                       {"colour", false},
                                       {"brightnessMax", nullptr}});
  }
  // The list is serialized twice: first to text, then as a string value inside the settings
  // object, so SavedList has to parse twice. The stream is a temporary, so the file is flushed and
  // closed at the end of this statement, before an engine started afterwards can read it.
  std::ofstream(file) << boost::json::serialize(
      boost::json::object{{"lights.tuya", boost::json::serialize(list)}});
}

// The saved list as the engine left it in the settings file.
boost::json::array SavedList(const std::filesystem::path& file) {
  // Parsing throws on text that is not complete JSON, and as_object throws when the top level is
  // not an object, so the file must already hold a whole settings object.
  const boost::json::value settings = boost::json::parse(FileText(file));
  const boost::json::value* text = settings.as_object().if_contains("lights.tuya");
  // A missing list or a value that is not a string counts as no saved lights. Callers that check
  // the size then see 0 and fail there, with no exception on the way.
  if (text == nullptr || !text->is_string()) return {};
  return boost::json::parse(text->as_string()).as_array();
}

// Searches by id because the position of a light is not fixed by the tests. The count is read
// again on each round, as the engine may change the list meanwhile. The result is -1 when no light
// has the id, which callers use both to wait for a light to appear and to see that it has gone.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

// The fakes come back in the order of kLights, and the tests rely on it by using fakes[i] together
// with kLights[i]. They sit behind pointers, so growth of the vector moves the pointers and leaves
// the running fakes in place. Each starts switched off ("20" false) with "22" at 10, the values
// later checks compare against.
std::vector<std::unique_ptr<FakeTuyaDevice>> StartFakes() {
  std::vector<std::unique_ptr<FakeTuyaDevice>> fakes;
  for (const Saved& s : kLights) {
    fakes.push_back(std::make_unique<FakeTuyaDevice>(
        FakeTuyaDevice::Options{.address = s.address,
                                .dev_id = s.dev_id,
                                .local_key = s.key,
                                .version = s.version,
                                .dps = {{"20", false}, {"22", 10}}}));
  }
  return fakes;
}

// Each saved light appears and comes up on its fake.
void ExpectEveryLightReady(NativeBinding& lib) {
  // An ASSERT that fails in here leaves this function only, so the calling test carries on with
  // its next statement while already marked as failed.
  for (const Saved& s : kLights) {
    const std::string id = std::string("tuya-") + s.dev_id;
    int32_t h = -1;
    // The predicate also stores the handle, so the h used for the availability below is the one
    // from the poll that succeeded.
    ASSERT_TRUE(Eventually([&] { return (h = HandleOf(lib, id)) >= 0; }, kWait)) << id;
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait))
        << id << " availability " << lib.lm_light_get_int(h, kAvailability);
  }
}

// The host may make network namespaces and start a message bus of the test's own.
bool Prepared(std::string& why) {
  // When the network check fails, why already holds its reason and the caller prints it as the
  // skip text. The daemon is looked for only after that.
  if (!CanOwnNetwork(why)) return false;
  // The shell returns a non-zero status both when the program is missing and when it fails, so
  // either case skips the test.
  if (std::system("dbus-daemon --version >/dev/null 2>&1") != 0) {
    why = "dbus-daemon is not installed";
    return false;
  }
  return true;
}

// One engine goes through four phases: the keys move out of the settings, each light takes a
// write, a forged broadcast is refused, and one light is removed. The order matters, because the
// later phases use the lights, links and saved list left by the earlier ones, and the removal
// takes the 3.5 light away for good.
TEST(NativeTuya, SavedLightsOfEveryVersionComeUpTakeOneSetAndIgnoreAForgedBroadcast) {
  std::string why;
  if (!Prepared(why)) GTEST_SKIP() << why;
  RunScenarioInOwnNetwork({}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    // The engine asks this keyring, never the desktop's: its bus is named before the first call.
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "no private message bus";
    FakeSecretService keyring(bus.Address());
    ASSERT_TRUE(keyring.Serving());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);

    const auto fakes = StartFakes();
    FakeTuyaBroadcaster forger("127.0.0.74");
    // Has to be written before lm_start_tuya, since these records are the only source of the three
    // lights in this test. The fakes are started first, so they exist before the engine has an
    // address to connect to.
    WriteOldSettings(c.folder / "settings.json");

    lib.lm_note_interactive_launch();
    lib.lm_start_tuya();
    lib.lm_start_tuya();  // a second start changes nothing
    ExpectEveryLightReady(lib);

    // The keyring took every key, so the settings no longer hold one (once their writer saved).
    ASSERT_TRUE(Eventually(
        [&] {
          const boost::json::array list = SavedList(c.folder / "settings.json");
          // none_of is also true for an empty list, so this wait alone would accept settings that
          // had lost their lights. The size check after it rules that out.
          return std::none_of(list.begin(), list.end(), [](const boost::json::value& record) {
            return record.as_object().contains("localKey");
          });
        },
        kWait));
    const boost::json::array saved = SavedList(c.folder / "settings.json");
    ASSERT_EQ(saved.size(), 3u);
    for (const boost::json::value& record : saved) {
      EXPECT_EQ(record.as_object().if_contains("localKey"), nullptr) << record;
    }
    std::vector<std::string> kept;
    // Each matching item becomes "devId=key", so one comparison covers the number of items, the
    // record each belongs to and the secret itself. The attribute is counted before at() is used,
    // because at() throws when it is missing.
    for (const FakeSecretService::Item& item : keyring.Items()) {
      if (item.attributes.count("settings-key") &&
          item.attributes.at("settings-key") == "lights.tuya") {
        kept.push_back(item.attributes.at("record") + "=" + item.secret);
      }
    }
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected;
    // Not sorted, unlike kept: the ids in kLights already ascend (bf33, bf34, bf35). A light added
    // out of that order would make the comparison fail.
    for (const Saved& s : kLights) expected.push_back(std::string(s.dev_id) + "=" + s.key);
    EXPECT_EQ(kept, expected);
    // With a working keyring the keys must not be written to a file beside the settings as well.
    EXPECT_FALSE(std::filesystem::exists(c.folder / "secrets.json"));

    // Switching an off light on with a brightness is one set on the wire, per version.
    for (std::size_t i = 0; i < fakes.size(); ++i) {
      FakeTuyaDevice& fake = *fakes[i];
      const int32_t h = HandleOf(lib, std::string("tuya-") + kLights[i].dev_id);
      // Only the growth of this count is checked, so sets the fake received earlier do not disturb
      // the result.
      const std::size_t sets = fake.Sets().size();
      // The two calls follow each other directly and must reach the light together. Had they gone
      // out as separate sets, the count below would be sets + 2 and the last set would lack "20"
      // or "22".
      lib.lm_light_set_double(h, kBrightness, 50.0);
      lib.lm_light_set_int(h, kIsOn, 1);
      ASSERT_TRUE(fake.WaitUntil(
          [&] {
            const boost::json::object dps = fake.Dps();
            const boost::json::value* on = dps.if_contains("20");
            const boost::json::value* level = dps.if_contains("22");
            // The fake started with "22" at 10, so any other integer shows that the brightness
            // arrived. The exact level is left open.
            return on != nullptr && on->is_bool() && on->as_bool() && level != nullptr &&
                   level->is_int64() && level->as_int64() != 10;
          },
          kWait))
          << kLights[i].dev_id << " " << boost::json::serialize(fake.Dps());
      const std::vector<boost::json::object> after = fake.Sets();
      ASSERT_EQ(after.size(), sets + 1) << kLights[i].dev_id;
      EXPECT_TRUE(after.back().contains("20") && after.back().contains("22"))
          << boost::json::serialize(after.back());
    }

    // A broadcast names the 3.3 light at an address where nothing answers to its key: anyone
    // can send one, so the light stays where it is saved. The first browse is listening now.
    const boost::json::array before = SavedList(c.folder / "settings.json");
    const std::string forged = std::string(R"({"ip":"127.0.0.75","gwId":")") + kLights[0].dev_id +
                               R"(","active":2,"ability":0,"mode":0,"encrypt":true,)"
                               R"("productKey":"keyforgedabc","version":"3.3"})";
    // The start of the log line that shows the engine has handled the broadcast. Without waiting
    // for it, the checks that nothing changed could pass before the broadcast had even arrived.
    const std::string refused =
        std::string("[Tuya] light ") + kLights[0].dev_id + " was announced at 127.0.0.75";
    ASSERT_TRUE(Eventually(
        [&] {
          // Sent again on each poll, so one broadcast that gets lost does not fail the test.
          forger.Send({.form = FakeTuyaBroadcaster::Form::Encrypted55AA, .json = forged}, 6667);
          // The condition holds once the answer no longer contains "total":0, that is, once at
          // least one line matches. A total of 10 is not mistaken for 0, because its text is
          // "total":10.
          return Take(lib, lib.lm_logs_query(refused.c_str(), 0)).find("\"total\":0") ==
                 std::string::npos;
        },
        kWait))
        << "the forged broadcast was never weighed";
    EXPECT_EQ(SavedList(c.folder / "settings.json"), before);
    const int32_t h = HandleOf(lib, std::string("tuya-") + kLights[0].dev_id);
    EXPECT_EQ(lib.lm_light_get_int(h, kAvailability), kReady);
    EXPECT_EQ(fakes[0]->Connections(), 1) << "the light's own link was never moved";

    // Forgetting the 3.5 light drops its record and its key, and it leaves the list.
    const std::string gone = std::string("tuya-") + kLights[2].dev_id;
    lib.lm_light_remove(HandleOf(lib, gone));
    ASSERT_TRUE(Eventually([&] { return HandleOf(lib, gone) < 0; }, kWait));
    // The list in memory and the file are waited for separately, since the settings are saved by a
    // writer of their own. The count goes from 3 records to 2.
    ASSERT_TRUE(
        Eventually([&] { return SavedList(c.folder / "settings.json").size() == 2; }, kWait));
    for (const boost::json::value& record : SavedList(c.folder / "settings.json")) {
      EXPECT_NE(record.at("devId"), kLights[2].dev_id);
    }
    for (const FakeSecretService::Item& item : keyring.Items()) {
      EXPECT_NE(item.secret, kLights[2].key) << "its key is still in the keyring";
    }

    // No local key reaches the log.
    for (const Saved& s : kLights) {
      // Here the text "total":0 must be present, the reverse of the wait for the refusal above.
      // The key of the removed light is searched for as well.
      EXPECT_NE(Take(lib, lib.lm_logs_query(s.key, 0)).find("\"total\":0"), std::string::npos)
          << s.key;
    }
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// Only the network check is needed here: the bus address points to a path that does not exist, so
// no dbus-daemon is started.
TEST(NativeTuya, TheDiscoveryStartBringsThemUpAndWithoutAStoreForTheKeysTheSettingsKeepThem) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << why;
  // No Secret Service, and the secrets file beside the settings cannot be read: no store can
  // take the keys, so they stay where they are and the lights still come up with them. The
  // discovery start brings Tuya up with the other network makers (no HID device of this
  // computer is listed).
  RunScenarioInOwnNetwork(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"},
       {"LUMORA_LITRA_TEST_NO_HID", "1"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        const auto fakes = StartFakes();
        WriteOldSettings(c.folder / "settings.json");
        // Must be in place before the engine starts. It is deliberately not valid JSON, and its
        // exact text is compared again at the end.
        std::ofstream(c.folder / "secrets.json") << "{not json";

        lib.lm_note_interactive_launch();
        lib.lm_start_discovery();
        ExpectEveryLightReady(lib);

        const boost::json::array saved = SavedList(c.folder / "settings.json");
        ASSERT_EQ(saved.size(), 3u);
        for (std::size_t i = 0; i < saved.size(); ++i) {
          const boost::json::value* key = saved[i].as_object().if_contains("localKey");
          ASSERT_NE(key, nullptr) << saved[i];
          // Record i is compared with kLights[i], so this also requires that the engine kept the
          // order of the list.
          EXPECT_TRUE(key->is_string() && key->as_string() == kLights[i].key) << *key;
        }
        EXPECT_EQ(FileText(c.folder / "secrets.json"), "{not json") << "never written over";
        EXPECT_EQ(lib.lm_shutdown(), 1);
      });
}

// The pairing callback has no state of its own: one record per child process of the states each
// posted call read back.
class PairWatch {
 public:
  // The callback is a plain function pointer without an argument for its owner, so the record must
  // be reachable from a static function. The local static is created on first use.
  static PairWatch& Instance() {
    static PairWatch watch;
    return watch;
  }
  // Reads the state before taking the mutex, so no call into the engine happens while mu_ is held.
  // What gets recorded is the state at the time of the call, so two quick changes may leave the
  // same value twice. Without a library to ask, -1 is recorded.
  static void OnChange() {
    PairWatch& w = Instance();
    const int32_t state = w.lib_ ? w.lib_->lm_tuya_pair_state() : -1;
    std::lock_guard lock(w.mu_);
    w.states_.push_back(state);
    w.cv_.notify_all();
  }
  // Call this before registering OnChange, or the first changes are recorded as -1. The pointer is
  // borrowed, so the binding must live as long as callbacks can arrive.
  void Follow(NativeBinding* lib) {
    std::lock_guard lock(mu_);
    lib_ = lib;
  }
  // Returns a copy made under the lock, so the caller can print it while further callbacks add to
  // the original.
  std::vector<int32_t> States() const {
    std::lock_guard lock(mu_);
    return states_;
  }
  // Looks through all states recorded since the last Clear, not just the latest. With 4 and then 0
  // recorded, waiting for 4 succeeds at once. A repeated attempt therefore needs a Clear first, or
  // the earlier result would satisfy it. Returns false when kWait runs out.
  bool WaitForState(int32_t state) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] {
      return std::find(states_.begin(), states_.end(), state) != states_.end();
    });
  }
  void Clear() {
    std::lock_guard lock(mu_);
    states_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int32_t> states_;
  NativeBinding* lib_ = nullptr;
};

// Values of lm_tuya_pair_state as OnChange records them. The test against the fake cloud also
// compares kFound with lm_tuya_cloud_state, which uses the same number for a finished find.
constexpr int32_t kFound = 2;
constexpr int32_t kPaired = 4;
constexpr int32_t kFailed = 5;

TEST(NativeTuya, PairingByIdAndKeyAddsALightThatTakesAWrite) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << why;
  RunScenarioInOwnNetwork(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        const Saved& s = kLights[2];
        FakeTuyaDevice fake({.address = s.address,
                             .dev_id = s.dev_id,
                             .local_key = s.key,
                             .version = s.version,
                             .dps = {{"20", false}, {"21", "white"}, {"22", 10}}});
        PairWatch& watch = PairWatch::Instance();
        // The library is set before the callback is registered, so the first posted change already
        // has something to ask.
        watch.Follow(&lib);
        lib.lm_tuya_pair_set_callback(&PairWatch::OnChange);
        lib.lm_note_interactive_launch();
        lib.lm_start_tuya();

        // A key that is too short is refused before anything is contacted.
        lib.lm_tuya_pair_begin(s.dev_id, "0123", s.address, "Desk lamp");
        ASSERT_TRUE(watch.WaitForState(kFailed));
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_message()),
                  "Paste the light's local key: 16 characters.");
        EXPECT_EQ(fake.Connections(), 0);

        // Drops the states of the refused attempt, so a failure message below shows only what was
        // recorded from here on.
        watch.Clear();
        // Blanks and a tab around the id and the key must be trimmed: the key is 18 characters
        // long as passed and 16 without them.
        const std::string id = std::string("  ") + s.dev_id + " ";
        const std::string key = std::string(" ") + s.key + "\t";
        lib.lm_tuya_pair_begin(id.c_str(), key.c_str(), s.address, "Desk lamp");
        ASSERT_TRUE(watch.WaitForState(kPaired)) << ::testing::PrintToString(watch.States());
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_message()),
                  "Paired Desk lamp. It will appear in a moment.");
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_paired_name()), "Desk lamp");

        const std::string light = std::string("tuya-") + s.dev_id;
        int32_t h = -1;
        ASSERT_TRUE(Eventually([&] { return (h = HandleOf(lib, light)) >= 0; }, kWait));
        ASSERT_TRUE(
            Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));
        const std::size_t sets = fake.Sets().size();
        lib.lm_light_set_int(h, kIsOn, 1);
        // Only asks that some new set arrived, as one plain switch is enough to show that the
        // newly paired light can be controlled.
        EXPECT_TRUE(fake.WaitUntil([&] { return fake.Sets().size() > sets; }, kWait));
        // The settings' writer saves the pairing off the pairing's thread.
        ASSERT_TRUE(
            Eventually([&] { return SavedList(c.folder / "settings.json").size() == 1; }, kWait));
        const boost::json::array saved = SavedList(c.folder / "settings.json");
        EXPECT_EQ(saved[0].at("name"), "Desk lamp");
        // The version was not passed to lm_tuya_pair_begin, so it has to come from the pairing
        // itself. The fake was started with 35, hence "3.5".
        EXPECT_EQ(saved[0].at("version"), "3.5");
        EXPECT_EQ(lib.lm_shutdown(), 1);
      });
}

TEST(NativeTuya, MockPairingSearchesAndPairsAnEntryOfADevicesText) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << why;
  RunScenarioInOwnNetwork(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"},
       {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        PairWatch& watch = PairWatch::Instance();
        watch.Follow(&lib);
        lib.lm_tuya_pair_set_callback(&PairWatch::OnChange);
        lib.lm_mock_pairing_set(1);

        lib.lm_tuya_pair_search();
        ASSERT_TRUE(watch.WaitForState(kFound));
        ASSERT_EQ(lib.lm_tuya_pair_candidate_count(), 2);
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_candidate_dev_id(0)), "bf7c3e91d05fa2b648mock");
        EXPECT_EQ(lib.lm_tuya_pair_candidate_unsupported(0), 0);
        EXPECT_EQ(lib.lm_tuya_pair_candidate_unsupported(1), 1);
        // Two candidates have the indexes 0 and 1, so 2 is the first one out of range and gives an
        // empty string.
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_candidate_dev_id(2)), "");

        // The array follows a line of ordinary text, so the reader has to find the JSON inside
        // what was pasted. The id equals that of candidate 0.
        const std::string text =
            "Found devices:\n[{\"name\":\"Corner lamp\",\"id\":\"bf7c3e91d05fa2b648mock\","
            "\"key\":\"7c3e91d05fa2b648\"}]";
        ASSERT_EQ(lib.lm_tuya_pair_entries_read(text.c_str()), 1);
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_entry_name(0)), "Corner lamp");
        // The pasted entry carries no address. It is filled in from the search result with the
        // same id, so the search has to run first.
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_entry_address(0)), "192.0.2.60")
            << "the address the search saw";
        EXPECT_EQ(lib.lm_tuya_pair_entry_paired(0), 0);

        watch.Clear();
        const int32_t before = lib.lm_light_count();
        lib.lm_tuya_pair_begin_entry(text.c_str(), 0, "");
        ASSERT_TRUE(watch.WaitForState(kPaired)) << ::testing::PrintToString(watch.States());
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_message()),
                  "Paired Corner lamp. It will appear in a moment.");
        EXPECT_TRUE(Eventually([&] { return lib.lm_light_count() == before + 1; }, kWait));
        // Cancelling after a finished pairing clears the outcome: the state returns to 0 and the
        // candidates are gone.
        lib.lm_tuya_pair_cancel();
        EXPECT_EQ(lib.lm_tuya_pair_state(), 0);
        EXPECT_EQ(lib.lm_tuya_pair_candidate_count(), 0);
      });
}

TEST(NativeTuya, MockCloudFindIsSupersededCancelledAndPairsALightOfItsOutcome) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << why;
  RunScenarioInOwnNetwork(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"},
       {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        PairWatch& watch = PairWatch::Instance();
        watch.Follow(&lib);
        lib.lm_tuya_pair_set_callback(&PairWatch::OnChange);
        lib.lm_mock_pairing_set(1);
        EXPECT_EQ(lib.lm_tuya_cloud_state(), 0);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_message()), "");

        // The first fetch would end in WrongCodes; only the second may publish.
        lib.lm_tuya_cloud_find("id", "wrong");
        lib.lm_tuya_cloud_find("id", "secret");
        // Read straight after the second call: the find is still running, and the state is 1
        // before it becomes 2.
        EXPECT_EQ(lib.lm_tuya_cloud_state(), 1);
        ASSERT_TRUE(Eventually([&] { return lib.lm_tuya_cloud_state() == 2; }, kWait));
        EXPECT_EQ(lib.lm_tuya_cloud_problem(), 0);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_message()),
                  "Found 2 lights. Mock pairing is on. No light was contacted.");
        ASSERT_EQ(lib.lm_tuya_cloud_light_count(), 2);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_name(1)), "Desk strip");
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_dev_id(0)), "bf7c3e91d05fa2b648mock");
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_name(2)), "");
        EXPECT_EQ(lib.lm_tuya_cloud_light_paired(0), 0);

        lib.lm_tuya_pair_begin_cloud(2, "");  // out of range: nothing starts
        watch.Clear();
        lib.lm_tuya_pair_begin_cloud(0, "");
        ASSERT_TRUE(watch.WaitForState(kPaired)) << ::testing::PrintToString(watch.States());
        EXPECT_EQ(Take(lib, lib.lm_tuya_pair_message()),
                  "Paired Corner lamp. It will appear in a moment.");

        lib.lm_tuya_cloud_find("id", "expired");
        // Cancelling must put state, message and list back to what they were before any find,
        // although an earlier find had published two lights.
        lib.lm_tuya_cloud_cancel();
        EXPECT_EQ(lib.lm_tuya_cloud_state(), 0);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_message()), "");
        EXPECT_EQ(lib.lm_tuya_cloud_light_count(), 0);
        // The mock step is 0.2 s: a cancelled fetch's end would have shown by now.
        EXPECT_FALSE(Eventually([&] { return lib.lm_tuya_cloud_state() != 0; }, milliseconds(600)));
      });
}

TEST(NativeTuya, CloudFindAgainstTheFakeCloudListsItsLights) {
  std::string why;
  if (!CanOwnNetwork(why)) GTEST_SKIP() << why;
  RunScenarioInOwnNetwork(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}},
      [](ScenarioContext& c) {
        NativeBinding& lib = c.lib;
        // Named before any thread starts; the engine reads it once, at its first call.
        const std::filesystem::path authority = c.folder / "cloud-ca.pem";
        ::setenv("LUMORA_TEST_CA_FILE", authority.c_str(), 1);
        FakeTuyaCloud cloud("cloudaccessid", "cloudsecret");
        // The certificate comes from the fake, so the file can be written only once the fake
        // exists, and it must be there before the engine's first call.
        std::ofstream(authority) << cloud.Certificate().certificate_pem;
        FakeCloudRegion eu;
        eu.linked = {{.id = "bfcloud0000000000001",
                      .name = "Desk lamp",
                      .category = "dj",
                      .local_key = "0123456789abcdef",
                      .uid = "u1"},
                     {.id = "bfcloud0000000000002",
                      .name = "Shelf strip",
                      .category = "dd",
                      .local_key = "abcdef0123456789",
                      .uid = "u1"}};
        cloud.SetRegion(0, eu);
        std::string hosts;
        // Joins the hosts with commas and puts none before the first, so two hosts "a" and "b"
        // give "a,b".
        for (const std::string& host : cloud.Hosts()) hosts += (hosts.empty() ? "" : ",") + host;
        std::ofstream(c.folder / "settings.json")
            << boost::json::serialize(boost::json::object{{"Tuya_CloudHosts", hosts}});

        lib.lm_note_interactive_launch();
        // The first find's codes are refused; only the second may publish.
        lib.lm_tuya_cloud_find("cloudaccessid", "wrongsecret");
        // The blanks around the id must be trimmed, or the fake cloud would not know it.
        lib.lm_tuya_cloud_find(" cloudaccessid ", "cloudsecret");
        ASSERT_TRUE(Eventually([&] { return lib.lm_tuya_cloud_state() == kFound; }, kWait))
            << "state " << lib.lm_tuya_cloud_state() << ": "
            << Take(lib, lib.lm_tuya_cloud_message());
        EXPECT_EQ(lib.lm_tuya_cloud_problem(), 0);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_message()), "Found 2 lights.");
        ASSERT_EQ(lib.lm_tuya_cloud_light_count(), 2);
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_dev_id(0)), "bfcloud0000000000001");
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_name(0)), "Desk lamp");
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_dev_id(1)), "bfcloud0000000000002");
        EXPECT_EQ(Take(lib, lib.lm_tuya_cloud_light_name(1)), "Shelf strip");
        EXPECT_EQ(lib.lm_tuya_cloud_light_paired(0), 0);
        // Shows that the list came from requests to region 0, the region given its lights above.
        EXPECT_GT(cloud.Requests(0).size(), 0u) << "the fake was asked";

        // Neither code reaches the log.
        for (const char* secret : {"cloudaccessid", "cloudsecret", FakeTuyaCloud::kToken}) {
          EXPECT_NE(Take(lib, lib.lm_logs_query(secret, 0)).find("\"total\":0"), std::string::npos)
              << secret;
        }
        EXPECT_EQ(lib.lm_shutdown(), 1);
      });
}

}  // namespace
}  // namespace lumora::testing
