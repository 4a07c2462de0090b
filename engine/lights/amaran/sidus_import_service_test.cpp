/*
 * Tests importing, signing in, renewing and signing out, with real HTTP clients talking to a fake
 * vendor cloud. Sessions go through the real token provider into in-memory settings and an
 * in-memory keyring, and imported records land in a recording target, so a test can check all
 * three ends and the trace lines as well. Tasks are run to their end one at a time, and the clock
 * stands still, so an expiry set relative to Now() is exact to the second. Several tests clear the
 * fake's request list after signing in, so that they count just the calls of the step under test.
 */
#include "engine/lights/amaran/sidus_import_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/in_memory_settings.h"
#include "testing/sidus/fake_sidus_cloud.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeSidusAnswer;
using testing::FakeSidusCloud;
using testing::FakeSidusFixture;
using testing::SidusCall;

// The two keys differ, so the log test can look for each of them by itself.
constexpr char kNet[] = "00112233445566778899aabbccddeeff";
constexpr char kApp[] = "ffeeddccbbaa99887766554433221100";
constexpr char kPassword[] = "hunter2 pw";
constexpr std::uint16_t kSource = 0x1234;

// The provider's import side in memory: the last list it was given.
class RecordingTarget final : public ISidusImportTarget {
 public:
  // Needs no lock: Block waits for the task to end before the test reads the fields.
  core::Task<void> SyncImportedAsync(std::vector<AmaranLightRecord> records) override {
    // Counted before the failure check, so a sync that throws still shows up as an attempt while
    // `records` keeps its old list.
    ++syncs;
    if (fail) throw std::runtime_error("sync failed");
    this->records = std::move(records);
    co_return;
  }
  std::vector<core::ImportedLight> ImportedLights() override {
    std::vector<core::ImportedLight> out;
    for (const auto& r : records) out.push_back({r.Name, core::LightIcon::Default});
    return out;
  }
  std::vector<AmaranLightRecord> records;
  int syncs = 0;
  bool fail = false;
};

class SidusServicesTest : public ::testing::Test {
 protected:
  // The fake's certificate is added as a trust anchor, as the real HTTP client would otherwise
  // refuse the connection.
  SidusServicesTest() {
    auto http = std::make_shared<http::CurlHttpClient>(http::HttpClientOptions{
        .timeout = 5s, .extra_trust_anchor_pem = fake_.Certificate().certificate_pem});
    const SidusHosts hosts(*SidusHosts::Parse(fake_.HostsSetting()));
    import_ = std::make_shared<SidusImportService>(
        std::make_shared<const SidusClient>(http, hosts, nullptr), tokens_, target_,
        [] { return kSource; });
    sign_in_ = std::make_shared<SidusSignInService>(
        std::make_shared<const SidusLoginClient>(http, hosts), tokens_, import_,
        [] { return std::string("uid-7"); }, clock_);
  }

  template <class T>
  T Block(core::Task<T> task) {
    // An exception from the task comes out here, which is what lets the tests wrap a Block call in
    // EXPECT_THROW.
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }

  // The same whole-second reading the service takes, from the same clock.
  std::int64_t Now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch())
        .count();
  }

  // Signs in to Europe by default, which is why the tests look at the fake's region 1.
  std::int32_t SignIn(std::string name = "ada@example.com",
                      SidusRegion region = SidusRegion::Europe) {
    return Block(sign_in_->SignInAndImportAsync(std::move(name), kPassword, region));
  }

  // Looks in every region, so a request sent to the wrong one is counted too. The prefix match
  // allows for a query string after the path.
  std::size_t Calls(std::string_view path) const {
    std::size_t n = 0;
    for (std::size_t r = 0; r < FakeSidusCloud::kRegions; ++r) {
      for (const auto& req : fake_.Requests(r)) n += req.target.starts_with(path) ? 1 : 0;
    }
    return n;
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  testing::TraceRecorder trace_;
  FakeSidusCloud fake_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<net::InMemoryCredentialStore> keyring_ =
      std::make_shared<net::InMemoryCredentialStore>();
  std::shared_ptr<SettingsSidusTokenProvider> tokens_ =
      std::make_shared<SettingsSidusTokenProvider>(settings_, keyring_);
  std::shared_ptr<RecordingTarget> target_ = std::make_shared<RecordingTarget>();
  std::shared_ptr<SidusImportService> import_;
  std::shared_ptr<SidusSignInService> sign_in_;
};

TEST_F(SidusServicesTest, SignInStoresTheTrimmedNameAndKeepsTheTokenOutOfTheSettings) {
  fake_.SetExpiry(1800000000);
  SignIn("  +49 170 555  ");
  // The login body already carries the trimmed name. In a raw string the backslash is literal, so
  // this expects the plus sign in its escaped JSON form.
  EXPECT_THAT(fake_.Requests(1).front().body,
              ::testing::HasSubstr(R"("phone_number":"\u002B49 170 555")"));
  EXPECT_THAT(fake_.Requests(1).front().body, ::testing::HasSubstr(R"("area":"DE")"));
  EXPECT_THAT(fake_.Requests(1).front().body, ::testing::HasSubstr(R"("device_uid":"uid-7")"));
  EXPECT_TRUE(tokens_->IsSignedIn());
  EXPECT_EQ(tokens_->Email(), "+49 170 555");
  // 1 is the stored number of Europe.
  EXPECT_EQ(settings_->Get(SettingsSidusTokenProvider::kRegionKey, 0), 1);
  EXPECT_EQ(settings_->Get(SettingsSidusTokenProvider::kExpiresKey, std::int64_t{0}), 1800000000);
  // The token has to be in the keyring and not under its key in the settings.
  EXPECT_EQ(settings_->Get(SettingsSidusTokenProvider::kTokenKey, ""), "");
  EXPECT_EQ(keyring_->Read(SettingsSidusTokenProvider::kTokenKey, "session").secret,
            fake_.LastToken());
  // Searches every stored value, so the token or the password turning up under some other key is
  // caught as well.
  for (const auto& [key, value] : settings_->Values()) {
    EXPECT_EQ(value.find(fake_.LastToken()), std::string::npos) << key;
    EXPECT_EQ(value.find(kPassword), std::string::npos) << key;
  }
}

TEST_F(SidusServicesTest, AFailedSignInSavesNothing) {
  fake_.SetAnswer(SidusCall::kLogin, {.status = 403, .reason = "Forbidden"});
  EXPECT_THROW(SignIn(), SidusAuthException);
  EXPECT_FALSE(tokens_->IsSignedIn());
  EXPECT_EQ(tokens_->Email(), std::nullopt);
  // The login failed before the import began, so the target was never asked to sync.
  EXPECT_EQ(target_->syncs, 0);
}

TEST_F(SidusServicesTest, TheImportLogsEachLightWithoutItsKeysAndBuildsImportedRecords) {
  // The first light has a code outside the catalogue and a device key; the second has a catalogued
  // code and no device key. Together they cover both sides of the kelvin range and of the optional
  // key.
  fake_.SetAccount({{"m1", kNet, kApp}}, {{.mesh_uuid = "m1",
                                           .node_address = 5,
                                           .mac_address = "a4:c1:38:00:ee:01",
                                           .code = "ZZ999",
                                           .name = "Desk",
                                           .device_key = kApp},
                                          {.mesh_uuid = "m1",
                                           .node_address = 0x1A2B,
                                           .mac_address = "a4:c1:38:00:ee:02",
                                           .code = AmaranModel::Catalogue().front().Code,
                                           .name = "Key"}});
  EXPECT_EQ(SignIn(), 2);
  const auto lines = trace_.Matching("[amaran] cloud sync: ");
  // One line for the count and one for each of the two lights.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[amaran] cloud sync: the account has 2 light(s)");
  // The id is the MAC address without its colons and in capitals, after "amaran-". Address 5 shows
  // the padding to four digits.
  EXPECT_THAT(lines[1], ::testing::StartsWith(
                            "[amaran] cloud sync: amaran-A4C13800EE01 'Desk' code ZZ999 at 0x0005, "
                            "mesh network id "));
  EXPECT_THAT(lines[2],
              ::testing::StartsWith("[amaran] cloud sync: amaran-A4C13800EE02 'Key' code "));
  EXPECT_THAT(lines[2], ::testing::HasSubstr(" at 0x1A2B, mesh network id "));
  // The network id is the last word of the line. Its 16 hex digits are half the length of a key,
  // so a whole key in its place would fail the match.
  const std::string id_text = lines[1].substr(lines[1].rfind(' ') + 1);
  EXPECT_THAT(id_text, ::testing::MatchesRegex("[0-9a-f]{16}"));
  // Goes through all recorded lines, not just those of the import, since a login or HTTP line
  // could leak a secret too.
  for (const std::string& line : trace_.Lines()) {
    for (const char* secret : {kNet, kApp, kPassword}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_EQ(line.find(fake_.LastToken()), std::string::npos) << line;
  }
  ASSERT_EQ(target_->records.size(), 2u);
  const AmaranLightRecord& desk = target_->records[0];
  EXPECT_EQ(desk.SourceAddress, kSource);
  EXPECT_EQ(desk.DeviceId, std::nullopt);
  EXPECT_EQ(desk.ProductCode, "ZZ999");
  // An unknown code gets the range of the fallback model.
  EXPECT_EQ(desk.MinKelvin, AmaranModel::Fallback()->MinKelvin);
  EXPECT_EQ(desk.MaxKelvin, AmaranModel::Fallback()->MaxKelvin);
  // 32 hex digits decode to 16 bytes.
  EXPECT_EQ(desk.DeviceKey.size(), 16u);
  const auto catalogued = AmaranModel::ForCode(AmaranModel::Catalogue().front().Code);
  EXPECT_EQ(target_->records[1].MinKelvin, catalogued->MinKelvin);
  EXPECT_EQ(target_->records[1].MaxKelvin, catalogued->MaxKelvin);
  // A device key the cloud does not send ends up empty and does not stop the import.
  EXPECT_TRUE(target_->records[1].DeviceKey.empty());
}

TEST_F(SidusServicesTest, AnEmptyAccountImportsNothingAndSaysSo) {
  // A leftover light shows that an empty account still syncs: with the sync skipped, this record
  // would remain.
  target_->records.push_back({.Id = "amaran-old", .SourceAddress = kSource});
  EXPECT_EQ(SignIn(), 0);
  EXPECT_THAT(trace_.Matching("[amaran] cloud sync: "),
              ElementsAre("[amaran] cloud sync: the account has 0 light(s)"));
  EXPECT_TRUE(target_->records.empty());
}

TEST_F(SidusServicesTest, WithoutASessionTheImportAsksToSignInAndSendsNothing) {
  // Written as try and catch because the text matters as well as the type: the host shows it to
  // the user. ADD_FAILURE covers the case where nothing is thrown.
  try {
    Block(sign_in_->RefreshAsync());
    ADD_FAILURE();
  } catch (const SidusAuthException& e) {
    EXPECT_STREQ(e.what(), "Sign in to your amaran account first.");
  }
  // The freshness check returns quietly without a session, and the import throws before its first
  // request.
  EXPECT_EQ(fake_.TotalRequests(), 0u);
  EXPECT_EQ(target_->syncs, 0);
}

TEST_F(SidusServicesTest, TheTokenIsRenewedOnlyWithinSevenDaysOfItsEnd) {
  // The first two cases sit on either side of the limit: 604800 seconds left renews, 604801 does
  // not. A token that ended ten seconds ago is renewed as well.
  const std::vector<std::pair<std::int64_t, bool>> cases = {
      {604800, true}, {604801, false}, {-10, true}, {86400, true}};
  for (const auto& [ahead, renewed] : cases) {
    fake_.SetExpiry(Now() + ahead);
    // A new sign-in in each round stores the new expiry and a new token, so no round depends on
    // the one before.
    SignIn();
    const std::string before = fake_.LastToken();
    fake_.ClearRequests();
    Block(sign_in_->RefreshAsync());
    EXPECT_EQ(Calls("/uc/user/refreshToken"), renewed ? 1u : 0u) << ahead;
    // The import follows whether or not the token was renewed.
    EXPECT_EQ(Calls("/amaran/pack/query"), 1u) << ahead;
    // After a renewal the keyring must hold the token handed out last; otherwise it still holds
    // the one from the sign-in.
    EXPECT_EQ(keyring_->Read(SettingsSidusTokenProvider::kTokenKey, "session").secret,
              renewed ? fake_.LastToken() : before);
    // The renewal saves without a name, and the name from the sign-in must survive that.
    EXPECT_EQ(tokens_->Email(), "ada@example.com");
  }
  // Three of the four cases renew.
  EXPECT_EQ(trace_.Matching("[amaran] session token refreshed.").size(), 3u);
}

TEST_F(SidusServicesTest, AnExpiryOfZeroIsNeverRenewed) {
  // Read as a time, zero would lie far in the past and be renewed like the expired token above; it
  // has to count as having no expiry.
  fake_.SetExpiry(0);
  SignIn();
  fake_.ClearRequests();
  Block(sign_in_->RefreshAsync());
  EXPECT_EQ(Calls("/uc/user/refreshToken"), 0u);
}

TEST_F(SidusServicesTest, ARefusedRenewalStillImportsWithTheOldToken) {
  // One hour left is well inside the limit, so a renewal is tried.
  fake_.SetExpiry(Now() + 3600);
  SignIn();
  const std::string old = fake_.LastToken();
  fake_.SetAnswer(SidusCall::kRefresh, {.status = 401, .reason = "Unauthorized"});
  Block(sign_in_->RefreshAsync());
  // The refusal is logged and not thrown, so Block returns normally.
  EXPECT_THAT(trace_.Matching("[amaran] token refresh skipped/failed: "),
              ElementsAre("[amaran] token refresh skipped/failed: amaran could not refresh the "
                          "session. Sign in again."));
  // The last request is the import's, sent with the token that could not be renewed.
  EXPECT_EQ(fake_.Requests(1).back().Header("token"), old);
  EXPECT_EQ(keyring_->Read(SettingsSidusTokenProvider::kTokenKey, "session").secret, old);
}

TEST_F(SidusServicesTest, ARenewalAnsweredWithAServerErrorEndsTheRefreshBeforeTheImport) {
  fake_.SetExpiry(Now() + 3600);
  SignIn();
  // The sign-in has already synced once, so the test compares with this count and not with zero.
  const int syncs = target_->syncs;
  fake_.SetAnswer(SidusCall::kRefresh, {.status = 500, .reason = "Internal Server Error"});
  fake_.ClearRequests();
  // A status error is not among the exceptions the renewal swallows, unlike the 401 above, so it
  // ends the refresh.
  EXPECT_THROW(Block(sign_in_->RefreshAsync()), SidusStatusError);
  EXPECT_EQ(Calls("/amaran/pack/query"), 0u);
  EXPECT_EQ(target_->syncs, syncs);
}

TEST_F(SidusServicesTest, SignOutRemovesTheImportedLightsAndKeepsRegionAndExpiry) {
  fake_.SetExpiry(1800000000);
  SignIn();
  Block(sign_in_->SignOutAsync());
  EXPECT_TRUE(target_->records.empty());
  EXPECT_FALSE(tokens_->IsSignedIn());
  EXPECT_EQ(tokens_->Email(), std::nullopt);
  // Region and expiry are left behind on purpose of the check: signing out removes the token and
  // the name, not these two settings.
  EXPECT_EQ(settings_->Get(SettingsSidusTokenProvider::kRegionKey, 0), 1);
  EXPECT_EQ(settings_->Get(SettingsSidusTokenProvider::kExpiresKey, std::int64_t{0}), 1800000000);
  EXPECT_EQ(keyring_->Read(SettingsSidusTokenProvider::kTokenKey, "session").state,
            net::CredentialState::kAbsent);
}

TEST_F(SidusServicesTest, AFailedSignOutSyncKeepsTheSession) {
  SignIn();
  // The sync now throws, and the sign-out must stop there, before it clears the session.
  target_->fail = true;
  EXPECT_THROW(Block(sign_in_->SignOutAsync()), std::runtime_error);
  EXPECT_TRUE(tokens_->IsSignedIn());
}

TEST_F(SidusServicesTest, ALockedKeyringIsNotSignedOutAndChangesNothing) {
  fake_.SetAccount({{"m1", kNet, kApp}}, {{.mesh_uuid = "m1", .mac_address = "1:2", .name = "A"}});
  SignIn();
  // Copies taken before the locked calls, to compare with afterwards.
  const auto records = target_->records;
  const auto stored = settings_->Values();
  // A new provider, as after a restart, while the keyring is locked.
  keyring_->SetAvailable(false);
  auto tokens = std::make_shared<SettingsSidusTokenProvider>(settings_, keyring_);
  // The client is null because the import must fail on the keyring before it uses one; the login
  // client below is null for the same reason.
  auto import =
      std::make_shared<SidusImportService>(nullptr, tokens, target_, [] { return kSource; });
  SidusSignInService sign_in(
      nullptr, tokens, import, [] { return std::string("uid-7"); }, clock_);
  // A locked keyring hides the token but does not end the session, so the user is not asked to
  // sign in again.
  EXPECT_TRUE(tokens->IsSignedIn());
  EXPECT_THROW(Block(sign_in.RefreshAsync()), SidusKeyringUnavailable);
  // The sign-out checks the keyring before it removes any light, so the records compared below are
  // still there.
  EXPECT_THROW(Block(sign_in.SignOutAsync()), SidusKeyringUnavailable);
  EXPECT_EQ(target_->records, records);
  EXPECT_EQ(settings_->Values(), stored);
  // Unlocked again just to read the token and see that it was never erased.
  keyring_->SetAvailable(true);
  EXPECT_EQ(keyring_->Read(SettingsSidusTokenProvider::kTokenKey, "session").secret,
            fake_.LastToken());
}

TEST_F(SidusServicesTest, ATokenInTheSettingsMovesOutOnlyOnceTheKeyringKeptIt) {
  struct Case {
    net::InMemoryCredentialStore::Kind kind;
    bool available;
    bool moved;
  };
  // A store that lasts for the session only would lose the token at its end, and an unavailable
  // one cannot take it. In both cases the copy in the settings has to stay.
  const std::vector<Case> cases = {{net::InMemoryCredentialStore::Kind::kPersistent, true, true},
                                   {net::InMemoryCredentialStore::Kind::kSessionOnly, true, false},
                                   {net::InMemoryCredentialStore::Kind::kPersistent, false, false}};
  for (const Case& c : cases) {
    auto settings = std::make_shared<testing::InMemorySettingsService>();
    settings->Set(SettingsSidusTokenProvider::kTokenKey, "old-token");
    auto keyring = std::make_shared<net::InMemoryCredentialStore>(c.kind);
    keyring->SetAvailable(c.available);
    SettingsSidusTokenProvider tokens(settings, keyring);
    const auto credentials = Block(tokens.GetCredentialsAsync({}));
    // The credentials are returned in all three cases, whether or not the token could be moved.
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->Token, "old-token");
    EXPECT_EQ(settings->Get(SettingsSidusTokenProvider::kTokenKey, ""), c.moved ? "" : "old-token");
  }
}

TEST(SidusAreaTest, EachRegionHasItsArea) {
  // These are the enum's own numbers, not the app's codes: China is 3 here. Values without a case
  // of their own, such as 9 and -1, fall back to "US".
  const std::vector<std::pair<int, std::string>> cases = {{0, "US"}, {1, "DE"}, {2, "US"},
                                                          {3, "CN"}, {9, "US"}, {-1, "US"}};
  for (const auto& [region, area] : cases) {
    EXPECT_EQ(SidusSignInService::AreaFor(static_cast<SidusRegion>(region)), area) << region;
  }
}

}  // namespace
}  // namespace lumora::amaran
