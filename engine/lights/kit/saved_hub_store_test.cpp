/*
 * Runs SavedHubStore on in-memory settings and credentials and checks after Load, Save and Retry
 * where the secrets ended up. HubLayout supplies the record and a one-line text form, so a test
 * can state the whole saved list as a short string. The InSettings and Unreadable marks travel
 * inside the records, so the tests that depend on them hand Save the same vector that Load
 * returned.
 */
#include "engine/lights/kit/saved_hub_store.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/credential_kinds.h"
#include "testing/in_memory_settings.h"

namespace lumora::lights::kit {
namespace {

struct Hub {
  std::string Id;  // empty: a hub without items
  std::string Key;
  std::optional<std::string> Extra;
  bool Unreadable = false;
  // Read sets it for an entry with an equals sign; while it stays set, Write puts the secrets back
  // into the text.
  bool InSettings = false;
};

// A list as "id;id=key,extra;..." (the secrets only while they are in the settings); "?" does
// not read.
struct HubLayout {
  using Record = Hub;
  static constexpr char kKey[] = "lights.hubs";
  static constexpr char kUnreadableKey[] = "lights.hubs.unreadable";
  // The flags differ so that a save can show both outcomes: an absent extra loses its item, an
  // absent key leaves its item in place.
  static constexpr std::array<HubSecret, 2> kSecrets{
      {{.item = "key"}, {.item = "extra", .removed_when_absent = true}}};

  static std::optional<std::string> Id(const Hub& h) {
    if (h.Id.empty()) return std::nullopt;
    return h.Id;
  }
  static std::optional<std::string> Secret(const Hub& h, std::size_t i) {
    // One branch is a member and the other a temporary, so s binds to a copy that lives until the
    // function returns. An empty string counts as no secret.
    const std::string& s = i == 0 ? h.Key : h.Extra.value_or("");
    if (s.empty()) return std::nullopt;
    return s;
  }
  static void SetSecret(Hub& h, std::size_t i, std::optional<std::string> s) {
    if (i == 0) {
      h.Key = s.value_or("");
    } else {
      h.Extra = s;
    }
  }
  static bool& Unreadable(Hub& h) { return h.Unreadable; }
  static bool& InSettings(Hub& h) { return h.InSettings; }

  static std::optional<std::vector<Hub>> Read(const std::string& text) {
    if (text == "?") return std::nullopt;
    std::vector<Hub> hubs;
    std::istringstream in(text);
    for (std::string entry; std::getline(in, entry, ';');) {
      Hub h;
      const auto equals = entry.find('=');
      h.Id = entry.substr(0, equals);
      if (equals != std::string::npos) {
        const auto comma = entry.find(',', equals);
        // In "a=k1,x1" equals is 1 and comma is 4: the key is the two characters from 2, the extra
        // starts at 5.
        h.Key = entry.substr(equals + 1, comma - equals - 1);
        // A comma that ends the entry, as in "b=k2,", leaves Extra unset rather than empty.
        if (comma + 1 < entry.size()) h.Extra = entry.substr(comma + 1);
        h.InSettings = true;
      }
      hubs.push_back(h);
    }
    return hubs;
  }
  static std::set<std::string> SavedIds(const std::string& text) {
    std::set<std::string> ids;
    const std::optional<std::vector<Hub>> hubs = Read(text);
    // Needs a text that Read accepts, since the optional is dereferenced unchecked. Save does not
    // ask for ids in the call that sets an unreadable text aside.
    for (const Hub& h : *hubs) ids.insert(h.Id);
    return ids;
  }
  static std::string Write(const std::vector<Hub>& hubs) {
    std::string text;
    for (const Hub& h : hubs) {
      if (!text.empty()) text += ';';
      text += h.Id;
      // The comma is written even without an extra, so "b=k2," comes back from Read and Write
      // unchanged.
      if (h.InSettings) text += "=" + h.Key + "," + h.Extra.value_or("");
    }
    return text;
  }
};

using Store = SavedHubStore<HubLayout>;
constexpr char kKey[] = "lights.hubs";

TEST(SavedHubStoreTest, SecretsInTheSettingsLeaveThemOnlyOnceTheStoreKeepsThem) {
  for (const testing::CredentialKind c : testing::kCredentialKinds) {
    testing::InMemorySettingsService settings({{kKey, "a=k1,x1;b=k2,"}});
    net::InMemoryCredentialStore credentials(c.kind);
    Store store(settings, credentials);
    std::vector<Hub> hubs = store.Load();
    ASSERT_EQ(hubs.size(), 2u);
    EXPECT_EQ(hubs[0].Key, "k1");
    EXPECT_EQ(hubs[0].Extra, "x1");
    EXPECT_EQ(hubs[1].Extra, std::nullopt);
    EXPECT_EQ(hubs[0].InSettings, !c.moved);
    // Without a persisted answer the mark stays set and Load does not rewrite the setting, so the
    // secrets remain in the text.
    EXPECT_EQ(settings.Values().at(kKey), c.moved ? "a;b" : "a=k1,x1;b=k2,");
    store.Save(hubs);
    EXPECT_EQ(settings.Values().at(kKey), c.moved ? "a;b" : "a=k1,x1;b=k2,");
    EXPECT_EQ(credentials.Read(kKey, "a/key").secret, "k1");
    EXPECT_EQ(credentials.Read(kKey, "a/extra").secret, "x1");
    EXPECT_FALSE(credentials.Read(kKey, "b/extra").Found());
  }
}

TEST(SavedHubStoreTest, ASaveDropsTheItemsOfForgottenHubsAndOfSecretsThatWent) {
  testing::InMemorySettingsService settings;
  net::InMemoryCredentialStore credentials;
  Store store(settings, credentials);
  std::vector<Hub> hubs{{.Id = "a", .Key = "k1", .Extra = "x1"},
                        {.Id = "b", .Key = "k2", .Extra = "x2"},
                        {.Key = "no id"}};
  store.Save(hubs);
  // The third hub adds only its separator: its id is empty, and its key is not written because
  // InSettings is false.
  EXPECT_EQ(settings.Values().at(kKey), "a;b;");
  EXPECT_FALSE(credentials.Read(kKey, "/key").Found()) << "a hub without an id has no items";

  // The saved text still lists a and b, so this save finds b gone and removes both of its items.
  // For a, neither secret is present and the flags in kSecrets decide.
  hubs = {{.Id = "a", .Extra = std::nullopt}};
  store.Save(hubs);
  EXPECT_FALSE(credentials.Read(kKey, "b/key").Found());
  EXPECT_FALSE(credentials.Read(kKey, "b/extra").Found());
  EXPECT_FALSE(credentials.Read(kKey, "a/extra").Found()) << "removed when absent";
  EXPECT_EQ(credentials.Read(kKey, "a/key").secret, "k1") << "kept when absent";
  const std::vector<Hub> loaded = store.Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].Key, "k1");
  EXPECT_EQ(loaded[0].Extra, std::nullopt);
}

TEST(SavedHubStoreTest, ALockedKeyringIsNoSecretAndItsItemsAreLeftAlone) {
  testing::InMemorySettingsService settings({{kKey, "a"}});
  net::InMemoryCredentialStore credentials;
  (void)credentials.Store(kKey, "a/key", "k1");
  (void)credentials.Store(kKey, "a/extra", "x1");
  credentials.SetAvailable(false);
  Store store(settings, credentials);
  std::vector<Hub> hubs = store.Load();
  ASSERT_EQ(hubs.size(), 1u);
  EXPECT_TRUE(hubs[0].Unreadable);
  EXPECT_TRUE(hubs[0].Key.empty());
  EXPECT_FALSE(store.Retry(hubs[0])) << "still locked";
  credentials.SetAvailable(true);
  // The keyring is open again, but the record is still marked from Load. Without that mark the
  // missing extra would be taken as absent and its item removed.
  store.Save(hubs);
  EXPECT_EQ(credentials.Read(kKey, "a/key").secret, "k1");
  EXPECT_EQ(credentials.Read(kKey, "a/extra").secret, "x1") << "not removed as absent";
  EXPECT_TRUE(store.Retry(hubs[0]));
  EXPECT_FALSE(hubs[0].Unreadable);
  EXPECT_EQ(hubs[0].Key, "k1");
  EXPECT_EQ(hubs[0].Extra, "x1");
}

TEST(SavedHubStoreTest, AnUnreadableListIsKeptAsideAtTheFirstSaveOnly) {
  testing::InMemorySettingsService settings({{kKey, "?"}});
  net::InMemoryCredentialStore credentials;
  Store store(settings, credentials);
  EXPECT_TRUE(store.Load().empty());
  EXPECT_EQ(settings.Values().at(kKey), "?") << "nothing changes until a save";
  std::vector<Hub> hubs{{.Id = "a", .Key = "k1"}};
  store.Save(hubs);
  EXPECT_EQ(settings.Values().at("lights.hubs.unreadable"), "?");
  EXPECT_EQ(settings.Values().at(kKey), "a");
  // Emptying the setting shows whether the second save writes the old text there again.
  settings.SetText("lights.hubs.unreadable", "");
  store.Save(hubs);
  EXPECT_EQ(settings.Values().at("lights.hubs.unreadable"), "");
}

}  // namespace
}  // namespace lumora::lights::kit
