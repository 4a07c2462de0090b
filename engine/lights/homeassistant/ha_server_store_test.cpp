/*
 * Runs SettingsHaServerStore against in-memory settings and credentials, and looks at both after
 * each load and save. Together the tests guard against losing data: a token must stay in one place
 * until the other has it, a locked store must not lead to deletion, and unreadable text must be
 * set aside before it is replaced.
 */
#include "engine/lights/homeassistant/ha_server_store.h"

#include <gtest/gtest.h>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/credential_kinds.h"
#include "testing/in_memory_settings.h"
#include "testing/scoped_app_log.h"

namespace lumora::homeassistant {
namespace {

constexpr char kKey[] = "lights.homeassistant";
// Has a token and no "hidden" field, so loading it also exercises the empty list used for a
// missing field.
constexpr char kEarlier[] =
    R"([{"serverId":"s1","idAdvertised":true,"url":"http://ha.local:8123","token":"tok","name":"Home"}])";

TEST(HaServerStoreTest, AnEarlierTokenLeavesTheSettingsOnlyOnceTheStoreKeepsIt) {
  // Each kind of credential store states in moved whether a token given to it may leave the
  // settings.
  for (const testing::CredentialKind c : testing::kCredentialKinds) {
    testing::InMemorySettingsService settings({{kKey, kEarlier}});
    net::InMemoryCredentialStore credentials(c.kind);
    SettingsHaServerStore store(settings, credentials);
    auto records = store.Load();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Token, "tok");
    EXPECT_EQ(records[0].Hidden, std::vector<std::string>{});
    // Compares two booleans: the token is gone from the text exactly when this kind counts as
    // moved. Loading alone already does the move, and the save below must not alter the outcome.
    EXPECT_EQ(settings.Values().at(kKey).find("tok") == std::string::npos, c.moved);
    store.Save(records);
    EXPECT_EQ(settings.Values().at(kKey).find("tok") == std::string::npos, c.moved);
    EXPECT_EQ(credentials.Read(kKey, "s1").secret, "tok");
  }
}

TEST(HaServerStoreTest, WritesRecordsWithoutTokensAndDropsForgottenEntries) {
  testing::InMemorySettingsService settings;
  net::InMemoryCredentialStore credentials;
  SettingsHaServerStore store(settings, credentials);
  std::vector<HaServerRecord> records{{.ServerId = "s1", .Url = "http://a:8123", .Token = "t1"},
                                      {.ServerId = "s2",
                                       .IdAdvertised = true,
                                       .Url = "http://b:8123",
                                       .Token = "t2",
                                       .Name = "B",
                                       .Hidden = std::nullopt}};
  store.Save(records);
  // The exact text fixes the field order, the absence of both tokens, and null as the form of a
  // missing hidden list.
  EXPECT_EQ(
      settings.Values().at(kKey),
      R"([{"serverId":"s1","idAdvertised":false,"url":"http://a:8123","name":"","hidden":[]},)"
      R"({"serverId":"s2","idAdvertised":true,"url":"http://b:8123","name":"B","hidden":null}])");
  // Leaving s2 out of the saved list is what forgets it: its credential goes too, while s1 gets
  // its token back on load.
  records.pop_back();
  store.Save(records);
  EXPECT_FALSE(credentials.Read(kKey, "s2").Found());
  EXPECT_EQ(store.Load().at(0).Token, "t1");
}

TEST(HaServerStoreTest, ALockedKeyringIsNotNoTokenAndItsEntryIsLeftAlone) {
  testing::InMemorySettingsService settings(
      {{kKey,
        R"([{"serverId":"s1","idAdvertised":true,"url":"http://a:8123","name":"","hidden":[]}])"}});
  net::InMemoryCredentialStore credentials;
  (void)credentials.Store(kKey, "s1", "t1");
  // The token is stored first and the store then locked, so the entry exists but cannot be read.
  credentials.SetAvailable(false);
  SettingsHaServerStore store(settings, credentials);
  auto records = store.Load();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].TokenUnreadable);
  // The record's Token is empty at this point. Taking that for a removed token would delete the
  // entry, which the read after unlocking rules out.
  store.Save(records);
  credentials.SetAvailable(true);
  EXPECT_EQ(credentials.Read(kKey, "s1").secret, "t1");
  // Retry fills the token into the record passed to it, without a second Load.
  EXPECT_TRUE(store.Retry(records[0]));
  EXPECT_EQ(records[0].Token, "t1");
}

TEST(HaServerStoreTest, AnUnreadableValueIsKeptAsideBeforeTheFirstSave) {
  testing::ScopedAppLog log;
  testing::InMemorySettingsService settings({{kKey, "[{not json"}});
  net::InMemoryCredentialStore credentials;
  SettingsHaServerStore store(settings, credentials);
  EXPECT_TRUE(store.Load().empty());
  EXPECT_EQ(settings.Values().at(kKey), "[{not json");  // nothing changes until a save
  std::vector<HaServerRecord> records{{.ServerId = "s1", .Url = "http://a:8123"}};
  store.Save(records);
  // The first save copies the old text to the second key, since the main key is about to be
  // overwritten.
  EXPECT_EQ(settings.Values().at(SettingsHaServerStore::kUnreadableKey), "[{not json");
  EXPECT_NE(settings.Values().at(kKey), "[{not json");
  int warnings = 0;
  for (const auto& e : log.Entries()) warnings += e.level == core::LogLevel::kWarning ? 1 : 0;
  // Load and save together warn just once about the same text.
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace lumora::homeassistant
