// Hue through the C interface: a settings file with one bridge saved by an earlier version (its
// key in the file, the pin of the fake's own certificate, an address it no longer answers at) and
// a feed pass naming it at the fake bridge. Everything is read back through the exports only.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "testing/eventually.h"
#include "testing/hue/fake_hue_bridge.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using std::chrono::milliseconds;

// Two scenarios run the library against a FakeHueBridge and one against the canned pairing flow,
// each inside its own RunScenario. With a fake, the settings file and the browse feed are prepared
// before lm_start_hue, because the start works from both. Pairing scenarios register
// PairWatch::OnChange, which reads the pairing state back on each callback and stores it for the
// test thread to wait on. Other results that arrive later are polled with Eventually. The first
// constants are keys for the light getters and setters, except kUnavailable and kReady, which are
// values read under kAvailability.
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;
constexpr int32_t kAvailability = 4;
constexpr int32_t kSerial = 5;
constexpr int32_t kBrightness = 22;
constexpr int32_t kMinKelvin = 31;
constexpr int32_t kMaxKelvin = 32;
constexpr int32_t kModel = 40;
constexpr int32_t kUnavailable = 0;
constexpr int32_t kReady = 2;
// An upper limit, not a pause: PairWatch::WaitForState returns as soon as the state is recorded,
// so a generous limit costs time only when a wait fails.
constexpr milliseconds kWait(15000);
constexpr char kBridge[] = "001788fffe123456";
// The light's id in the first scenario: "hue-" and the digits of the fake's Zigbee MAC address
// with the colons taken out.
constexpr char kLightId[] = "hue-00178801000000a1";

const ScenarioEnvironment kNoSecretService{
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus"}};

// A file that does not exist yet reads as an empty string, so the tests can call this in a polling
// loop before the first save.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The count is asked again on each step because lights come and go while the engine runs. The
// tests use -1 both for "not there yet" and for "gone".
int32_t HandleOf(NativeBinding& lib, const std::string& id) {
  for (int32_t h = 0; h < lib.lm_light_count(); ++h) {
    if (Take(lib, lib.lm_light_get_string(h, kId)) == id) return h;
  }
  return -1;
}

// The pin of a certificate: SHA-256 of its DER in upper-case hexadecimal.
std::string Thumbprint(const std::string& pem) {
  // The BIO reads straight from the string's memory without a copy, so `pem` must stay alive until
  // the parse is done. The parsed certificate does not depend on the BIO, which can be freed at
  // once.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // The buffer fits the largest digest OpenSSL has; `length` receives the real size, 32 bytes for
  // SHA-256, which makes a text of 64 characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), digest, &length);
  X509_free(certificate);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA1 gives 'A' and then '1'.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

// A JSON string literal of the text.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Only quotes and backslashes are escaped, which is enough for the bridge list because it
    // holds no control characters. The text {"a"} becomes {\"a\"} between outer quotes.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

TEST(NativeHue, ASavedBridgeMovesToItsFedAddressAndItsLightWorks) {
  RunScenario(kNoSecretService, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    // One certificate serves two ends: the fake presents it, and its thumbprint is the pin written
    // into the settings file.
    const TestKeyPair certificate = TestCertificateAuthority::SelfSigned({kBridge});
    FakeHueBridge fake("127.0.0.63", certificate, "legacy-app-key");
    // The three resources hang together by id: the light l1 and the connectivity entry z1 both
    // name d1 as owner. Through d1 the MAC address and the connection status of z1 belong to l1.
    fake.SetResources(
        "light",
        R"([{"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},)"
        R"("metadata":{"name":"Desk lamp"},"on":{"on":true},"dimming":{"brightness":40},)"
        R"("color_temperature":{"mirek":300,"mirek_schema":{"mirek_minimum":153,"mirek_maximum":454}}}])");
    fake.SetResources("device",
                      R"([{"id":"d1","product_data":{"product_name":"Hue ambiance lamp"},)"
                      R"("services":[{"rid":"l1","rtype":"light"}]}])");
    fake.SetResources("zigbee_connectivity",
                      R"([{"id":"z1","owner":{"rid":"d1","rtype":"device"},"status":"connected",)"
                      R"("mac_address":"00:17:88:01:00:00:00:a1"}])");
    const std::string pin = Thumbprint(certificate.certificate_pem);
    // Saved by an earlier version: the key in the file, and an address nobody answers at.
    const std::string bridges = std::string(R"([{"bridgeId":")") + kBridge +
                                R"(","address":"127.0.0.250:9","appKey":"legacy-app-key",)" +
                                R"("pinnedThumbprint":")" + pin + R"(","hidden":[]}])";
    {
      // The inner block closes the stream, so the whole file is on disk before the first export is
      // called. The bridge list is JSON stored as a string inside JSON, hence Quoted.
      std::ofstream out(c.folder / "settings.json");
      out << "{\"lights.hue\":" << Quoted(bridges) << "}";
    }

    lib.lm_hue_use_native_browser();
    lib.lm_hue_browse_begin();
    lib.lm_hue_browse_add("Hue Bridge - 123456", "127.0.0.63", fake.Server().Port());
    // This id equals the bridgeId of the saved record while the two addresses differ, so it ties
    // the feed entry to that record.
    lib.lm_hue_browse_txt("127.0.0.63", (std::string("bridgeid=") + kBridge).c_str());
    lib.lm_hue_browse_end();
    lib.lm_start_hue();
    lib.lm_start_hue();  // a second start changes nothing

    int32_t h = -1;
    // The predicate also stores the handle, so `h` is valid once the wait succeeds. It is an
    // ASSERT because the reads that follow need a real handle.
    ASSERT_TRUE(Eventually([&] { return (h = HandleOf(lib, kLightId)) >= 0; }, kWait));
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kName)), "Desk lamp");
    // The leading "Hue " of the product name is dropped.
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kModel)), "ambiance lamp");
    EXPECT_EQ(Take(lib, lib.lm_light_get_string(h, kSerial)), "00:17:88:01:00:00:00:A1");
    // Mirek is one million divided by kelvin, so the limits swap: the largest mirek, 454, is the
    // lowest temperature, about 2203 K, and 153 is the highest, about 6536 K. The tolerance of 1
    // leaves room for rounding.
    EXPECT_NEAR(lib.lm_light_get_double(h, kMinKelvin), 1'000'000.0 / 454, 1.0);
    EXPECT_NEAR(lib.lm_light_get_double(h, kMaxKelvin), 1'000'000.0 / 153, 1.0);
    EXPECT_EQ(lib.lm_light_get_int(h, kAvailability), kReady);

    // The record moved to the fed address, and its key left the settings file.
    ASSERT_TRUE(Eventually(
        [&] {
          return FileText(c.folder / "settings.json").find(fake.Address()) != std::string::npos;
        },
        kWait));
    // Read after the new address has been seen in the file, so the missing key is judged on a save
    // made after the move.
    const std::string settings = FileText(c.folder / "settings.json");
    EXPECT_EQ(settings.find("legacy-app-key"), std::string::npos) << settings;
    ASSERT_EQ(lib.lm_connection_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_connection_title(0)), "Hue Bridge");
    EXPECT_EQ(Take(lib, lib.lm_connection_id(0)), kBridge);
    EXPECT_EQ(Take(lib, lib.lm_connection_detail(0)), fake.Address());

    // A change on the bridge shows, before any write (a report inside a write's settling time
    // is not taken).
    ASSERT_TRUE(fake.WaitForStream(kWait));
    fake.PushEvents(
        R"([{"type":"update","data":[{"id":"l1","type":"light","dimming":{"brightness":64}}]}])");
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_get_double(h, kBrightness) == 64.0; }, kWait));

    // A write is exactly one PUT.
    lib.lm_light_set_double(h, kBrightness, 37.0);
    ASSERT_TRUE(Eventually([&] { return !fake.Puts().empty(); }, kWait));
    const auto put = fake.Puts().front();
    EXPECT_EQ(put.target, "/clip/v2/resource/light/l1");
    // The whole body is compared, so an extra field would fail the test. The percentage goes out
    // on the same scale, 37.0 as 37.
    EXPECT_EQ(put.body, R"({"dimming":{"brightness":37},"dynamics":{"duration":100}})");
    // The key still works for requests although it is no longer in the settings file.
    EXPECT_EQ(put.Header("hue-application-key"), "legacy-app-key");

    // Zigbee trouble makes it unavailable, and it comes back.
    fake.PushEvents(
        R"([{"type":"update","data":[{"id":"z1","type":"zigbee_connectivity","status":"connectivity_issue"}]}])");
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kUnavailable; }, kWait));
    fake.PushEvents(
        R"([{"type":"update","data":[{"id":"z1","type":"zigbee_connectivity","status":"connected"}]}])");
    EXPECT_TRUE(
        Eventually([&] { return lib.lm_light_get_int(h, kAvailability) == kReady; }, kWait));

    // Removing the bridge's only light forgets the bridge.
    lib.lm_light_remove(h);
    EXPECT_TRUE(Eventually([&] { return lib.lm_connection_count() == 0; }, kWait));
    EXPECT_TRUE(Eventually([&] { return HandleOf(lib, kLightId) < 0; }, kWait));
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

// The pairing callback has no state of its own: one record per child process of the states each
// posted call read back.
class PairWatch {
 public:
  static PairWatch& Instance() {
    static PairWatch watch;
    return watch;
  }
  static void OnChange() {
    PairWatch& w = Instance();
    // The library is called before the mutex is taken, so no export runs while the lock is held. A
    // call that arrives with no library followed is recorded as -1.
    const int32_t state = w.lib_ ? w.lib_->lm_hue_pair_state() : -1;
    std::lock_guard lock(w.mu_);
    w.states_.push_back(state);
    w.cv_.notify_all();
  }
  void Follow(NativeBinding* lib) {
    std::lock_guard lock(mu_);
    lib_ = lib;
  }
  // Searches the whole record, not just the latest entry, so a state that was passed through
  // quickly still counts. For the same reason an old entry satisfies a new wait until Clear is
  // called.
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
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int32_t> states_;
  NativeBinding* lib_ = nullptr;
};

// Pairing states as lm_hue_pair_state returns them. The numbers differ from the Home Assistant
// flow, where 4 already means paired; here 4 is waiting for the button.
constexpr int32_t kFound = 2;
constexpr int32_t kWaiting = 4;
constexpr int32_t kPaired = 5;

TEST(NativeHue, AFedBridgePairsWithItsButtonAndItsLightAppears) {
  RunScenario(kNoSecretService, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    const TestKeyPair certificate = TestCertificateAuthority::SelfSigned({kBridge});
    FakeHueBridge fake("127.0.0.76", certificate, "granted-app-key");
    fake.SetConfig({.name = "Hall bridge", .bridge_id = kBridge});
    // No device or connectivity resource is given, so there is no MAC address to build an id from.
    // The light is expected below under the bridge id and its own id, ending in "-l1".
    fake.SetResources(
        "light", R"([{"id":"l1","type":"light","owner":{"rid":"d1","rtype":"device"},)"
                 R"("metadata":{"name":"Porch"},"on":{"on":false},"dimming":{"brightness":5}}])");
    {
      // No search may reach the outside: no cloud discovery.
      std::ofstream out(c.folder / "settings.json");
      out << R"({"Hue_CloudDiscoveryUrl":""})";
    }
    PairWatch& watch = PairWatch::Instance();
    // The library is set before the callback is registered, so that a posted call finds something
    // to read the state from.
    watch.Follow(&lib);
    lib.lm_hue_pair_set_callback(&PairWatch::OnChange);
    lib.lm_hue_use_native_browser();
    lib.lm_hue_browse_begin();
    lib.lm_hue_browse_add("Hall bridge", "127.0.0.76", fake.Server().Port());
    lib.lm_hue_browse_txt("127.0.0.76", (std::string("bridgeid=") + kBridge).c_str());
    lib.lm_hue_browse_end();
    lib.lm_start_hue();

    lib.lm_hue_pair_search();
    ASSERT_TRUE(watch.WaitForState(kFound));
    ASSERT_EQ(lib.lm_hue_pair_candidate_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_candidate_name(0)), "Hall bridge");
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_candidate_address(0)), fake.Address());
    EXPECT_EQ(lib.lm_hue_pair_candidate_paired(0), 0);
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_candidate_name(1)), "");

    lib.lm_hue_pair_begin(fake.Address().c_str());
    ASSERT_TRUE(watch.WaitForState(kWaiting));
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_message()),
              "Press the round button on top of Hall bridge.");
    // Waits until the engine has asked for a key at least once with the button still up, so the
    // press answers a pairing that is already trying.
    ASSERT_TRUE(Eventually([&] { return fake.Registrations() >= 1; }, kWait));
    fake.PressButton();
    ASSERT_TRUE(watch.WaitForState(kPaired));
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_message()),
              "Paired with Hall bridge. Its lights will appear in a moment.");
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_paired_name()), "Hall bridge");

    EXPECT_TRUE(Eventually(
        [&] { return HandleOf(lib, std::string("hue-") + kBridge + "-l1") >= 0; }, kWait));
    ASSERT_EQ(lib.lm_connection_count(), 1);
    EXPECT_EQ(Take(lib, lib.lm_connection_title(0)), "Hue Bridge");
    // Without this the kFound from the first search would satisfy the wait below at once, and the
    // candidate could be read too early.
    watch.Clear();
    lib.lm_hue_pair_search();
    ASSERT_TRUE(watch.WaitForState(kFound));
    EXPECT_EQ(lib.lm_hue_pair_candidate_paired(0), 1);

    std::string settings;
    EXPECT_TRUE(Eventually(
        [&] {
          settings = FileText(c.folder / "settings.json");
          // Both the bridge id and the pin must be in the same read of the file.
          return settings.find(kBridge) != std::string::npos &&
                 settings.find(Thumbprint(certificate.certificate_pem)) != std::string::npos;
        },
        kWait))
        << settings;
    EXPECT_EQ(settings.find("granted-app-key"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("0123456789ABCDEF0123456789ABCDEF"), std::string::npos);

    // The callback goes first, then the pointer it reads through, and the library is shut down
    // last.
    lib.lm_hue_pair_set_callback(nullptr);
    watch.Follow(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

TEST(NativeHue, MockPairingAddsTwoLampsAfterTheThirdAttempt) {
  ScenarioEnvironment environment = kNoSecretService;
  environment["LUMORA_UITEST_NO_REAL_LIGHTS"] = "1";  // the canned steps take 0.2 s
  RunScenario(environment, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    PairWatch& watch = PairWatch::Instance();
    watch.Follow(&lib);
    lib.lm_hue_pair_set_callback(&PairWatch::OnChange);
    // The setting is switched on before the search, since the search is where the mock or the real
    // flow is chosen.
    lib.lm_setting_set_bool("Debug_MockPairing", 1);
    lib.lm_hue_pair_search();
    ASSERT_TRUE(watch.WaitForState(kFound));
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_candidate_name(0)), "Mock Hue Bridge");
    // An address from a range reserved for documentation; no fake is started here, and the canned
    // flow answers for it.
    lib.lm_hue_pair_begin("192.0.2.10");
    ASSERT_TRUE(watch.WaitForState(kPaired));
    EXPECT_EQ(Take(lib, lib.lm_hue_pair_paired_name()), "Mock Hue Bridge");
    // The lamps appear although lm_start_hue was never called in this scenario.
    EXPECT_TRUE(Eventually([&] { return lib.lm_light_count() == 2; }, kWait));
    lib.lm_hue_pair_set_callback(nullptr);
    watch.Follow(nullptr);
    EXPECT_EQ(lib.lm_shutdown(), 1);
  });
}

}  // namespace
}  // namespace lumora::testing
