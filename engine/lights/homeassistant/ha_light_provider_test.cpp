/*
 * Exercises the Home Assistant driver at three levels: the provider over an in-memory server, a
 * single connection with a scripted opener, and the pairing flow over the fake server's WebSocket.
 * The provider and connection tests use a test executor and a virtual clock, so a test drains the
 * executor to let work happen and moves the clock to end a wait. The pairing fixture runs on a
 * pool, so its tests block on tasks or poll for results. The settings and credential stores belong
 * to the fixtures, which lets a test seed saved records before the provider is built and read back
 * what it wrote.
 */
#include "engine/lights/homeassistant/ha_light_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <mutex>
#include <regex>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_pairing_flow.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/eventually.h"
#include "testing/homeassistant/fake_home_assistant.h"
#include "testing/homeassistant/memory_home_assistant.h"
#include "testing/in_memory_settings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::homeassistant {
namespace {

using namespace std::chrono_literals;
using testing::FakeHomeAssistant;

// Stands in for network browsing: a round ends at once with whatever the test put in servers. The
// list is copied out, so later rounds see the same servers until the test changes them.
class NoDiscovery final : public IHaDiscovery {
 public:
  core::Task<std::vector<HaDiscoveredServer>> DiscoverAsync(core::Duration,
                                                            core::CancellationToken) override {
    std::lock_guard lock(mu);
    ++rounds;
    co_return servers;
  }
  std::mutex mu;
  int rounds = 0;
  std::vector<HaDiscoveredServer> servers;
};

// Keeps the kind of each sighting and drops the rest, which is enough to show that none was
// reported. It locks because the fixtures on a pool may report from another thread.
class RecordingSightings final : public core::ILightSightings {
 public:
  void Add(core::LightBrand, core::SightingKind kind, std::optional<std::string>,
           core::SightingStage, std::shared_ptr<const core::SightingPayload>, std::exception_ptr,
           bool) override {
    std::lock_guard lock(mu_);
    kinds_.push_back(kind);
  }
  std::vector<core::SightingKind> Kinds() const {
    std::lock_guard lock(mu_);
    return kinds_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<core::SightingKind> kinds_;
};

// What both provider fixtures share: the light list, the settings and keyring, the discovery and
// the sightings the provider is built over.
class HaLightsTest : public ::testing::Test {
 protected:
  static testing::FakeHaEntity Desk() {
    return FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}, 32);
  }
  // Without an opener in the options the provider signs in through OpenAsync, over the wire;
  // HaProviderTest passes the in-memory server's opener instead. The store is built afresh over
  // the fixture's settings and credentials, so a test can inspect both behind the provider's back.
  std::unique_ptr<HaLightProvider> Make(core::Executor executor, core::Executor blocking,
                                        HaLightProviderOptions options = {}) {
    return std::make_unique<HaLightProvider>(
        manager_, std::make_shared<SettingsHaServerStore>(settings_, credentials_), discovery_,
        nullptr, HaSessionEnvironment{.executor = std::move(executor), .clock = &clock_},
        std::move(blocking), sightings_, std::move(options));
  }
  // Null means either that no light has this id or that the one found is not a HaLight. It reads a
  // snapshot, so a light kept from an earlier call may since have left the list.
  std::shared_ptr<HaLight> Light(const std::string& id) {
    const auto snapshot = manager_.Snapshot();
    for (const auto& l : *snapshot) {
      if (l->Id() == id) return std::dynamic_pointer_cast<HaLight>(l);
    }
    return nullptr;
  }

  // The provider needs the manager and the clock to outlive it. They sit in this base fixture
  // while the provider is a member of the derived ones, so the provider is destroyed first.
  testing::VirtualClock clock_;
  core::LightManager manager_{[](std::string_view) {}};
  testing::InMemorySettingsService settings_;
  net::InMemoryCredentialStore credentials_;
  std::shared_ptr<NoDiscovery> discovery_ = std::make_shared<NoDiscovery>();
  std::shared_ptr<RecordingSightings> sightings_ = std::make_shared<RecordingSightings>();
};

// The provider on the test executor over a server without a socket; the light contract's Home
// Assistant bed and the pairing tests below run it over the fake server's WebSocket.
class HaProviderTest : public HaLightsTest {
 protected:
  // The desk light is added before any connection, so the first sync already carries it. Its id in
  // the list is ha-reg-desk.
  HaProviderTest() { server_.AddEntity(Desk()); }
  // Disposal is a task that needs the executor, so it runs here, while all members are still
  // alive. A test that never built a provider has nothing to dispose.
  ~HaProviderTest() override {
    if (provider_) Run(provider_->DisposeAsync());
  }
  // Blocking work goes to the same test executor, so draining that one executor covers the store's
  // work too.
  void Build() { provider_ = Make(executor_.Get(), executor_.Get(), {.opener = server_.Opener()}); }
  template <class T>
  T Run(core::Task<T> task) {
    return executor_.Run(std::move(task));
  }
  // The default id is fixed, so Record().ServerId also serves as the key under which the tests
  // look up the saved token.
  HaServerRecord Record(std::string id = "0123456789abcdef0123456789abcdef") {
    return {.ServerId = std::move(id), .Url = server_.Url(), .Token = "good-token", .Name = "Home"};
  }
  // Builds, starts and adds the server; its lights are in the list on return.
  void Connect() {
    Build();
    provider_->Start();
    Run(provider_->AddServerAsync(Record(), {}));
    // The connection syncs in work of its own, so the executor is drained before the light is
    // looked up.
    executor_.RunUntilIdle();
    ASSERT_NE(Light("ha-reg-desk"), nullptr);
  }

  // Order matters: the server takes its executor from executor_, and the provider comes last so
  // that it is destroyed before both.
  testing::TestExecutor executor_;
  testing::MemoryHomeAssistant server_{"http://127.0.0.91:8123", executor_.Get()};
  std::unique_ptr<HaLightProvider> provider_;
};

TEST_F(HaProviderTest, HalfBrightnessReachesTheServerAsOneServiceCall) {
  Connect();
  auto light = Light("ha-reg-desk");
  EXPECT_EQ(light->Name(), "Desk");
  // Switching on first makes this call number one, so the brightness write below can be checked as
  // exactly one further call.
  Run(light->SetIsOnAsync(true, {}));
  executor_.RunUntilIdle();
  ASSERT_EQ(server_.Calls().size(), 1u);
  // 50 percent of 255 is 127.5, which goes out rounded up to 128.
  Run(light->SetBrightnessAsync(50, {}));
  executor_.RunUntilIdle();
  ASSERT_EQ(server_.Calls().size(), 2u);
  EXPECT_EQ(
      server_.Calls().back(),
      (HaLightCall{.EntityId = "light.desk", .On = true, .Brightness = 128, .Transition = 0.1}));
  // The server's change event follows the call; the light keeps the written value.
  EXPECT_EQ(server_.Entity("light.desk")->state, "on");
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 50);
  // The token lives in the credential store, never in the settings.
  EXPECT_EQ(settings_.Values().at(SettingsHaServerStore::kKey).find("good-token"),
            std::string::npos);
  EXPECT_EQ(credentials_.Read(SettingsHaServerStore::kKey, Record().ServerId).secret, "good-token");
}

TEST_F(HaProviderTest, AChangeEventShowsAndASpecChangeStartsANewCycle) {
  Connect();
  auto light = Light("ha-reg-desk");
  // The full byte value 255 shows as 100 percent.
  server_.PushChange("light.desk", "on", {{"brightness", 255}});
  executor_.RunUntilIdle();
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 100);
  // Still one sign-in: a change of state or brightness is applied within the running session.
  EXPECT_EQ(server_.SignedIn(), 1u);
  // No state is sent, only a name that differs from the spec's "Desk", which ChangesSpec reports
  // as a change. The connection then signs in again to rebuild the light, hence the count of two
  // below.
  server_.PushChange("light.desk", std::nullopt, {{"friendly_name", "Desk lamp"}});
  executor_.RunUntilIdle();
  ASSERT_NE(Light("ha-reg-desk"), nullptr);
  // Looked up afresh, because this test does not rely on the old object surviving a changed spec.
  EXPECT_EQ(Light("ha-reg-desk")->Name(), "Desk lamp");
  EXPECT_EQ(server_.SignedIn(), 2u);
}

TEST_F(HaProviderTest, ALostServerMakesItsLightsUnavailableUntilItReturns) {
  Connect();
  auto light = Light("ha-reg-desk");
  // First cause of unavailability: the server itself reports the entity so, and the next ordinary
  // state makes it ready again with no reconnection.
  server_.PushChange("light.desk", "unavailable", {});
  executor_.RunUntilIdle();
  EXPECT_EQ(light->Availability(), core::LightAvailability::Unavailable);
  server_.PushChange("light.desk", "off", {});
  executor_.RunUntilIdle();
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  // Second cause: the session is lost. The light stays listed but unavailable until a retry
  // succeeds, and the first retry waits 2 s.
  server_.DropAll();
  executor_.RunUntilIdle();
  EXPECT_EQ(light->Availability(), core::LightAvailability::Unavailable);
  executor_.AdvanceAndRun(clock_, 1900ms);
  EXPECT_EQ(light->Availability(), core::LightAvailability::Unavailable) << "back after 2 s";
  // 1900 ms plus 100 ms reaches the 2 s wait exactly, which pins the delay from both sides.
  executor_.AdvanceAndRun(clock_, 100ms);
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  EXPECT_EQ(Light("ha-reg-desk"), light);  // the same object: scenes and groups keep it
}

TEST_F(HaProviderTest, RemovingTheLastLightForgetsTheServerAndHidesIt) {
  Connect();
  // An id the provider does not hold yields false and leaves the saved server alone.
  EXPECT_FALSE(Run(provider_->TryRemoveLightAsync("ha-nothing")));
  int changes = 0;
  // Subscribed only after the server was added, so the single change counted below belongs to the
  // removal.
  auto sub = provider_->SavedConnectionsChanged().Subscribe([&] { ++changes; });
  EXPECT_TRUE(Run(provider_->TryRemoveLightAsync("ha-reg-desk")));
  EXPECT_EQ(Light("ha-reg-desk"), nullptr);
  EXPECT_TRUE(provider_->SavedConnections().empty());
  EXPECT_EQ(changes, 1);
  // Forgetting the server must also erase its token, or the secret would stay in the keyring with
  // no record pointing to it.
  EXPECT_FALSE(credentials_.Read(SettingsHaServerStore::kKey, Record().ServerId).Found());
}

TEST_F(HaProviderTest, HiddenAndDisabledLightsStayOutAndTheRestStayReadyThroughAResync) {
  server_.AddEntity(FakeHomeAssistant::Light("light.shelf", "Shelf", {"brightness"}));
  auto disabled = FakeHomeAssistant::Light("light.old", "Old", {"brightness"});
  disabled.disabled = true;
  auto auxiliary = FakeHomeAssistant::Light("light.status", "Status", {"brightness"});
  auxiliary.auxiliary = true;
  server_.AddEntity(disabled);
  server_.AddEntity(auxiliary);
  Connect();
  ASSERT_NE(Light("ha-reg-shelf"), nullptr);
  EXPECT_EQ(Light("ha-reg-old"), nullptr);
  EXPECT_EQ(Light("ha-reg-status"), nullptr);
  EXPECT_TRUE(sightings_->Kinds().empty());  // left out without a word
  auto desk = Light("ha-reg-desk");
  // Collects every availability the desk passes through. Checking only the final value would miss
  // a brief drop to unavailable during the resync or the new cycle.
  std::vector<core::LightAvailability> seen;
  auto sub = desk->PropertyChanged().Subscribe([&](const std::string& name) {
    if (name == core::light_property::kAvailability) seen.push_back(desk->Availability());
  });

  EXPECT_TRUE(Run(provider_->TryRemoveLightAsync("ha-reg-shelf")));  // resyncs the server
  executor_.RunUntilIdle();
  // One subscription from the first sync and one from the resync. The change pushed next shows
  // that the desk light still follows the server through the second.
  EXPECT_EQ(server_.Subscriptions(), 2u);
  server_.PushChange("light.desk", "on", {{"brightness", 255}});
  executor_.RunUntilIdle();
  EXPECT_TRUE(desk->IsOn());
  EXPECT_EQ(desk->Brightness(), 100);
  EXPECT_EQ(Light("ha-reg-shelf"), nullptr);
  // The removed light is remembered by id in the saved record, which is what keeps it out of later
  // syncs.
  EXPECT_EQ(*provider_->Records()[0].Hidden, std::vector<std::string>{"ha-reg-shelf"});

  server_.PushAdd(FakeHomeAssistant::Light("light.porch", "Porch", {"brightness"}));  // a new cycle
  // The new cycle reads every entity again, so each reason for leaving a light out (removed by the
  // user, disabled, auxiliary) has to hold a second time, while the desk keeps its object.
  executor_.RunUntilIdle();
  EXPECT_NE(Light("ha-reg-porch"), nullptr);
  EXPECT_EQ(Light("ha-reg-shelf"), nullptr);
  EXPECT_EQ(Light("ha-reg-old"), nullptr);
  EXPECT_EQ(Light("ha-reg-status"), nullptr);
  EXPECT_EQ(Light("ha-reg-desk"), desk);
  EXPECT_EQ(desk->Availability(), core::LightAvailability::Ready);
  EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](core::LightAvailability a) {
    return a == core::LightAvailability::Unavailable;
  }));
}

TEST_F(HaProviderTest, AdoptingTheAdvertisedIdMovesHiddenLightsAndTheToken) {
  const std::string old_id = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const std::string new_id = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  // A record whose id was never advertised, hiding two lights: one whose id contains the server id
  // and one whose id does not.
  settings_.SetText(
      SettingsHaServerStore::kKey,
      R"([{"serverId":")" + old_id +
          R"(","idAdvertised":false,"url":"http://127.0.0.92:8123","name":"Home","hidden":["ha-)" +
          old_id + R"(-light.desk","ha-reg-x"]}])");
  (void)credentials_.Store(SettingsHaServerStore::kKey, old_id, "good-token");
  // Same address as the saved record but another id, which is how the provider can tell that both
  // are one server.
  discovery_->servers = {
      {new_id, "http://127.0.0.92:8123", "Home", boost::asio::ip::make_address("127.0.0.92")}};
  // Built but not started: the constructor loads the record, and the browse result is applied by
  // hand without contacting a server.
  Build();
  Run(provider_->ApplyDiscoveredAsync(discovery_->servers));
  const auto records = provider_->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ServerId, new_id);
  EXPECT_TRUE(records[0].IdAdvertised);
  // Only the light id that embeds the server id is rewritten, from ha-aaaa... to ha-bbbb...;
  // ha-reg-x stays as it was. Without the rewrite the user's hidden light would come back under
  // its new id.
  EXPECT_EQ(*records[0].Hidden,
            (std::vector<std::string>{"ha-" + new_id + "-light.desk", "ha-reg-x"}));
  // Tokens are keyed by server id, so adoption has to store the token under the new id and remove
  // the old entry.
  EXPECT_EQ(credentials_.Read(SettingsHaServerStore::kKey, new_id).secret, "good-token");
  EXPECT_FALSE(credentials_.Read(SettingsHaServerStore::kKey, old_id).Found());
}

TEST_F(HaProviderTest, AServerSavedByAddressMovesOnlyWhileUnconnected) {
  Connect();
  const HaDiscoveredServer moved{Record().ServerId, "http://127.0.0.93:8123", "Home",
                                 boost::asio::ip::make_address("127.0.0.93")};
  Run(provider_->ApplyDiscoveredAsync({moved}));
  // A live connection proves that the stored address works, so the advertised one is ignored for
  // now.
  EXPECT_EQ(provider_->Records()[0].Url, server_.Url());
  server_.SetToken("other");  // it cannot sign in again, so it stays unconnected
  server_.DropAll();
  executor_.RunUntilIdle();
  EXPECT_EQ(Light("ha-reg-desk")->Availability(), core::LightAvailability::Unavailable);
  Run(provider_->ApplyDiscoveredAsync({moved}));
  EXPECT_EQ(provider_->Records()[0].Url, "http://127.0.0.93:8123");
}

TEST_F(HaProviderTest, ALockedKeyringKeepsTheRecordAndConnectsOnceItOpens) {
  settings_.SetText(
      SettingsHaServerStore::kKey,
      R"([{"serverId":"0123456789abcdef0123456789abcdef","idAdvertised":true,"url":")" +
          server_.Url() + R"(","name":"Home","hidden":[]}])");
  (void)credentials_.Store(SettingsHaServerStore::kKey, Record().ServerId, "good-token");
  // The keyring has to be locked before Build, since the provider reads its records and tokens
  // while it is constructed.
  credentials_.SetAvailable(false);
  Build();
  provider_->Start();
  executor_.RunUntilIdle();
  // Without a readable token no session is even opened, yet the server stays among the saved
  // connections instead of being dropped.
  EXPECT_EQ(server_.Opens(), 0u);
  EXPECT_EQ(provider_->SavedConnections().size(), 1u);
  credentials_.SetAvailable(true);
  executor_.AdvanceAndRun(clock_, 30s);  // the browse interval
  EXPECT_NE(Light("ha-reg-desk"), nullptr);
}

TEST(HaConnectionBackoffTest, WaitsTwoFourEightUpToSixtySeconds) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  struct Sink final : IHaLightSink {
    void Add(const std::shared_ptr<HaLight>&) override {}
    void Remove(const std::shared_ptr<HaLight>&) override {}
    bool IsHidden(const std::string&) override { return false; }
    void Unauthorised(const std::string&) override {}
  } sink;
  std::mutex mu;
  std::vector<core::TimePoint> attempts;
  HaServerConnection connection(
      {.ServerId = "s", .Url = "http://127.0.0.94:8123"},
      [&](HaServerRecord, core::CancellationToken) -> core::Task<std::shared_ptr<IHaSession>> {
        {
          std::lock_guard lock(mu);
          attempts.push_back(clock.Now());
        }
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception travels through the returned task and not straight out of the call.
        throw HaConnectException("down");
        co_return nullptr;
      },
      sink, nullptr, executor.Get(), clock, nullptr);
  connection.Start();
  executor.RunUntilIdle();
  for (int i = 0; i < 7; ++i) {
    // Exactly one timer, the retry wait, may be pending after a failure. Firing it moves the clock
    // to its due time, so the recorded attempt times reveal the length of each wait.
    ASSERT_EQ(clock.PendingTimers(), 1u);
    clock.FireNext();
    executor.RunUntilIdle();
  }
  // The first attempt plus seven retries, giving seven gaps.
  ASSERT_EQ(attempts.size(), 8u);
  std::vector<long> gaps;
  for (std::size_t i = 1; i < attempts.size(); ++i) {
    gaps.push_back(
        std::chrono::duration_cast<std::chrono::seconds>(attempts[i] - attempts[i - 1]).count());
  }
  // The wait doubles from 2 s; after 32 s it would be 64 s and is capped at 60 s, where it stays.
  EXPECT_EQ(gaps, (std::vector<long>{2, 4, 8, 16, 32, 60, 60}));
  // Disposed while the sink, the clock and the values the opener captured are still in scope.
  executor.Run(connection.DisposeAsync());
}

// Syncs with one light at once and ends when the test closes it.
class ScriptedSession final : public IHaSession {
 public:
  std::optional<HaVersion> Version() const override { return std::nullopt; }
  std::string LocationName() const override { return "Home"; }
  core::Completion<> Closed() const override { return closed_; }
  // Both registries are empty, so the light below is known from its entity state alone.
  core::Task<std::vector<HaEntityEntry>> GetEntityRegistryAsync(core::CancellationToken) override {
    co_return std::vector<HaEntityEntry>{};
  }
  core::Task<std::vector<HaDevice>> GetDeviceRegistryAsync(core::CancellationToken) override {
    co_return std::vector<HaDevice>{};
  }
  core::Task<void> SubscribeLightsAsync(EntitiesCallback callback,
                                        core::CancellationToken) override {
    {
      // The callback is stored before it is first used, so that Push works as soon as the light
      // has appeared. The lock is released before the call, since a callback may come back into
      // the session.
      std::lock_guard lock(mu_);
      callback_ = callback;
    }
    // The first event arrives before the task completes, so the sync needs no further push from
    // the test.
    callback(HaEntitiesEvent{
        .Added = {{.EntityId = "light.desk",
                   .State = "on",
                   .Attributes = {.FriendlyName = "Desk",
                                  .SupportedColorModes = std::vector<std::string>{"brightness"},
                                  .Brightness = 255}}}});
    co_return;
  }
  core::Task<void> CallLightAsync(HaLightCall, core::CancellationToken) override { co_return; }
  core::Task<void> DisposeAsync() override { co_return; }

  // Copies the callback under the lock and calls it outside. It may be used only after
  // SubscribeLightsAsync has stored one.
  void Push(HaEntitiesEvent event) {
    EntitiesCallback callback;
    {
      std::lock_guard lock(mu_);
      callback = callback_;
    }
    callback(std::move(event));
  }
  // Ends the session with an error, so the connection treats it as a failure and schedules a
  // retry.
  void Close() { closed_.TrySetException(std::make_exception_ptr(HaIoError("gone"))); }

 private:
  std::mutex mu_;
  EntitiesCallback callback_;
  core::Completion<> closed_;
};

// Collects the lights a connection adds. Removals are ignored, so First keeps returning the first
// light ever added, and null until there is one.
struct RecordingSink final : IHaLightSink {
  void Add(const std::shared_ptr<HaLight>& light) override {
    std::lock_guard lock(mu);
    lights.push_back(light);
  }
  void Remove(const std::shared_ptr<HaLight>&) override {}
  bool IsHidden(const std::string&) override { return false; }
  void Unauthorised(const std::string&) override {}
  std::shared_ptr<HaLight> First() {
    std::lock_guard lock(mu);
    return lights.empty() ? nullptr : lights.front();
  }
  std::mutex mu;
  std::vector<std::shared_ptr<HaLight>> lights;
};

// A failure of any kind is traced with its type and retried; one that is no standard exception
// must not end the connection.
TEST(HaConnectionBackoffTest, EveryFailureIsTracedWithItsTypeAndRetried) {
  // Created ahead of the connection so that it captures the first failure too.
  testing::TraceRecorder trace;
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  RecordingSink sink;
  std::mutex mu;
  int attempts = 0;
  HaServerConnection connection(
      {.ServerId = "s", .Url = "http://127.0.0.94:8123"},
      [&](HaServerRecord, core::CancellationToken) -> core::Task<std::shared_ptr<IHaSession>> {
        int n;
        {
          std::lock_guard lock(mu);
          n = ++attempts;
        }
        // An int is not a std::exception, so a handler for standard exceptions alone would let it
        // through. The pending timer checked below shows that it led to a retry like any other
        // failure.
        if (n == 1) throw 42;
        throw HaConnectException("down");
        co_return nullptr;
      },
      sink, nullptr, executor.Get(), clock, nullptr);
  connection.Start();
  executor.RunUntilIdle();
  ASSERT_EQ(clock.PendingTimers(), 1u);
  clock.FireNext();
  executor.RunUntilIdle();
  ASSERT_EQ(attempts, 2);
  ASSERT_EQ(trace.Matching("HaConnectException").size(), 1u);
  const auto lines = trace.Matching("[HomeAssistant] http://127.0.0.94:8123: ");
  ASSERT_EQ(lines.size(), 2u);
  // An int carries no message, so the line ends with the type; the standard exception adds its
  // text after the type.
  EXPECT_EQ(lines[0], "[HomeAssistant] http://127.0.0.94:8123: int");
  EXPECT_EQ(
      lines[1],
      "[HomeAssistant] http://127.0.0.94:8123: lumora::homeassistant::HaConnectException: down");
  executor.Run(connection.DisposeAsync());
}

TEST(HaConnectionBackoffTest, ALongSyncedSpellStartsTheCountAgain) {
  // The two cases sit on either side of the one-minute mark: after 61 s in sync the count restarts
  // and the wait is 2 s, after 59 s it goes on.
  struct Case {
    core::Duration synced_for;
    long wait_seconds;  // after the failure that ends the spell
  };
  // Two failures before the spell: a count carried on waits 8 s.
  for (const Case& c : {Case{61s, 2}, Case{59s, 8}}) {
    SCOPED_TRACE(c.wait_seconds);
    testing::TestExecutor executor;
    testing::VirtualClock clock;
    RecordingSink sink;
    auto session = std::make_shared<ScriptedSession>();
    std::mutex mu;
    std::vector<core::TimePoint> attempts;
    HaServerConnection connection(
        {.ServerId = "s", .Url = "http://127.0.0.94:8123"},
        [&](HaServerRecord, core::CancellationToken) -> core::Task<std::shared_ptr<IHaSession>> {
          std::size_t n;
          {
            std::lock_guard lock(mu);
            attempts.push_back(clock.Now());
            n = attempts.size();
          }
          // Attempts 1 and 2 fail, attempt 3 gets the session, and attempt 4, made after the
          // session closes, fails again.
          if (n != 3) throw HaConnectException("down");
          co_return session;
        },
        sink, nullptr, executor.Get(), clock, nullptr);
    connection.Start();
    executor.RunUntilIdle();
    // Fires the waits of 2 s and 4 s, which leads to the third attempt. The next step in the
    // series is the 8 s expected of the short spell.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(clock.PendingTimers(), 1u);
      clock.FireNext();
      executor.RunUntilIdle();
    }
    ASSERT_NE(sink.First(), nullptr);
    // A change applied shows the cycle is past its sync.
    session->Push(
        HaEntitiesEvent{.Changed = {{.EntityId = "light.desk", .Attributes = {.Brightness = 51}}}});
    executor.RunUntilIdle();
    // 51 of 255 is 20 percent.
    ASSERT_EQ(sink.First()->Brightness(), 20);
    executor.AdvanceAndRun(clock, c.synced_for);
    // The wait is measured from the moment the session fails, not from the previous attempt, which
    // lies a whole synced spell earlier.
    const core::TimePoint failed_at = clock.Now();
    session->Close();
    executor.RunUntilIdle();
    ASSERT_EQ(clock.PendingTimers(), 1u);
    clock.FireNext();
    executor.RunUntilIdle();
    ASSERT_EQ(attempts.size(), 4u);
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(attempts[3] - failed_at).count(),
                c.wait_seconds);
    }
    executor.Run(connection.DisposeAsync());
  }
}

// The provider over the fake server's WebSocket, on a pool: for the pairing flow, which signs in
// over the wire.
class HaServerTest : public HaLightsTest {
 protected:
  // Filled before the provider can connect, as in HaProviderTest.
  HaServerTest() { fake_.AddEntity(Desk()); }
  ~HaServerTest() override {
    if (provider_) Run(provider_->DisposeAsync());
  }
  void Build() { provider_ = Make(runtime_.GetExecutor(), runtime_.BlockingExecutor()); }
  // Blocks the test thread while the pool runs the task, so it must not be called from the pool
  // itself.
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }

  // Declared first and therefore destroyed last, after the server and the provider that run on its
  // executor.
  core::Runtime runtime_{2};
  FakeHomeAssistant fake_{"127.0.0.91"};
  std::unique_ptr<HaLightProvider> provider_;
};

// Wires a pairing flow to the running provider: the sign-in step talks to the fake server, and the
// save step hands the record to AddServerAsync. The flow is a member of this derived fixture, so
// it is gone before the base destructor disposes the provider it calls.
class HaPairingTest : public HaServerTest {
 protected:
  HaPairingTest() {
    Build();
    provider_->Start();
    const HaSessionEnvironment env{.executor = runtime_.GetExecutor(), .clock = &clock_};
    flow_ = std::make_unique<HaPairingFlow>(
        [this](HaServerRecord r, core::CancellationToken t) {
          return provider_->AddServerAsync(std::move(r), t);
        },
        discovery_,
        [env](std::string a, std::string t, core::CancellationToken c) {
          return HaPairingFlow::SignInAsync(env, std::move(a), std::move(t), std::move(c));
        },
        nullptr);
  }
  std::unique_ptr<HaPairingFlow> flow_;
};

TEST_F(HaPairingTest, ATokenIsCheckedBeforeTheServerIsSaved) {
  // A token of nothing but spaces counts as missing and fails the step.
  Run(flow_->PairAsync(fake_.Url(), "   "));
  EXPECT_EQ(flow_->State(), HaPairingState::Failed);
  // The address is refused because of its scheme, with a hint that shows the expected form.
  Run(flow_->PairAsync("gopher://x", "t"));
  EXPECT_EQ(
      flow_->Message(),
      "Enter the address of your Home Assistant, such as homeassistant.local or 192.168.1.20.");
  Run(flow_->PairAsync(fake_.Url(), "wrong"));
  EXPECT_EQ(flow_->State(), HaPairingState::Failed);
  EXPECT_EQ(flow_->Message(),
            "Home Assistant didn't accept that token. Check it was copied in full, and hasn't been "
            "deleted.");
  // None of the three failed tries may leave a record behind.
  EXPECT_TRUE(provider_->SavedConnections().empty());
  // The spaces around the token are dropped before it is used, as happens easily when it is
  // pasted.
  Run(flow_->PairAsync(fake_.Url(), " good-token "));
  EXPECT_EQ(flow_->State(), HaPairingState::Paired);
  EXPECT_EQ(flow_->Message(), "Connected to Home. Its lights will appear in a moment.");
  EXPECT_EQ(flow_->PairedName(), "Home");
  // Pairing returns once the server is saved, and its lights follow from the pool, so this polls
  // instead of checking once.
  ASSERT_TRUE(testing::Eventually([&] { return Light("ha-reg-desk") != nullptr; }));
  // A bare host gets the http scheme and port 8123.
  EXPECT_EQ(HaPairingFlow::TokenPage("ha.local"), "http://ha.local:8123/profile/security");
}

TEST_F(HaPairingTest, AnUntranslatedFailureEndsTheStepFailed) {
  // A separate flow with its own steps: saving does nothing, and signing in throws an exception
  // that is not one of the driver's own. Such an error must still end in Failed, with its text
  // after a general opening.
  HaPairingFlow flow(
      [](HaServerRecord, core::CancellationToken) -> core::Task<void> { co_return; }, discovery_,
      [](std::string, std::string, core::CancellationToken) -> core::Task<std::string> {
        throw std::out_of_range("odd answer");
        co_return "";
      },
      nullptr);
  Run(flow.PairAsync("ha.local", "t"));
  EXPECT_EQ(flow.State(), HaPairingState::Failed);
  EXPECT_EQ(flow.Message(), "Something went wrong: odd answer");
}

TEST_F(HaPairingTest, TheMockFlowFindsAndSignsInToItsCannedServer) {
  // Switched on before the mode object is created over the same settings.
  settings_.Set(core::MockPairingMode::kSettingKey, true);
  core::MockPairingMode mode(manager_, settings_, true);
  auto flow = HaMockPairing::Create(mode, nullptr, clock_, nullptr);
  // Spawned with a future instead of Run, because the test thread has to stay free to move the
  // clock while the search waits on it.
  auto search = core::Spawn(runtime_.GetExecutor(), flow->SearchAsync(), boost::asio::use_future);
  // The search runs on the pool, so the clock may move only once its timers are set. Advancing
  // sooner would let the delay start after the jump, and search.get() would then wait for good.
  ASSERT_TRUE(clock_.WaitForTimers(2));
  clock_.Advance(200ms);
  search.get();
  ASSERT_EQ(flow->Candidates().size(), 1u);
  EXPECT_EQ(flow->Candidates()[0].Name, "Mock Home");
  // The canned server accepts any token; the same wait, advance and get order applies as for the
  // search.
  auto pair = core::Spawn(runtime_.GetExecutor(), flow->PairAsync(HaMockPairing::kUrl, "any"),
                          boost::asio::use_future);
  ASSERT_TRUE(clock_.WaitForTimers(2));
  clock_.Advance(200ms);
  pair.get();
  EXPECT_EQ(flow->Message(), "Connected to Mock Home. Its lights will appear in a moment.");
  EXPECT_EQ(mode.PublishedIds().size(), 2u);
}

}  // namespace
}  // namespace lumora::homeassistant
