/*
 * Runs the bridge store over in-memory settings and an in-memory credential store and checks both
 * sides after each step. Records go in through Save and come back through Load, while the tests
 * look directly at the settings text and at the credential items named bridge id, slash, item
 * name. The cases cover moving keys out of the settings, deleting a bridge, a credential store
 * that can't be read, and stored text that doesn't parse.
 */
#include "engine/lights/hue/hue_bridge_store.h"

#include <gtest/gtest.h>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/credential_kinds.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"
#include "testing/trace_recorder.h"

namespace lumora::hue {
namespace {

constexpr char kKey[] = "lights.hue";
constexpr char kId[] = "001788fffe123456";
// Has both keys inline beside the ordinary members, so a Load has something to move.
constexpr char kEarlier[] =
    R"([{"bridgeId":"001788fffe123456","address":"192.168.1.40","appKey":"app","clientKey":"client",)"
    R"("pinnedThumbprint":"AB","hidden":["hue-x"]}])";

TEST(HueBridgeStoreTest, EarlierKeysLeaveTheSettingsOnlyOnceTheStoreKeepsThem) {
  // Each kind brings its own expectation: c.moved tells whether the keys may leave the settings
  // with that kind of store.
  for (const testing::CredentialKind c : testing::kCredentialKinds) {
    testing::InMemorySettingsService settings({{kKey, kEarlier}});
    net::InMemoryCredentialStore credentials(c.kind);
    SettingsHueBridgeStore store(settings, credentials);
    auto records = store.Load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].AppKey, "app");
    EXPECT_EQ(records[0].ClientKey, "client");
    EXPECT_EQ(records[0].Hidden, std::vector<std::string>{"hue-x"});
    // The search text ends in a quote, so it matches the value "app" but not the member name
    // "appKey". It is checked before Save, which shows that Load alone already rewrites the
    // settings.
    EXPECT_EQ(settings.Values().at(kKey).find("app\"") == std::string::npos, c.moved);
    store.Save(records);
    EXPECT_EQ(settings.Values().at(kKey).find("\"appKey\"") == std::string::npos, c.moved);
    EXPECT_EQ(credentials.Read(kKey, std::string(kId) + "/appKey").secret, "app");
    EXPECT_EQ(credentials.Read(kKey, std::string(kId) + "/clientKey").secret, "client");
  }
  // Loading again reads the keys from the credential store.
  testing::InMemorySettingsService settings({{kKey, kEarlier}});
  net::InMemoryCredentialStore credentials;
  // Two separate store objects are used, so the second Load can't draw on anything the first one
  // remembered.
  SettingsHueBridgeStore(settings, credentials).Load();
  const auto again = SettingsHueBridgeStore(settings, credentials).Load();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].AppKey, "app");
  EXPECT_EQ(settings.Values().at(kKey),
            R"([{"bridgeId":"001788fffe123456","address":"192.168.1.40",)"
            R"("pinnedThumbprint":"AB","hidden":["hue-x"]}])");
}

TEST(HueBridgeStoreTest, WritesRecordsWithoutKeysAndForgetsTheirItems) {
  testing::InMemorySettingsService settings;
  net::InMemoryCredentialStore credentials;
  SettingsHueBridgeStore store(settings, credentials);
  // The first record has no client key and neither has a pin; the expected text leaves such
  // members out, while the default empty Hidden list is written as [].
  std::vector<HueBridgeRecord> records{
      {.BridgeId = kId, .Address = "a", .AppKey = "k1"},
      {.BridgeId = "001788fffe654321", .Address = "b", .AppKey = "k2", .ClientKey = "c2"}};
  store.Save(records);
  EXPECT_EQ(settings.Values().at(kKey),
            R"([{"bridgeId":"001788fffe123456","address":"a","hidden":[]},)"
            R"({"bridgeId":"001788fffe654321","address":"b","hidden":[]}])");
  // Save takes the whole list, so a bridge is deleted by leaving it out; both its items must then
  // go.
  records.pop_back();
  store.Save(records);
  EXPECT_FALSE(credentials.Read(kKey, "001788fffe654321/appKey").Found());
  EXPECT_FALSE(credentials.Read(kKey, "001788fffe654321/clientKey").Found());
  EXPECT_EQ(store.Load().at(0).AppKey, "k1");
}

TEST(HueBridgeStoreTest, ALockedKeyringKeepsTheClientKeyAcrossASave) {
  testing::InMemorySettingsService settings;
  net::InMemoryCredentialStore credentials;
  {
    SettingsHueBridgeStore store(settings, credentials);
    std::vector<HueBridgeRecord> records{
        {.BridgeId = kId, .Address = "a", .AppKey = "app", .ClientKey = "client"}};
    store.Save(records);
  }
  // From here the items still exist but can't be read, which Load must report as unreadable rather
  // than as absent.
  credentials.SetAvailable(false);
  SettingsHueBridgeStore store(settings, credentials);
  auto records = store.Load();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].KeysUnreadable);
  EXPECT_TRUE(records[0].AppKey.empty());
  records[0].Address = "b";
  store.Save(records);  // neither writes nor removes the locked bridge's items
  credentials.SetAvailable(true);
  EXPECT_EQ(credentials.Read(kKey, std::string(kId) + "/clientKey").secret, "client");
  EXPECT_EQ(credentials.Read(kKey, std::string(kId) + "/appKey").secret, "app");
  // Retry fills the keys into the record it is given, without another Load.
  EXPECT_TRUE(store.Retry(records[0]));
  EXPECT_EQ(records[0].ClientKey, "client");
}

TEST(HueBridgeStoreTest, UnreadableValuesAreKeptAsideAndElementsSkipped) {
  struct Case {
    const char* name;
    const char* stored;
    std::size_t loaded;
    const char* line;
    bool kept_aside;
  };
  const Case cases[] = {
      {"an object", "{}", 0, "[Hue] ignoring stored bridges: expected an array, found Object",
       true},
      {"not JSON", "[", 0, "[Hue] ignoring unreadable stored bridges: ", true},
      {"a null element", R"([null,{"bridgeId":"001788fffe123456","address":"a"}])", 1,
       "[Hue] ignoring stored bridge 0: null", false},
      {"a mistyped member", R"([{"bridgeId":"x","address":5},{"bridgeId":"y","address":"a"}])", 1,
       "[Hue] ignoring unreadable stored bridge 0: ", false},
  };
  // Text that is no array at all gives no records and is kept aside whole. A bad element costs
  // only itself: in the last case the numeric address drops element 0 and element 1 still loads.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedAppLog log;
    testing::TraceRecorder trace;
    testing::InMemorySettingsService settings({{kKey, c.stored}});
    net::InMemoryCredentialStore credentials;
    SettingsHueBridgeStore store(settings, credentials);
    auto records = store.Load();
    EXPECT_EQ(records.size(), c.loaded);
    EXPECT_EQ(trace.Matching(c.line).size(), 1u);
    // The copy is checked after a Save because that is when the unusable text under the main key
    // would be overwritten.
    store.Save(records);
    EXPECT_EQ(settings.Values().contains("lights.hue.unreadable"), c.kept_aside);
    if (c.kept_aside) EXPECT_EQ(settings.Values().at("lights.hue.unreadable"), c.stored);
  }
}

}  // namespace
}  // namespace lumora::hue
