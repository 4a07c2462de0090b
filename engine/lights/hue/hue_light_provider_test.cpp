/*
 * Drives the provider without a network, using a virtual clock, a test executor and settings held
 * in memory. Make stores the JSON records and builds a provider whose client factory logs each
 * address it is asked for, so addresses_ shows when and where a connection was made. Time passes
 * only through AdvanceAndRun, which lets a test step from one browse round to the next. Each test
 * disposes its provider before the fixture goes away.
 */
#include "engine/lights/hue/hue_light_provider.h"

#include <gtest/gtest.h>

#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;

constexpr char kId[] = "001788fffe123456";

// Every bridge answers one light per record; the stream stays open until cancelled.
class OneLightClient final : public IHueBridgeClient {
 public:
  explicit OneLightClient(std::string tag) : tag_(std::move(tag)) {}
  core::Task<std::vector<HueLightResource>> GetLightsAsync(core::CancellationToken) override {
    HueLightResource light;
    // The tag is the bridge address, so the light's resource id differs after a move.
    light.Id = "l-" + tag_;
    light.Dimming = HueDimming{.Brightness = 10};
    co_return std::vector<HueLightResource>{light};
  }
  core::Task<std::vector<HueDeviceResource>> GetDevicesAsync(core::CancellationToken) override {
    co_return std::vector<HueDeviceResource>{};
  }
  core::Task<std::vector<HueZigbeeConnectivity>> GetZigbeeConnectivityAsync(
      core::CancellationToken) override {
    co_return std::vector<HueZigbeeConnectivity>{};
  }
  core::Task<HueWriteResult> PutLightAsync(std::string, HueLightUpdate,
                                           core::CancellationToken) override {
    co_return HueWriteResult::Sent;
  }
  core::Task<void> StreamEventsAsync(EventCallback, core::CancellationToken token) override {
    // Nothing completes this temporary, and it lives in the coroutine frame during the wait, so
    // only the token can end the stream.
    co_await core::Completion<>().Wait(token);
  }
  void Dispose() override {}

 private:
  std::string tag_;
};

class ListedDiscovery final : public IHueDiscovery {
 public:
  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(core::Duration,
                                                             core::CancellationToken) override {
    ++calls;
    // The member is copied, not moved, so the same list answers later rounds until a test changes
    // it.
    co_return found;
  }
  std::vector<HueDiscoveredBridge> found;
  int calls = 0;
};

class HueLightProviderTest : public ::testing::Test {
 protected:
  std::unique_ptr<HueLightProvider> Make(const std::string& stored) {
    // The text must be in the settings before the provider is built, because its constructor loads
    // the records.
    settings_.SetText("lights.hue", stored);
    auto store = std::make_shared<SettingsHueBridgeStore>(settings_, credentials_);
    return std::make_unique<HueLightProvider>(
        manager_, store, discovery_, nullptr,
        HueProviderEnvironment{executor_.Get(), executor_.Get(), &clock_},
        [this](const HueBridgeRecord& r) {
          // The lambda holds the fixture by pointer; providers are locals of the test bodies and
          // so are destroyed before it.
          addresses_.push_back(r.Address);
          return std::make_shared<OneLightClient>(r.Address);
        },
        std::make_shared<testing::RecordingSightings>());
  }
  std::size_t LightCount() const { return manager_.Snapshot()->size(); }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  testing::InMemorySettingsService settings_;
  net::InMemoryCredentialStore credentials_;
  core::LightManager manager_;
  std::shared_ptr<ListedDiscovery> discovery_ = std::make_shared<ListedDiscovery>();
  std::vector<std::string> addresses_;
};

TEST_F(HueLightProviderTest, EqualIdsLoadAsOneAndAnUnusableAddressWaitsForDiscovery) {
  testing::TraceRecorder trace;
  auto provider = Make(R"([{"bridgeId":"00:17:88:FF:FE:12:34:56","address":""},)"
                       R"({"bridgeId":"001788FFFE123456","address":"127.0.0.70"}])");
  ASSERT_EQ(provider->PairedBridgeIds(), std::vector<std::string>{kId});
  provider->Start();
  // The second Start must do nothing: the counts of one trace and one discovery below would
  // otherwise double.
  provider->Start();
  executor_.RunUntilIdle();
  EXPECT_TRUE(addresses_.empty());
  EXPECT_EQ(trace
                .Matching("[Hue] bridge 001788fffe123456 has an unusable address \"\"; waiting "
                          "for mDNS to find it")
                .size(),
            1u);
  // The first browse runs at once, before the clock has moved.
  EXPECT_EQ(discovery_->calls, 1);
  // Seen in the next round, one browse period later; the bridge then moves from the empty address
  // to this one and gets its first client.
  discovery_->found = {{kId, "127.0.0.71:8443", "Hue Bridge"}};
  executor_.AdvanceAndRun(clock_, HueLightProvider::kDefaultBrowsePeriod);
  EXPECT_EQ(addresses_, std::vector<std::string>{"127.0.0.71:8443"});
  EXPECT_EQ(LightCount(), 1u);
  // The new address is also written back to the settings, so it would survive a restart.
  EXPECT_NE(settings_.Values().at("lights.hue").find("127.0.0.71:8443"), std::string::npos);
  // The same address again changes nothing.
  executor_.AdvanceAndRun(clock_, HueLightProvider::kDefaultBrowsePeriod);
  EXPECT_EQ(addresses_.size(), 1u);
  executor_.Run(provider->DisposeAsync());
}

TEST_F(HueLightProviderTest, RemovingTheLastVisibleLightForgetsTheBridge) {
  auto provider = Make(R"([{"bridgeId":"001788fffe123456","address":"127.0.0.72"}])");
  int changes = 0;
  auto subscription = provider->SavedConnectionsChanged().Subscribe([&] { ++changes; });
  provider->Start();
  executor_.RunUntilIdle();
  ASSERT_EQ(LightCount(), 1u);
  const std::string light = manager_.Snapshot()->front()->Id();
  // An id that belongs to none of this provider's lights gives false and leaves the saved bridge
  // alone.
  EXPECT_FALSE(executor_.Run(provider->TryRemoveLightAsync("elgato-1")));
  // This is the bridge's only light, so removing it drops the record as well: the saved list
  // becomes "[]" and subscribers hear of it exactly once.
  EXPECT_TRUE(executor_.Run(provider->TryRemoveLightAsync(light)));
  EXPECT_EQ(LightCount(), 0u);
  EXPECT_TRUE(provider->SavedConnections().empty());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(settings_.Values().at("lights.hue"), "[]");
  executor_.Run(provider->DisposeAsync());
}

TEST_F(HueLightProviderTest, ForgettingFindsTheBridgeByAnySpellingAndPairingReplacesIt) {
  // The hidden entry is there to show below that pairing again replaces the whole record rather
  // than merging into it.
  auto provider =
      Make(R"([{"bridgeId":"001788fffe123456","address":"127.0.0.73","hidden":["x"]}])");
  provider->Start();
  executor_.RunUntilIdle();
  // The upper-case id must match the saved lower-case one; otherwise a second record would appear
  // beside the first.
  executor_.Run(provider->AddBridgeAsync(
      HueBridgeRecord{.BridgeId = "001788FFFE123456", .Address = "127.0.0.74", .AppKey = "new"},
      {}));
  // One client for the stored address, then one for the address given on pairing.
  EXPECT_EQ(addresses_, (std::vector<std::string>{"127.0.0.73", "127.0.0.74"}));
  ASSERT_EQ(provider->Records().size(), 1u);
  EXPECT_EQ(provider->Records()[0].Hidden, std::vector<std::string>{});
  // The exception is thrown inside the coroutine, so it surfaces when the task is run.
  EXPECT_THROW(executor_.Run(provider->AddBridgeAsync(HueBridgeRecord{.BridgeId = "nope"}, {})),
               std::invalid_argument);
  // A well-formed id that isn't saved gives false rather than an exception.
  EXPECT_FALSE(executor_.Run(provider->ForgetBridgeAsync("001788fffe000000")));
  EXPECT_TRUE(executor_.Run(provider->ForgetBridgeAsync("00:17:88:FF:FE:12:34:56")));
  EXPECT_EQ(LightCount(), 0u);
  executor_.Run(provider->DisposeAsync());
  provider->Start();  // after disposal: nothing
  executor_.RunUntilIdle();
  // Still the two addresses from before disposal, so the late Start connected to nothing.
  EXPECT_EQ(addresses_.size(), 2u);
}

TEST_F(HueLightProviderTest, WithoutSavedBridgesNothingIsDiscovered) {
  auto provider = Make("");
  provider->Start();
  // Two full periods pass, yet no round runs, because browsing is wanted only while records_ has
  // an entry.
  executor_.AdvanceAndRun(clock_, 2 * HueLightProvider::kDefaultBrowsePeriod);
  EXPECT_EQ(discovery_->calls, 0);
  executor_.Run(provider->DisposeAsync());
}

}  // namespace
}  // namespace lumora::hue
