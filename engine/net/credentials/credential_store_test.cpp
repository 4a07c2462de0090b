/*
 * Tests the in-memory store, the file store and the factory that chooses a backend. Both stores
 * run the shared contract first, then cases of their own: unavailability, restart, damaged files
 * and refused writes. File tests work in a temporary folder that is deleted when the test ends.
 * The factory tests pass in a probe that reports no service, so they depend on no D-Bus session.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/log/app_log.h"
#include "engine/net/credentials/credential_store_contract.h"
#include "engine/net/credentials/credential_store_factory.h"
#include "engine/net/credentials/file_credential_store.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::net {
namespace {
using ::testing::HasSubstr;

TEST(InMemoryCredentialStoreTest, KeepsSecretsByKeyAndRecord) {
  InMemoryCredentialStore store;
  ExpectStoreContract(store, CredentialWrite::kPersisted);
  // The contract removes both records it stored, so a leftover entry here would mean a removal
  // that did not take effect.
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
  // A record that was never stored must also answer unavailable: while the store cannot be asked,
  // it cannot know that nothing is there.
  EXPECT_EQ(store.Read("hue.bridges", "nothing").state, CredentialState::kUnavailable);
  EXPECT_EQ(store.Store("hue.bridges", "b1", "other"), CredentialWrite::kUnavailable);
  EXPECT_EQ(store.Remove("hue.bridges", "b1"), CredentialRemoval::kUnavailable);
  store.SetAvailable(true);
  // The refused Store and Remove above must have left the first value in place.
  EXPECT_EQ(store.Read("hue.bridges", "b1").secret, "key");
}

// A folder of the test's own, removed at the end.
class TempFolder {
 public:
  // The process id and random suffix give each instance its own folder, so a file left by another
  // test cannot be loaded by mistake.
  TempFolder()
      : path_(std::filesystem::path(::testing::TempDir()) /
              fmt::format("cred-{}-{:08x}", ::getpid(), std::random_device{}())) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Binary mode and raw iteration return the exact bytes, so a test can compare the file with what
// it wrote.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileCredentialStoreTest, KeepsTheContractAndOutlivesTheProcess) {
  TempFolder folder;
  const auto file = folder.path() / "secrets.json";
  {
    FileCredentialStore store(file);
    ExpectStoreContract(store, CredentialWrite::kPersisted);
    // The five bytes are k, NUL, 0xff, a quote and a newline: values that JSON text or a C string
    // could cut short, reject or escape.
    ASSERT_EQ(store.Store("lights.hue", "bridge-1", std::string("k\0\xff\"\n", 5)),
              CredentialWrite::kPersisted);
  }
  // Only the owner may read or write the file, mode 0600; masking with perms::all leaves out the
  // set-id and sticky bits.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "secrets.json.tmp"));
  // A second object on the same path stands in for a restart: the first is gone, so what it finds
  // can only come from the file.
  FileCredentialStore again(file);
  const CredentialLookup found = again.Read("lights.hue", "bridge-1");
  EXPECT_EQ(found.state, CredentialState::kFound);
  EXPECT_EQ(found.secret, std::string("k\0\xff\"\n", 5));
}

TEST(FileCredentialStoreTest, AnUnreadableFileIsUnavailableAndNeverOverwritten) {
  // One case for each way loading can fail: broken JSON, a root that is not an object, a secret
  // that is not Base64 (11 characters, not a multiple of 4), and a secret that is a number.
  for (const std::string bad : {"{", "[]", R"({"lights.hue":{"b1":"not base64!"}})",
                                R"({"lights.hue":{"b1":1}})"}) {
    SCOPED_TRACE(bad);
    TempFolder folder;
    const auto file = folder.path() / "secrets.json";
    { std::ofstream(file, std::ios::binary) << bad; }
    FileCredentialStore store(file);
    EXPECT_FALSE(store.Problem().empty());
    EXPECT_EQ(store.Read("lights.hue", "b1").state, CredentialState::kUnavailable);
    EXPECT_EQ(store.Store("lights.hue", "b1", "key"), CredentialWrite::kUnavailable);
    EXPECT_EQ(store.Remove("lights.hue", "b1"), CredentialRemoval::kUnavailable);
    // The bytes must be unchanged after the refused Store and Remove, so that a damaged file can
    // still be repaired by hand.
    EXPECT_EQ(ReadText(file), bad);
  }
}

TEST(FileCredentialStoreTest, AFailedWriteChangesNothing) {
  TempFolder folder;
  // The file's place is taken by a folder, so replacing it fails.
  const auto file = folder.path() / "secrets.json";
  std::filesystem::create_directories(file);
  FileCredentialStore store(file);
  EXPECT_EQ(store.Store("lights.hue", "b1", "key"), CredentialWrite::kUnavailable);
  EXPECT_EQ(store.Read("lights.hue", "b1").state, CredentialState::kUnavailable);
}

TEST(CredentialStoreFactoryTest, WithoutASecretServiceSecretsGoToTheirOwnFileAndOneLineSaysSo) {
  TempFolder folder;
  const auto file = folder.path() / kSecretsFileName;
  std::vector<std::string> warnings;
  auto store = OpenCredentialStore(
      file, [&](std::string_view text) { warnings.emplace_back(text); },
      [] {
        // The made-up reason must reappear in the warning, which shows that the factory passes on
        // the probe's words.
        return SecretServiceCredentialStore::Reachability{false, "no D-Bus session bus: x"};
      });
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("no D-Bus session bus: x"));
  EXPECT_THAT(warnings[0], HasSubstr(file.string()));
  EXPECT_EQ(store->Store("ha.servers", "s1", "token"), CredentialWrite::kPersisted);
  EXPECT_EQ(store->Read("ha.servers", "s1").secret, "token");
  // Using the store afterwards must not repeat the warning.
  EXPECT_EQ(warnings.size(), 1u);
  // The secret never appears in the clear.
  EXPECT_THAT(ReadText(file), ::testing::Not(HasSubstr("token")));
}

TEST(CredentialStoreFactoryTest, TheWarningGoesToTheApplicationLog) {
  TempFolder folder;
  testing::VirtualClock clock;
  // Declared outside the block because the entries are needed after the scoped log has been
  // destroyed.
  std::vector<core::LogEntry> recent;
  {
    testing::ScopedAppLog log(clock);
    OpenCredentialStore(folder.path() / kSecretsFileName, {}, [] {
      return SecretServiceCredentialStore::Reachability{false, "no Secret Service on the bus"};
    });
    recent = log.Entries();
  }
  // Exactly one entry also shows that a secrets file that does not exist yet is no reason for a
  // warning.
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].level, core::LogLevel::kWarning);
  EXPECT_THAT(recent[0].message, HasSubstr("[credentials] no Secret Service on the bus: "));
}

}  // namespace
}  // namespace lumora::net
