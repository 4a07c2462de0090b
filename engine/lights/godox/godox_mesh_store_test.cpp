#include "engine/lights/godox/godox_mesh_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/in_memory_settings.h"

namespace lumora::godox {
namespace {

using net::InMemoryCredentialStore;

constexpr char kNetHex[] = "00112233445566778899aabbccddeeff";
constexpr char kAppHex[] = "ffeeddccbbaa99887766554433221100";

struct Fixture {
  testing::InMemorySettingsService settings;
  std::shared_ptr<InMemoryCredentialStore> credentials =
      std::make_shared<InMemoryCredentialStore>();
  std::vector<std::string> lines;
  std::uint8_t next = 1;
  GodoxMeshStore store{settings, credentials,
                       [this](std::uint8_t* out, std::size_t n) {
                         for (std::size_t i = 0; i < n; ++i) out[i] = next++;
                       },
                       [this](std::string_view text) { lines.emplace_back(text); }};

  void StoreKeys(std::string_view net, std::string_view app) {
    credentials->Store(GodoxMeshStore::kNetKey, GodoxMeshStore::kRecord, net);
    credentials->Store(GodoxMeshStore::kAppKey, GodoxMeshStore::kRecord, app);
  }
  std::string Stored(std::string_view key) {
    return credentials->Read(key, GodoxMeshStore::kRecord).secret;
  }
};

TEST(GodoxMeshStoreTest, MintsOnceWhenNothingIsStored) {
  Fixture f;
  const GodoxMeshCredentials first = f.store.Credentials();
  ASSERT_EQ(first.NetKey.size(), 16u);
  ASSERT_EQ(first.AppKey.size(), 16u);
  EXPECT_EQ(first.NetKey[0], 1);
  EXPECT_EQ(first.AppKey[0], 17);
  EXPECT_EQ(f.lines, std::vector<std::string>{
                         "[godox] minted a new mesh: every light paired from now on joins it."});
  EXPECT_EQ(f.Stored(GodoxMeshStore::kNetKey), mesh::HexUtil::ToHex(first.NetKey));
  EXPECT_FALSE(f.settings.GetText(GodoxMeshStore::kNetKey));
  const GodoxMeshCredentials second = f.store.Credentials();
  EXPECT_EQ(second.NetKey, first.NetKey);
  EXPECT_EQ(second.AppKey, first.AppKey);
  EXPECT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(first.ToString().find("00"), std::string::npos);
}

TEST(GodoxMeshStoreTest, StoredKeysDecideWhetherANewMeshIsMinted) {
  struct Case {
    std::string net, app;
    bool minted;
  };
  const std::vector<Case> cases = {
      {kNetHex, kAppHex, false},
      {"00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100", false},
      {kNetHex, std::string(kAppHex).substr(0, 31), true},
      {kNetHex, std::string(kAppHex) + "0", true},
      {"00112233445566778899aabbccddeefg", kAppHex, true},
      {kNetHex, "", true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.StoreKeys(c.net, c.app);
    const GodoxMeshCredentials got = f.store.Credentials();
    EXPECT_EQ(f.lines.size(), c.minted ? 1u : 0u) << c.net << " " << c.app;
    if (c.minted) {
      // Both keys are replaced together and written in lower case.
      EXPECT_EQ(got.NetKey[0], 1);
      EXPECT_EQ(got.AppKey[0], 17);
      EXPECT_EQ(f.Stored(GodoxMeshStore::kNetKey), mesh::HexUtil::ToHex(got.NetKey));
      EXPECT_EQ(f.Stored(GodoxMeshStore::kAppKey), mesh::HexUtil::ToHex(got.AppKey));
    } else {
      EXPECT_EQ(mesh::HexUtil::ToHex(got.NetKey), kNetHex);
      EXPECT_EQ(mesh::HexUtil::ToHex(got.AppKey), kAppHex);
    }
  }
}

TEST(GodoxMeshStoreTest, AnUnavailableStoreMintsNothing) {
  Fixture f;
  f.credentials->SetAvailable(false);
  EXPECT_THROW(f.store.Credentials(), GodoxMeshKeysUnavailable);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(f.next, 1);
  f.credentials->SetAvailable(true);
  EXPECT_EQ(f.credentials->Count(), 0u);
}

TEST(GodoxMeshStoreTest, SettingsKeysMoveOnlyOncePersisted) {
  struct Case {
    InMemoryCredentialStore::Kind kind;
    bool available;
    bool left_in_settings;
  };
  const std::vector<Case> cases = {
      {InMemoryCredentialStore::Kind::kPersistent, true, false},
      {InMemoryCredentialStore::Kind::kSessionOnly, true, true},
      {InMemoryCredentialStore::Kind::kPersistent, false, true},
  };
  for (const Case& c : cases) {
    testing::InMemorySettingsService settings({{std::string(GodoxMeshStore::kNetKey), kNetHex},
                                               {std::string(GodoxMeshStore::kAppKey), kAppHex}});
    auto credentials = std::make_shared<InMemoryCredentialStore>(c.kind);
    credentials->SetAvailable(c.available);
    std::vector<std::string> lines;
    GodoxMeshStore store(
        settings, credentials, [](std::uint8_t*, std::size_t) { FAIL(); },
        [&](std::string_view text) { lines.emplace_back(text); });
    const GodoxMeshCredentials got = store.Credentials();
    EXPECT_EQ(mesh::HexUtil::ToHex(got.NetKey), kNetHex);
    EXPECT_EQ(mesh::HexUtil::ToHex(got.AppKey), kAppHex);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(settings.GetText(GodoxMeshStore::kNetKey).has_value(), c.left_in_settings);
    EXPECT_EQ(settings.GetText(GodoxMeshStore::kAppKey).has_value(), c.left_in_settings);
  }
}

TEST(GodoxMeshStoreTest, NextUnicast) {
  const std::vector<std::pair<std::optional<std::string>, std::uint16_t>> cases = {
      {std::nullopt, 0}, {"2", 2}, {"65535", 65535}, {"-5", 65535}, {"70000", 65535}, {"seven", 0}};
  for (const auto& [text, want] : cases) {
    Fixture f;
    if (text) f.settings.SetText(GodoxMeshStore::kNextUnicast, *text);
    EXPECT_EQ(f.store.NextUnicast(), want) << text.value_or("(absent)");
  }
}

}  // namespace
}  // namespace lumora::godox
