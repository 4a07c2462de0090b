#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/log/app_log.h"
#include "engine/net/credentials/credential_store_contract.h"
#include "engine/net/credentials/credential_store_factory.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {
using ::testing::HasSubstr;

TEST(InMemoryCredentialStoreTest, KeepsSecretsByKeyAndRecord) {
  InMemoryCredentialStore store;
  ExpectStoreContract(store, CredentialWrite::kPersisted);
  EXPECT_EQ(store.Count(), 0u);
}

TEST(InMemoryCredentialStoreTest, SessionOnlyWritesSayTheyDoNotLast) {
  InMemoryCredentialStore store(InMemoryCredentialStore::Kind::kSessionOnly);
  ExpectStoreContract(store, CredentialWrite::kSessionOnly);
}

TEST(InMemoryCredentialStoreTest, AnUnavailableStoreNeverAnswersAbsent) {
  InMemoryCredentialStore store;
  ASSERT_EQ(store.Store("hue.bridges", "b1", "key"), CredentialWrite::kPersisted);
  store.SetAvailable(false);
  EXPECT_EQ(store.Read("hue.bridges", "b1").state, CredentialState::kUnavailable);
  EXPECT_EQ(store.Read("hue.bridges", "nothing").state, CredentialState::kUnavailable);
  EXPECT_EQ(store.Store("hue.bridges", "b1", "other"), CredentialWrite::kUnavailable);
  EXPECT_EQ(store.Remove("hue.bridges", "b1"), CredentialRemoval::kUnavailable);
  store.SetAvailable(true);
  EXPECT_EQ(store.Read("hue.bridges", "b1").secret, "key");
}

TEST(CredentialStoreFactoryTest, WithoutASecretServiceSecretsLiveForTheSessionAndOneLineSaysSo) {
  std::vector<std::string> warnings;
  auto store = OpenCredentialStore(
      [&](std::string_view text) { warnings.emplace_back(text); },
      [] {
        return SecretServiceCredentialStore::Reachability{false, "no D-Bus session bus: x"};
      });
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("no D-Bus session bus: x"));
  EXPECT_THAT(warnings[0], HasSubstr("in memory for this session only"));
  EXPECT_EQ(store->Store("ha.servers", "s1", "token"), CredentialWrite::kSessionOnly);
  EXPECT_EQ(store->Read("ha.servers", "s1").secret, "token");
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(CredentialStoreFactoryTest, TheWarningGoesToTheApplicationLog) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / fmt::format("cred-log-{}", ::getpid());
  testing::VirtualClock clock;
  core::AppLog::ResetForTesting();
  core::AppLog::Start(folder, core::LogFileLimits::Engine(), clock);
  const std::uint64_t mark = core::AppLog::RecentMark();
  OpenCredentialStore({}, [] {
    return SecretServiceCredentialStore::Reachability{false, "no Secret Service on the bus"};
  });
  const auto recent = core::AppLog::Recent(mark);
  core::AppLog::ResetForTesting();
  fs::remove_all(folder);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].level, core::LogLevel::kWarning);
  EXPECT_THAT(recent[0].message, HasSubstr("[credentials] no Secret Service on the bus: "));
}

}  // namespace
}  // namespace lumora::net
