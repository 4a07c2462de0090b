// Home Assistant through the C interface: the app's browse feed names a fake server on a loopback
// address, the pairing page finds it and signs in with its token, and its light's appearance,
// writes, change events and outages are read back through the exports only.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "testing/eventually.h"
#include "testing/homeassistant/fake_home_assistant.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

constexpr int32_t kId = 0;
constexpr int32_t kAvailability = 4;
constexpr int32_t kBrightness = 22;
constexpr int32_t kUnavailable = 0;
constexpr int32_t kReady = 2;

constexpr int32_t kSearching = 1;
constexpr int32_t kFound = 2;
constexpr int32_t kConnecting = 3;
constexpr int32_t kPaired = 4;
constexpr int32_t kFailed = 5;

constexpr milliseconds kWait(10000);
constexpr char kUuid[] = "0123456789abcdef0123456789abcdef";

// Without a Secret Service the engine keeps secrets in "secrets.json" beside the settings; an
// unreachable bus makes sure the desktop's keyring is never asked.
const ScenarioEnvironment kNoSecretService{
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}};

// The pairing callback has no state of its own: one record per child process, holding the state
// each posted call read back.
class PairWatch {
 public:
  static PairWatch& Instance() {
    static PairWatch watch;
    return watch;
  }
  static void OnChange() {
    PairWatch& w = Instance();
    const int32_t state = w.lib_ ? w.lib_->lm_ha_pair_state() : -1;
    std::lock_guard lock(w.mu_);
    w.states_.push_back(state);
    w.cv_.notify_all();
  }
  void Follow(NativeBinding* lib) {
    std::lock_guard lock(mu_);
    lib_ = lib;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    states_.clear();
  }
  std::vector<int32_t> States() const {
    std::lock_guard lock(mu_);
    return states_;
  }
  bool WaitForState(int32_t state) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] {
      return std::find(states_.begin(), states_.end(), state) != states_.end();
    });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int32_t> states_;
  NativeBinding* lib_ = nullptr;
};

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first light whose id is `id`, or -1.
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

TEST(NativeHa, AFedServerPairsByTokenAndItsLightTakesWritesEventsAndOutages) {
  RunScenario(kNoSecretService, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    FakeHomeAssistant fake("127.0.0.61");
    fake.SetLocationName("Fake Home");
    FakeHaEntity desk = FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}, 32);
    desk.state = "on";
    desk.attributes["brightness"] = 255;
    fake.AddEntity(desk);
    const std::string url = fake.Url();
    const std::string host = "127.0.0.61";
    const int32_t port = std::stoi(url.substr(url.rfind(':') + 1));

    PairWatch& watch = PairWatch::Instance();
    watch.Follow(&lib);
    lib.lm_ha_pair_set_callback(&PairWatch::OnChange);

    // The feed is engaged before anything starts, so the engine's own mDNS is never asked.
    lib.lm_ha_use_native_browser();
    lib.lm_ha_browse_begin();
    lib.lm_ha_browse_add(host.c_str(), port);
    lib.lm_ha_browse_txt(host.c_str(), (std::string("uuid=") + kUuid).c_str());
    lib.lm_ha_browse_txt(host.c_str(), "location_name=Fake Home");
    lib.lm_ha_browse_end();
    lib.lm_start_ha();
    lib.lm_start_ha();  // a second start changes nothing

    lib.lm_ha_pair_search();
    ASSERT_TRUE(watch.WaitForState(kFound)) << ::testing::PrintToString(watch.States());
    ASSERT_EQ(lib.lm_ha_pair_candidate_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_candidate_name(0)), "Fake Home");
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_candidate_url(0)), url);
    EXPECT_EQ(lib.lm_ha_pair_candidate_paired(0), 0);
    for (const int32_t outside : {-1, 1}) {
      EXPECT_EQ(Take(lib, lib.lm_ha_pair_candidate_name(outside)), "") << outside;
      EXPECT_EQ(Take(lib, lib.lm_ha_pair_candidate_url(outside)), "") << outside;
      EXPECT_EQ(lib.lm_ha_pair_candidate_paired(outside), 0) << outside;
    }
    EXPECT_EQ(Take(lib, lib.lm_ha_token_page(url.c_str())), url + "/profile/security");
    EXPECT_EQ(Take(lib, lib.lm_ha_token_page("")), "");

    watch.Clear();
    lib.lm_ha_pair_begin(url.c_str(), "wrong-token");
    ASSERT_TRUE(watch.WaitForState(kFailed)) << ::testing::PrintToString(watch.States());
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_message()),
              "Home Assistant didn't accept that token. Check it was copied in full, and hasn't "
              "been deleted.");

    // The sign-in's configuration answer is held back, so the connecting state can be read; long
    // enough that a loaded machine's poll does not miss it.
    watch.Clear();
    fake.SetBehaviour("get_config",
                      {.kind = FakeHomeAssistant::Behaviour::kDelay, .delay = milliseconds(2000)});
    lib.lm_ha_pair_begin(url.c_str(), "good-token");
    ASSERT_TRUE(Eventually([&] { return lib.lm_ha_pair_state() == kConnecting; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_message()), "Connecting to " + url + "…");
    ASSERT_TRUE(watch.WaitForState(kPaired)) << ::testing::PrintToString(watch.States());
    fake.SetBehaviour("get_config", {});
    EXPECT_EQ(lib.lm_ha_pair_state(), kPaired);
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_message()),
              "Connected to Fake Home. Its lights will appear in a moment.");
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_paired_name()), "Fake Home");
    EXPECT_EQ(lib.lm_ha_pair_candidate_paired(0), 1);

    int32_t h = -1;
    ASSERT_TRUE(Eventually([&] { return (h = HandleOf(lib, "ha-reg-desk")) >= 0; }, kWait));
    ASSERT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));

    // A change made on the server shows. It comes before any write: a report within the
    // read-back window of a write is not taken.
    fake.PushChange("light.desk", std::nullopt, {{"brightness", 51}});
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_double(h, kBrightness) == 20.0; }, kWait))
        << lib.lm_light_get_double(h, kBrightness);

    // Half brightness is one service call, byte for byte.
    const std::size_t calls = fake.Received("call_service").size();
    lib.lm_light_set_double(h, kBrightness, 50.0);
    ASSERT_TRUE(fake.WaitForReceived("call_service", calls + 1, kWait));
    const std::string sent = fake.Received("call_service").back();
    EXPECT_TRUE(std::regex_match(
        sent,
        std::regex(
            R"(\{"id":[0-9]+,"type":"call_service","domain":"light","service":"turn_on","target":\{"entity_id":"light\.desk"\},"service_data":\{"brightness":128,"transition":0\.1\}\})")))
        << sent;
    // The fake answers the call with a change of its own; the outage below must come after it.
    ASSERT_TRUE(Eventually(
        [&] {
          const auto desk = fake.Entity("light.desk");
          const auto* level = desk ? desk->attributes.if_contains("brightness") : nullptr;
          return level != nullptr && level->is_int64() && level->as_int64() == 128;
        },
        kWait));

    // "unavailable" and a closed socket each make it unavailable, and it returns.
    fake.PushChange("light.desk", "unavailable", {});
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kUnavailable; }, kWait));
    fake.PushChange("light.desk", "on", {});
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));
    // The reconnect is held at its subscription until the outage was seen: a quick reconnect
    // could otherwise come back between two looks.
    fake.SetBehaviour("subscribe_entities", {.kind = FakeHomeAssistant::Behaviour::kUnanswered});
    fake.CloseAll();
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kUnavailable; }, kWait));
    fake.SetBehaviour("subscribe_entities", {});
    fake.CloseAll();
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));
    EXPECT_EQ(HandleOf(lib, "ha-reg-desk"), h) << "the light was never re-added";

    // The server is saved; its token is kept beside the settings, never in them.
    std::string settings;
    EXPECT_TRUE(Eventually(
        [&] {
          settings = FileText(c.folder / "settings.json");
          return settings.find("lights.homeassistant") != std::string::npos;
        },
        kWait))
        << settings;
    EXPECT_EQ(settings.find("good-token"), std::string::npos) << settings;
    EXPECT_TRUE(std::filesystem::exists(c.folder / "secrets.json"));

    lib.lm_ha_pair_set_callback(nullptr);
    watch.Follow(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

TEST(NativeHa, MockPairingServesTheCannedServerAndSwitchingBackCancelsIt) {
  ScenarioEnvironment environment = kNoSecretService;
  environment["LUMORA_UITEST_NO_REAL_LIGHTS"] = "1";  // the canned steps take 0.2 s
  RunScenario(environment, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    PairWatch& watch = PairWatch::Instance();
    watch.Follow(&lib);
    lib.lm_ha_pair_set_callback(&PairWatch::OnChange);
    // An engaged feed with no pass: a real search never asks the LAN.
    lib.lm_ha_use_native_browser();

    lib.lm_setting_set_bool("Debug_MockPairing", 1);
    lib.lm_ha_pair_search();
    ASSERT_TRUE(watch.WaitForState(kFound));
    ASSERT_EQ(lib.lm_ha_pair_candidate_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_candidate_name(0)), "Mock Home");
    lib.lm_ha_pair_begin("192.0.2.123:8123", "any-token");
    ASSERT_TRUE(watch.WaitForState(kPaired));
    EXPECT_EQ(Take(lib, lib.lm_ha_pair_paired_name()), "Mock Home");

    // Back to the real flow: the next search cancels the mock one and the getters
    // read the real flow, which has found nothing yet.
    watch.Clear();
    lib.lm_setting_set_bool("Debug_MockPairing", 0);
    lib.lm_ha_pair_search();
    ASSERT_TRUE(watch.WaitForState(kSearching));
    EXPECT_EQ(lib.lm_ha_pair_candidate_count(), 0);
    lib.lm_ha_pair_cancel();
    EXPECT_TRUE(Eventually([&] { return lib.lm_ha_pair_state() == 0; }, kWait));

    lib.lm_ha_pair_set_callback(nullptr);
    watch.Follow(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
