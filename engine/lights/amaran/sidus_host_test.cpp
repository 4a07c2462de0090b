/*
 * Runs the host against a fake vendor cloud over HTTPS, with the real login, import and token
 * classes in between and settings, keyring and light list held in memory. The fixture wires these
 * together once per test and counts how often the host raises its status event. Real actions are
 * mostly run to their end by Block, while the overlap test and the mock sign-in spawn tasks,
 * because they need the test thread free while the action is waiting. The clock is virtual, so the
 * mock delay passes only when a test advances it.
 */
#include "engine/lights/amaran/sidus_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/in_memory_settings.h"
#include "testing/sidus/fake_sidus_cloud.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using testing::FakeSidusCloud;
using testing::FakeSidusFixture;
using testing::SidusCall;

constexpr char kKey[] = "00112233445566778899aabbccddeeff";

// Keeps the last list it was given, as a full replacement. The lock is there because an import
// runs on a runtime thread while the test thread may read.
class ListTarget final : public ISidusImportTarget {
 public:
  core::Task<void> SyncImportedAsync(std::vector<AmaranLightRecord> records) override {
    std::lock_guard lock(mu_);
    records_ = std::move(records);
    co_return;
  }
  std::vector<core::ImportedLight> ImportedLights() override {
    std::lock_guard lock(mu_);
    std::vector<core::ImportedLight> out;
    for (const auto& r : records_) out.push_back({r.Name, core::LightIcon::Default});
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<AmaranLightRecord> records_;
};

// Each light gets its own address and name: i = 0 gives node address 2, "aa:10" and "Light 0". The
// mesh id "m" must match the one Account registers.
std::vector<FakeSidusFixture> Fixtures(int n) {
  std::vector<FakeSidusFixture> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({.mesh_uuid = "m",
                   .node_address = 2 + i,
                   .mac_address = "aa:" + std::to_string(10 + i),
                   .name = "Light " + std::to_string(i)});
  }
  return out;
}

class SidusHostTest : public ::testing::Test {
 protected:
  // The client has to be told to trust the fake's certificate, and the hosts come from the fake's
  // own setting, so requests go to it and not to the public service.
  SidusHostTest() {
    auto http = std::make_shared<http::CurlHttpClient>(http::HttpClientOptions{
        .timeout = 5s, .extra_trust_anchor_pem = fake_.Certificate().certificate_pem});
    const SidusHosts hosts(*SidusHosts::Parse(fake_.HostsSetting()));
    auto import = std::make_shared<SidusImportService>(
        std::make_shared<const SidusClient>(http, hosts, nullptr), tokens_, target_,
        [] { return std::uint16_t{1500}; });
    auto sign_in = std::make_shared<SidusSignInService>(
        std::make_shared<const SidusLoginClient>(http, hosts), tokens_, import,
        [] { return std::string("uid"); }, clock_);
    host_ = std::make_unique<SidusHost>(sign_in, tokens_, target_, mock_, *settings_, clock_);
    changed_ = host_->Changed().Subscribe([this] { ++raised_; });
  }

  void Block(core::Task<void> task) { core::BlockOn(runtime_.GetExecutor(), std::move(task)); }
  // One mesh whose two keys are the same; these tests do not look at the keys.
  void Account(int lights) { fake_.SetAccount({{"m", kKey, kKey}}, Fixtures(lights)); }
  // `region` is the app's code, not the enum's value; the default 0 signs in to the United States.
  void SignIn(std::int32_t region = 0) {
    Block(host_->SignInAsync("ada@example.com", "pw", SidusExports::RegionFrom(region), {}));
  }

  // Members are destroyed in reverse order, and that order matters here: the subscription goes
  // first, then the counter its handler writes to, then the host, and only later the mock, the
  // settings and the clock that the host refers to.
  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  FakeSidusCloud fake_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<SettingsSidusTokenProvider> tokens_ =
      std::make_shared<SettingsSidusTokenProvider>(
          settings_, std::make_shared<net::InMemoryCredentialStore>());
  std::shared_ptr<ListTarget> target_ = std::make_shared<ListTarget>();
  core::LightManager lights_;
  core::MockPairingMode mock_{lights_, *settings_, false};
  std::unique_ptr<SidusHost> host_;
  // Atomic because the handler runs on whichever thread finishes the action.
  std::atomic<int> raised_{0};
  core::Subscription changed_;
};

TEST_F(SidusHostTest, EachActionEndsWithItsText) {
  struct Case {
    int lights;
    std::string sign_in;
    std::string refresh;
  };
  // Zero lights gets its own sentence after a sign-in but the plain count after a refresh.
  const std::vector<Case> cases = {{1, "Imported 1 light", "Synced 1 light"},
                                   {4, "Imported 4 lights", "Synced 4 lights"},
                                   {0, "Signed in. No lights were imported.", "Synced 0 lights"}};
  for (const Case& c : cases) {
    Account(c.lights);
    const int before = raised_;
    SignIn();
    EXPECT_EQ(host_->LastMessage(), c.sign_in);
    EXPECT_EQ(host_->LastError(), "");
    Block(host_->RefreshAsync({}));
    EXPECT_EQ(host_->LastMessage(), c.refresh);
    // One raise for the sign-in and one for the refresh; clearing the texts at the start of an
    // action raises nothing.
    EXPECT_EQ(raised_ - before, 2);
  }
  EXPECT_TRUE(host_->IsSignedIn());
  EXPECT_EQ(host_->SignedInEmail(), "ada@example.com");
  // Signing out succeeds with an empty message, so the text of the last refresh must be gone.
  Block(host_->SignOutAsync({}));
  EXPECT_FALSE(host_->IsSignedIn());
  EXPECT_EQ(host_->SignedInEmail(), std::nullopt);
  EXPECT_EQ(host_->LastMessage(), "");
  EXPECT_TRUE(host_->ImportedLights().empty());
}

TEST_F(SidusHostTest, AFailureBecomesTheLastErrorAndClearsTheMessage) {
  Account(1);
  SignIn();
  // The first sign-in left a message and a session; the refused one must remove the message.
  fake_.SetAnswer(SidusCall::kLogin, {.status = 403, .reason = "Forbidden"});
  SignIn();
  EXPECT_EQ(host_->LastError(), "amaran rejected the sign-in. Check your email and password.");
  EXPECT_EQ(host_->LastMessage(), "");
  // The session of the first sign-in still exists, so this is a real sign-out. It clears the error
  // and leaves the next refresh without credentials.
  Block(host_->SignOutAsync({}));
  EXPECT_EQ(host_->LastError(), "");
  Block(host_->RefreshAsync({}));
  EXPECT_EQ(host_->LastError(), "Sign in to your amaran account first.");
}

TEST_F(SidusHostTest, TwoSignInsRunOneAfterTheOther) {
  Account(2);
  // The slow answer keeps the first sign-in inside the gate while the second is spawned.
  fake_.SetAnswer(SidusCall::kLogin, {.delay = 200ms});
  std::promise<void> first_done, second_done;
  core::Spawn(runtime_.GetExecutor(), host_->SignInAsync("a@x", "pw", SidusRegion::Europe, {}),
              [&](std::exception_ptr) { first_done.set_value(); });
  // The pool may start two spawned tasks in either order: the second starts once the first holds
  // the gate, which it does before its request reaches the cloud.
  const auto until = std::chrono::steady_clock::now() + 10s;
  // The deadline stops the loop from hanging the test if no request ever arrives.
  while (fake_.Requests(1).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  core::Spawn(runtime_.GetExecutor(), host_->SignInAsync("b@x", "pw", SidusRegion::China, {}),
              [&](std::exception_ptr) { second_done.set_value(); });
  ASSERT_EQ(first_done.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second_done.get_future().wait_for(10s), std::future_status::ready);
  // Each action raises before its task ends, so both raises are in once both promises are set.
  EXPECT_EQ(raised_, 2);
  EXPECT_EQ(host_->SignedInEmail(), "b@x");
  EXPECT_EQ(host_->LastMessage(), "Imported 2 lights");
  // The second sign-in reached the cloud only after the first one's import.
  const auto europe = fake_.Requests(1);
  const auto china = fake_.Requests(3);
  // The login and the pack query of the first sign-in; its last request is therefore the import's.
  ASSERT_EQ(europe.size(), 2u);
  ASSERT_FALSE(china.empty());
  EXPECT_GE(china.front().received, europe.back().received);
}

TEST_F(SidusHostTest, TheMockAccountStandsInOnlyWithoutARealSession) {
  mock_.SetEnabled(true);
  EXPECT_TRUE(host_->UsesMock());
  EXPECT_FALSE(host_->IsSignedIn());
  // A refresh before the mock sign-in only clears the texts and tells the app.
  host_->Fail("old");
  // Block may be used here because without a mock session the refresh never waits on the virtual
  // clock.
  Block(host_->MockRefreshAsync({}));
  EXPECT_EQ(host_->LastError(), "");
  // One raise from Fail and one from the refresh.
  EXPECT_EQ(raised_, 2);

  std::promise<void> done;
  core::Spawn(runtime_.GetExecutor(), host_->MockSignInAsync({}),
              [&](std::exception_ptr) { done.set_value(); });
  // The timer must exist before the clock moves; advancing too early would leave the task waiting
  // for a step that has already gone by.
  ASSERT_TRUE(clock_.WaitForTimers(1));
  clock_.Advance(mock_.StepDelay());
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(host_->IsSignedIn());
  EXPECT_EQ(host_->SignedInEmail(), SidusHost::kMockEmail);
  EXPECT_EQ(host_->LastMessage(), "Imported 3 lights Mock pairing is on. No light was contacted.");
  EXPECT_EQ(host_->ImportedLights().size(), 3u);
  EXPECT_EQ(fake_.TotalRequests(), 0u);

  // Switching mock pairing off clears the mock account's texts.
  host_->BeforeMockSwitch(false);
  EXPECT_EQ(host_->LastMessage(), "");

  host_->MockSignOut();
  EXPECT_FALSE(host_->IsSignedIn());

  Account(1);
  SignIn();
  // Mock pairing is still switched on here; the real session alone makes the host ignore it.
  EXPECT_FALSE(host_->UsesMock());
  EXPECT_EQ(host_->SignedInEmail(), "ada@example.com");
  EXPECT_EQ(host_->ImportedLights().size(), 1u);
}

TEST(SidusExportsTest, TextsForTheApp) {
  EXPECT_EQ(SidusExports::Lights(1), "1 light");
  EXPECT_EQ(SidusExports::Lights(0), "0 lights");
  EXPECT_EQ(SidusExports::Lights(3), "3 lights");
  const std::vector<std::pair<int, SidusRegion>> regions = {{1, SidusRegion::Europe},
                                                            {2, SidusRegion::China},
                                                            {0, SidusRegion::UnitedStates},
                                                            {3, SidusRegion::UnitedStates},
                                                            {5, SidusRegion::UnitedStates}};
  for (const auto& [code, region] : regions) EXPECT_EQ(SidusExports::RegionFrom(code), region);
  EXPECT_EQ(SidusExports::ImportedLightLines({}), "");
  EXPECT_EQ(SidusExports::ImportedLightLines(
                {{"A\tB\r\nC", static_cast<core::LightIcon>(7)},
                 {std::string("x\ry\nz\fw") + '\0' + "v\xC2\x85u\xE2\x80\xA8t\xE2\x80\xA9s",
                  core::LightIcon::Default},
                 {"é", core::LightIcon::AmaranVergeMax}}),
            "7\tA B C\n0\tx y z w v u t s\n9\té");
}

}  // namespace
}  // namespace lumora::amaran
