#include "engine/lights/tuya/tuya_light_provider.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/runtime.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/settings_tuya_light_store.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_tcp_session.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"
#include "testing/tuya/fake_tuya_device.h"
#include "testing/tuya/scripted_tuya_session.h"
#include "testing/tuya/tuya_test_loop.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using V = TuyaDpValue;

constexpr char kKey1[] = "0123456789abcdef";
constexpr char kKey2[] = "fedcba9876543210";

// Lights on a pretend network: a session reaches the light at the endpoint's address only with
// its key and version, as a real light would answer.
class ScriptedNetwork {
 public:
  struct Host {
    std::string key;
    TuyaVersion version;
    std::shared_ptr<testing::ScriptedTuyaLight> light;
  };
  void Put(const std::string& address, std::string key, TuyaVersion version,
           TuyaDpMap dps = {{"20", V::Of(true)}, {"22", V::Of(500)}}) {
    std::lock_guard lock(mu_);
    hosts_[address] = {std::move(key), version,
                       std::make_shared<testing::ScriptedTuyaLight>(std::move(dps))};
  }
  void Remove(const std::string& address) {
    std::lock_guard lock(mu_);
    hosts_.erase(address);
  }
  std::shared_ptr<testing::ScriptedTuyaLight> At(const std::string& address) {
    std::lock_guard lock(mu_);
    return hosts_.at(address).light;
  }
  std::vector<TuyaEndpoint> Tried() {
    std::lock_guard lock(mu_);
    return tried_;
  }
  TuyaSessionFactory Factory() {
    return [this](TuyaEndpoint e, std::optional<TuyaLightSchema> s,
                  core::CancellationToken t) -> core::Task<std::shared_ptr<ITuyaSession>> {
      std::optional<Host> host;
      {
        std::lock_guard lock(mu_);
        tried_.push_back(e);
        if (auto it = hosts_.find(e.Address.to_string()); it != hosts_.end()) host = it->second;
      }
      if (!host) throw boost::system::system_error(boost::asio::error::connection_refused);
      if (host->key != e.LocalKey) throw TuyaWrongKeyException();
      if (host->version != e.Version) throw TuyaProtocolException("GCM tag mismatch: wrong key?");
      co_return co_await host->light->Factory()(std::move(e), std::move(s), std::move(t));
    };
  }

 private:
  std::mutex mu_;
  std::map<std::string, Host> hosts_;
  std::vector<TuyaEndpoint> tried_;
};

// Canned broadcasts: each pass listens its full window on the clock and hears the list.
class CannedDiscovery final : public ITuyaDiscovery {
 public:
  explicit CannedDiscovery(core::IClock& clock) : clock_(clock) {}
  core::Task<std::vector<TuyaDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override {
    ++calls;
    co_await core::Delay(clock_, duration, token);
    co_return heard;
  }
  std::vector<TuyaDiscoveredDevice> heard;
  int calls = 0;

 private:
  core::IClock& clock_;
};

class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view) override {}
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(text);
  }
  int Count(std::string_view prefix) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

std::string RecordJson(const std::string& id, const std::string& address,
                       const std::string& version, bool temperature = false, int family = 2) {
  return R"({"devId":")" + id + R"(","version":")" + version + R"(","address":")" + address +
         R"(","name":"","family":)" + std::to_string(family) + R"(,"mode":false,"white":true,)" +
         R"("temperature":)" + (temperature ? "true" : "false") +
         R"(,"colour":false,"brightnessMax":null})";
}

class TuyaLightProviderTest : public ::testing::Test {
 protected:
  TuyaLightProviderTest() { core::Trace::AddListener(trace_); }
  ~TuyaLightProviderTest() override {
    if (provider_) loop_.Await(provider_->DisposeAsync());
    core::Trace::RemoveListener(trace_);
  }

  void Save(const std::vector<std::string>& records) {
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i) text += (i ? "," : "") + records[i];
    settings_.SetText("lights.tuya", text + "]");
  }
  void Key(const std::string& id, const std::string& key) {
    credentials_->Store("lights.tuya", id, key);
  }
  void Make(TuyaKeyLocator locator = {}) {
    store_ =
        std::make_shared<SettingsTuyaLightStore>(settings_, credentials_, [](std::string_view) {});
    provider_ = std::make_unique<TuyaLightProvider>(
        manager_, store_, discovery_, activity_, loop_.Executor(), loop_.Clock(),
        TuyaLightProvider::Options{.session_factory = network_.Factory(),
                                   .key_locator = std::move(locator)});
  }
  std::shared_ptr<TuyaLight> Light(const std::string& dev_id) {
    for (const auto& l : *manager_.Snapshot()) {
      if (l->Id() == TuyaLight::IdFor(dev_id)) return std::dynamic_pointer_cast<TuyaLight>(l);
    }
    return nullptr;
  }
  TuyaLightRecord Usable(const std::string& id, const std::string& address,
                         const char* key = kKey1) {
    TuyaLightRecord r;
    r.DevId = id;
    r.LocalKey = key;
    r.Version = "3.3";
    r.Address = address;
    r.HasWhite = true;
    return r;
  }
  std::string Saved() { return settings_.GetText("lights.tuya").value_or(""); }

  testing::TuyaTestLoop loop_;
  testing::InMemorySettingsService settings_;
  std::shared_ptr<net::InMemoryCredentialStore> credentials_ =
      std::make_shared<net::InMemoryCredentialStore>();
  std::shared_ptr<SettingsTuyaLightStore> store_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<CannedDiscovery> discovery_ = std::make_shared<CannedDiscovery>(loop_.Clock());
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(loop_.Clock());
  ScriptedNetwork network_;
  std::shared_ptr<TraceLines> trace_ = std::make_shared<TraceLines>();
  std::unique_ptr<TuyaLightProvider> provider_;
};

TEST_F(TuyaLightProviderTest, StartAdoptsUsableRecordsOnceAndKeepsTheRest) {
  Save({RecordJson("a", "127.0.0.101", "3.3"), RecordJson("a", "127.0.0.102", "3.3"),
        RecordJson("", "127.0.0.103", "3.3"), RecordJson("b", "127.0.0.104", "3.1"),
        RecordJson("c", "127.0.0.105", "3.5", true)});
  Key("a", kKey1);
  Key("b", kKey1);
  Key("c", kKey1);
  Make();
  EXPECT_TRUE(manager_.Snapshot()->empty());
  provider_->Start();
  provider_->Start();
  loop_.Run();
  ASSERT_EQ(manager_.Snapshot()->size(), 2u);
  EXPECT_TRUE(Light("a"));
  EXPECT_TRUE(dynamic_cast<core::ITunableWhiteLight*>(Light("c").get()));
  EXPECT_EQ(Light("a")->Connection().Endpoint().Address.to_string(), "127.0.0.101");
  EXPECT_TRUE(provider_->IsPaired("b"));
  EXPECT_FALSE(provider_->IsPaired(""));
  EXPECT_EQ(provider_->Records().size(), 3u);
  EXPECT_EQ(trace_->Count("[Tuya] light b has an unusable record; skipped"), 1);
  // Nothing is contacted before a light is wanted.
  EXPECT_TRUE(network_.Tried().empty());
}

TEST_F(TuyaLightProviderTest, StartAfterDisposalDoesNothing) {
  Save({RecordJson("a", "127.0.0.101", "3.3")});
  Key("a", kKey1);
  Make();
  loop_.Await(provider_->DisposeAsync());
  provider_->Start();
  loop_.Run();
  EXPECT_TRUE(manager_.Snapshot()->empty());
  EXPECT_THROW(loop_.Await(provider_->AddLightAsync(Usable("z", "127.0.0.109"), {})),
               std::logic_error);
}

TEST_F(TuyaLightProviderTest, AddingReplacesARecordOfTheSameIdAndKeepsItLast) {
  Save({RecordJson("a", "127.0.0.101", "3.3"), RecordJson("b", "127.0.0.102", "3.3")});
  Key("a", kKey1);
  Key("b", kKey1);
  Make();
  provider_->Start();
  loop_.Run();
  const auto old_a = Light("a");
  std::vector<std::string> order;
  auto sub = manager_.LightsChanged().Subscribe([&](const core::LightListChange& c) {
    order.push_back((c.kind == core::LightListChange::Kind::Added ? "+" : "-") + c.light->Id());
  });
  loop_.Await(provider_->AddLightAsync(Usable("a", "127.0.0.111", kKey2), {}));
  EXPECT_EQ(order, (std::vector<std::string>{"-tuya-a", "+tuya-a"}));
  EXPECT_NE(Light("a"), old_a);
  const auto records = provider_->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].DevId, "a");
  EXPECT_EQ(records[1].Address, "127.0.0.111");
  EXPECT_LT(Saved().find("\"b\""), Saved().find("\"a\""));
  EXPECT_EQ(credentials_->Read("lights.tuya", "a").secret, kKey2);
}

TEST_F(TuyaLightProviderTest, AnUnusableRecordIsRefusedAndNothingSaved) {
  Make();
  const int changes = settings_.ChangeCount();
  try {
    loop_.Await(provider_->AddLightAsync(Usable("a", "127.0.0.101", "0123456789abcde"), {}));
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "record");
    EXPECT_NE(std::string(e.what()).find("Not a usable light record."), std::string::npos);
  }
  EXPECT_EQ(settings_.ChangeCount(), changes);
}

TEST_F(TuyaLightProviderTest, RemovingForgetsTheLightAndItsRecord) {
  Save({RecordJson("a", "127.0.0.101", "3.3"), RecordJson("b", "127.0.0.102", "3.1")});
  Key("a", kKey1);
  Key("b", kKey1);
  Make();
  provider_->Start();
  loop_.Run();
  EXPECT_FALSE(loop_.Await(provider_->TryRemoveLightAsync("tuya-nothing")));
  EXPECT_FALSE(loop_.Await(provider_->TryRemoveLightAsync("tuya-b")));  // saved, never adopted
  EXPECT_TRUE(loop_.Await(provider_->TryRemoveLightAsync("tuya-a")));
  EXPECT_TRUE(manager_.Snapshot()->empty());
  EXPECT_FALSE(provider_->IsPaired("a"));
  EXPECT_TRUE(provider_->IsPaired("b"));
  EXPECT_EQ(credentials_->Read("lights.tuya", "a").state, net::CredentialState::kAbsent);
}

TEST_F(TuyaLightProviderTest, WithoutLightsTheBrowseLoopOnlyWaits) {
  Make();
  provider_->Start();
  loop_.Advance(5min);
  EXPECT_EQ(discovery_->calls, 0);
}

struct SightingCase {
  std::string name;
  std::optional<TuyaVersion> announced;
  std::string announced_at;
  bool light_there;           // the light answers at the announced endpoint with its key
  std::string saved_address;  // after the pass
  std::string saved_version;
};

class TuyaLightProviderSightingTest : public TuyaLightProviderTest,
                                      public ::testing::WithParamInterface<SightingCase> {};

TEST_P(TuyaLightProviderSightingTest, ASightingMovesALightOnlyWhenItAnswersThereWithItsKey) {
  const SightingCase& c = GetParam();
  Save({RecordJson("a", "127.0.0.101", "3.3")});
  Key("a", kKey1);
  network_.Put("127.0.0.101", kKey1, TuyaVersion::V33);
  if (c.light_there) {
    network_.Put(c.announced_at, kKey1, c.announced.value_or(TuyaVersion::V33));
  }
  discovery_->heard = {
      {"a", make_address(c.announced_at), c.announced, std::nullopt, std::nullopt}};
  Make();
  provider_->Start();
  loop_.Run();
  const int changes = settings_.ChangeCount();
  loop_.Advance(6s);
  const TuyaLightRecord saved = provider_->Records()[0];
  EXPECT_EQ(saved.Address, c.saved_address) << c.name;
  EXPECT_EQ(saved.Version, c.saved_version) << c.name;
  const bool moved = c.saved_address != "127.0.0.101" || c.saved_version != "3.3";
  EXPECT_EQ(settings_.ChangeCount() > changes, moved) << c.name;
  EXPECT_EQ(trace_->Count("[Tuya] light a moved 127.0.0.101 3.3 \u2192 "), moved ? 1 : 0) << c.name;
  const TuyaEndpoint bound = Light("a")->Connection().Endpoint();
  EXPECT_EQ(bound.Address.to_string(), c.saved_address) << c.name;
  EXPECT_EQ(TuyaVersions::Text(bound.Version), c.saved_version) << c.name;
  EXPECT_NE(Saved().find(c.saved_address), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Broadcasts, TuyaLightProviderSightingTest,
    ::testing::Values(SightingCase{"where it is saved", TuyaVersion::V33, "127.0.0.101", true,
                                   "127.0.0.101", "3.3"},
                      SightingCase{"a new version", TuyaVersion::V34, "127.0.0.101", true,
                                   "127.0.0.101", "3.4"},
                      SightingCase{"a new address without a version", std::nullopt, "127.0.0.102",
                                   true, "127.0.0.102", "3.3"},
                      SightingCase{"a forged address", TuyaVersion::V33, "127.0.0.103", false,
                                   "127.0.0.101", "3.3"},
                      SightingCase{"a forged version", TuyaVersion::V35, "127.0.0.101", false,
                                   "127.0.0.101", "3.3"}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST_F(TuyaLightProviderTest, ALightThatStaysUnreachableIsSearchedForEveryTenMinutes) {
  Save({RecordJson("a", "127.0.0.101", "3.3")});
  Key("a", kKey1);
  std::vector<core::TimePoint> searches;
  std::optional<TuyaEndpoint> answer;
  Make([&](TuyaLightRecord record,
           core::CancellationToken) -> core::Task<std::optional<TuyaEndpoint>> {
    EXPECT_EQ(record.DevId, "a");
    searches.push_back(loop_.Clock().Now());
    co_return answer;
  });
  provider_->Start();
  activity_->NoteInteractiveLaunch();  // the light is wanted: its link tries and fails
  loop_.Run();
  ASSERT_TRUE(Light("a")->Connection().LinkFailed());
  const core::TimePoint start = loop_.Clock().Now();
  // Passes every 66 s (6 s listening, 60 s pause); the first one notes the light.
  loop_.Advance(600s);
  EXPECT_TRUE(searches.empty());
  loop_.Advance(66s);
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_GE(searches[0] - start, 600s);
  loop_.Advance(600s);
  ASSERT_EQ(searches.size(), 1u);
  loop_.Advance(66s);
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_GE(searches[1] - searches[0], 600s);
  // Found elsewhere: moved and bound there.
  network_.Put("127.0.0.120", kKey1, TuyaVersion::V33);
  answer = TuyaEndpoint{make_address("127.0.0.120"), "a", kKey1, TuyaVersion::V33, false};
  loop_.Advance(1332s);
  EXPECT_EQ(provider_->Records()[0].Address, "127.0.0.120");
  loop_.Advance(5s);
  EXPECT_FALSE(Light("a")->Connection().LinkFailed());
  // Reachable again: its timer is gone.
  const std::size_t count = searches.size();
  loop_.Advance(1332s);
  EXPECT_EQ(searches.size(), count);
}

TEST_F(TuyaLightProviderTest, ALightWhoseKeyCannotBeReadIsAdoptedOnceItCan) {
  Save({RecordJson("a", "127.0.0.101", "3.3"), RecordJson("b", "127.0.0.102", "3.3")});
  Key("a", kKey1);
  Key("b", kKey2);
  credentials_->SetAvailable(false);
  Make();
  provider_->Start();
  loop_.Run();
  EXPECT_TRUE(manager_.Snapshot()->empty());
  EXPECT_TRUE(provider_->IsPaired("a"));
  // A save meanwhile neither drops the records nor their keys.
  credentials_->SetAvailable(true);
  loop_.Await(provider_->AddLightAsync(Usable("c", "127.0.0.103"), {}));
  EXPECT_EQ(credentials_->Read("lights.tuya", "a").secret, kKey1);
  EXPECT_EQ(provider_->Records().size(), 3u);
  // The next browse pass reads the keys and adopts the lights.
  loop_.Advance(60s);
  EXPECT_TRUE(Light("a"));
  EXPECT_TRUE(Light("b"));
  EXPECT_EQ(Light("b")->Connection().Endpoint().LocalKey, kKey2);
}

TEST_F(TuyaLightProviderTest, AWiderScaleIsSavedAndAChangedFeatureSetReplacesTheLight) {
  Save({RecordJson("d", "127.0.0.101", "3.3", true, 3)});
  Key("d", kKey1);
  network_.Put("127.0.0.101", kKey1, TuyaVersion::V33,
               {{"1", V::Of(true)}, {"2", V::Of(600)}, {"3", V::Of(10)}});
  Make();
  provider_->Start();
  loop_.Run();
  ASSERT_TRUE(dynamic_cast<core::ITunableWhiteLight*>(Light("d").get()));
  activity_->NoteInteractiveLaunch();
  loop_.Run();
  ASSERT_TRUE(Light("d"));
  EXPECT_FALSE(dynamic_cast<core::ITunableWhiteLight*>(Light("d").get()));
  EXPECT_TRUE(dynamic_cast<TuyaDimmableLight*>(Light("d").get()));
  const TuyaLightRecord saved = store_->Load()[0];
  EXPECT_EQ(saved.BrightnessMax, 1000);
  EXPECT_FALSE(saved.HasTemperature);
}

TEST_F(TuyaLightProviderTest, DisposalRemovesAndClosesEveryLight) {
  Save({RecordJson("a", "127.0.0.101", "3.3")});
  Key("a", kKey1);
  network_.Put("127.0.0.101", kKey1, TuyaVersion::V33);
  Make();
  provider_->Start();
  activity_->NoteInteractiveLaunch();
  loop_.Run();
  ASSERT_TRUE(network_.At("127.0.0.101")->Connected());
  loop_.Await(provider_->DisposeAsync());
  EXPECT_TRUE(manager_.Snapshot()->empty());
  EXPECT_FALSE(network_.At("127.0.0.101")->Connected());
  EXPECT_EQ(loop_.Clock().PendingTimers(), 0u);
}

// The key search and the key test against a real fake light over loopback.
TEST(TuyaKeySearchTest, FindsTheLightOnItsSubnetTryingTheSavedVersionFirst) {
  core::Runtime rt(2);
  testing::VirtualClock clock;
  testing::FakeTuyaDevice fake({.address = "127.0.0.121",
                                .dev_id = "bfkey",
                                .local_key = kKey1,
                                .version = 35,
                                .dps = {{"20", true}}});
  TuyaLightRecord record;
  record.DevId = "bfkey";
  record.LocalKey = kKey1;
  record.Version = "3.3";
  record.Address = "127.0.0.9";
  record.HasWhite = true;
  std::vector<TuyaVersion> tried;
  std::mutex mu;
  TuyaSessionFactory factory = [&](TuyaEndpoint e, std::optional<TuyaLightSchema> s,
                                   core::CancellationToken t) {
    {
      std::lock_guard lock(mu);
      tried.push_back(e.Version);
    }
    return TuyaTcpSession::ConnectAsync(std::move(e), std::move(s), clock, std::move(t));
  };
  const auto found = core::BlockOn(
      rt.GetExecutor(), TuyaLightProvider::LocateByKeyAsync(
                            record, factory, {"127.0.0.120/32", "127.0.0.121/32"}, clock, {}));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Address.to_string(), "127.0.0.121");
  EXPECT_EQ(found->Version, TuyaVersion::V35);
  // 3.3 has no exchange, so the light answers its frame by closing; 3.5 comes next.
  EXPECT_EQ(tried, (std::vector<TuyaVersion>{TuyaVersion::V33, TuyaVersion::V35}));
  TuyaEndpoint wrong = *found;
  wrong.LocalKey = kKey2;
  EXPECT_FALSE(core::BlockOn(
      rt.GetExecutor(), TuyaLightProvider::TryKeyAsync(wrong, std::nullopt, factory, clock, {})));
}

}  // namespace
}  // namespace lumora::tuya
