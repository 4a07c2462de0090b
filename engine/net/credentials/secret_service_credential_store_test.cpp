// The Secret Service backend against a Secret Service of the test's own, served over a private
// message bus, so that the desktop's real keyring is never touched and locked or failing
// keyrings can be staged.
#include "engine/net/credentials/secret_service_credential_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "engine/net/credentials/credential_store_contract.h"
#include "testing/credentials/fake_secret_service.h"

namespace lumora::net {
namespace {
using ::testing::HasSubstr;

using testing::Connect;
using testing::FakeSecretService;
using testing::OwnName;
using testing::PrivateBus;

// libsecret binds to the session bus of its first use for the life of the process, so every
// test here shares one private bus and one fake service, made before that first use.
FakeSecretService* SharedService() {
  static PrivateBus* bus = new PrivateBus();
  static FakeSecretService* service = []() -> FakeSecretService* {
    if (bus->Address().empty()) return nullptr;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    auto* s = new FakeSecretService(bus->Address());
    return s->Serving() ? s : nullptr;
  }();
  return service;
}

class SecretServiceCredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = SharedService();
    if (service_ == nullptr) {
      GTEST_SKIP() << "no Secret Service reachable: dbus-daemon could not start a private bus "
                      "for the test's own service";
    }
    service_->Reset();
  }
  FakeSecretService* service_ = nullptr;
  SecretServiceCredentialStore store_;
};

TEST_F(SecretServiceCredentialStoreTest, KeepsSecretsByKeyAndRecord) {
  ASSERT_TRUE(SecretServiceCredentialStore::Probe().reachable);
  ExpectStoreContract(store_, CredentialWrite::kPersisted);
}

TEST_F(SecretServiceCredentialStoreTest, ItemsCarryTheSchemaAndAReadableLabel) {
  const std::string key = UniqueKey();
  ASSERT_EQ(store_.Store(key, "bridge-9", "token"), CredentialWrite::kPersisted);
  bool seen = false;
  for (const auto& item : service_->Items()) {
    if (item.attributes.count("settings-key") == 0 || item.attributes.at("settings-key") != key) {
      continue;
    }
    seen = true;
    EXPECT_EQ(item.attributes.at("record"), "bridge-9");
    EXPECT_EQ(item.attributes.at("xdg:schema"), SecretServiceCredentialStore::kSchemaName);
    EXPECT_EQ(item.label, fmt::format("Kivo Lumora: {} (bridge-9)", key));
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(store_.Remove(key, "bridge-9"), CredentialRemoval::kRemoved);
}

TEST_F(SecretServiceCredentialStoreTest, ALockedKeyringIsUnavailableNotAbsent) {
  const std::string key = UniqueKey();
  ASSERT_EQ(store_.Store(key, "r", "kept"), CredentialWrite::kPersisted);
  service_->SetLocked(true, /*unlock_allowed=*/false);  // the unlock prompt is dismissed
  EXPECT_EQ(store_.Read(key, "r").state, CredentialState::kUnavailable);
  EXPECT_EQ(store_.Remove(key, "r"), CredentialRemoval::kUnavailable);
  EXPECT_EQ(store_.Store(key, "r", "new"), CredentialWrite::kUnavailable);
  // Nothing stored under the key reads as absent even while locked: the search itself answers.
  EXPECT_EQ(store_.Read(key, "other").state, CredentialState::kAbsent);

  service_->SetLocked(true, /*unlock_allowed=*/true);  // the user unlocks at the prompt
  const CredentialLookup after = store_.Read(key, "r");
  EXPECT_EQ(after.state, CredentialState::kFound);
  EXPECT_EQ(after.secret, "kept");
  EXPECT_EQ(store_.Remove(key, "r"), CredentialRemoval::kRemoved);
}

TEST_F(SecretServiceCredentialStoreTest, AFailingServiceIsUnavailable) {
  const std::string key = UniqueKey();
  ASSERT_EQ(store_.Store(key, "r", "kept"), CredentialWrite::kPersisted);
  service_->SetFailing(true);
  EXPECT_EQ(store_.Read(key, "r").state, CredentialState::kUnavailable);
  EXPECT_EQ(store_.Read(key, "never-stored").state, CredentialState::kUnavailable);
  EXPECT_EQ(store_.Store(key, "r", "x"), CredentialWrite::kUnavailable);
  EXPECT_EQ(store_.Remove(key, "r"), CredentialRemoval::kUnavailable);
  service_->SetFailing(false);
  EXPECT_EQ(store_.Read(key, "r").secret, "kept");
  EXPECT_EQ(store_.Remove(key, "r"), CredentialRemoval::kRemoved);
}

TEST(SecretServiceProbeTest, FindsAServiceOnlyWhenOneOwnsItsName) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
  const auto none = SecretServiceCredentialStore::Probe(bus.Address());
  EXPECT_FALSE(none.reachable);
  EXPECT_EQ(none.reason, "no Secret Service on the session bus");

  GDBusConnection* owner = Connect(bus.Address());
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(OwnName(owner, "org.freedesktop.secrets"));
  EXPECT_TRUE(SecretServiceCredentialStore::Probe(bus.Address()).reachable);
  g_object_unref(owner);
}

TEST(SecretServiceProbeTest, NoBusIsNoService) {
  const auto reach = SecretServiceCredentialStore::Probe("unix:path=/nonexistent/lumora-bus");
  EXPECT_FALSE(reach.reachable);
  EXPECT_THAT(reach.reason, HasSubstr("no D-Bus session bus"));
}

}  // namespace
}  // namespace lumora::net
