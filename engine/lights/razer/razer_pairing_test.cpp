#include "engine/lights/razer/razer_pairing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "engine/base/runtime/completion.h"
#include "engine/lights/razer/razer_provisioning.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/simulated_razer_setup.h"
#include "testing/eventually.h"
#include "testing/in_memory_settings.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::SimulatedRazerSetup;

constexpr char kDevice[] = "C0FFEE123456";

// The real flows over the bridge of a test bed, with a simulated light in set-up mode behind the
// fake host; the driver's pairing is the test's own.
class RazerPairingTest : public ::testing::Test {
 protected:
  struct PairCall {
    std::string ssid;
    std::string password;
  };

  RazerPairingTest() {
    auto scanner = std::make_shared<net::BleRazerScanner>(bed_.shared_bridge(), bed_.clock);
    RazerPairing::Parts parts;
    parts.find = [scanner](core::Duration window, core::CancellationToken token) {
      return scanner->FindStrongestAsync(window, std::move(token));
    };
    parts.connect = [bridge = bed_.shared_bridge()](std::string device_id) {
      return bridge->ConnectRazerAsync(std::move(device_id));
    };
    parts.pair =
        [this](std::shared_ptr<net::IRazerBleLink> link, std::string ssid, std::string password,
               core::CancellationToken token) -> core::Task<std::optional<RazerLightRecord>> {
      link->Dispose();
      core::Completion<std::optional<RazerLightRecord>> answer;
      {
        std::lock_guard lock(mu_);
        calls_.push_back({ssid, password});
        answer = answer_;
      }
      co_return co_await answer.Wait(token);
    };
    flow_ = RazerPairing::CreateReal(std::move(parts), bed_.clock);
    light_.Install();
  }

  // A scan that sees the light advertise during its window.
  void ScanWithTheLightAdvertising() {
    const std::size_t timers = bed_.clock.PendingTimers();
    auto scan = bed_.Start(flow_->Scan());
    ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().Scanning(); }));
    light_.Advertise();
    ASSERT_TRUE(bed_.SettleBridge());
    ASSERT_TRUE(bed_.clock.WaitForTimers(timers + 1, 5000ms)) << "the scan window's timer";
    bed_.clock.Advance(RazerPairing::kScanWindow);
    ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
    scan.get();
    // The released link's disconnection is through before the next connect.
    ASSERT_TRUE(bed_.SettleBridge());
    ASSERT_TRUE(bed_.SettleBridge());
  }

  void Answer(std::optional<RazerLightRecord> record) {
    std::lock_guard lock(mu_);
    answer_.TrySetResult(std::move(record));
  }
  std::vector<PairCall> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  testing::BleTestBed bed_;
  SimulatedRazerSetup light_{bed_.host(), kDevice, std::nullopt, {"Home", "Studio", "Home"}};
  std::shared_ptr<RazerPairing> flow_;
  mutable std::mutex mu_;
  core::Completion<std::optional<RazerLightRecord>> answer_;
  std::vector<PairCall> calls_;
};

TEST_F(RazerPairingTest, AScanNamesAnUnnamedLightAndListsEachNetworkOnce) {
  std::atomic<int> notices{0};
  auto subscription = flow_->Changed().Subscribe([&] { ++notices; });
  light_.SetGarbageBeforeReplies({0x01, 0x02});
  ASSERT_NO_FATAL_FAILURE(ScanWithTheLightAdvertising());
  const RazerPairingSnapshot state = flow_->Snapshot();
  EXPECT_EQ(state.Error, "");
  EXPECT_EQ(state.FoundName, "Razer Key Light Chroma");
  EXPECT_THAT(state.Networks, ElementsAre("Home", "Studio"));
  EXPECT_FALSE(state.Busy);
  EXPECT_EQ(notices.load(), 2) << "one notice at the start, one at the end";
  const auto connects = bed_.host().Connects();
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].role, net::kBleRoleRazer);
  EXPECT_EQ(connects[0].device_id, kDevice);
  EXPECT_THAT(light_.Frames(), ElementsAre(RazerProvisioningProtocol::WifiScan()));
  EXPECT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().Disconnects().size() == 1; }))
      << "the link is released after the scan";
}

TEST_F(RazerPairingTest, AScanThatSeesNoLightSaysHowToStartTheSetUp) {
  auto scan = bed_.Start(flow_->Scan());
  EXPECT_TRUE(flow_->Snapshot().Busy) << "busy before the call returns";
  ASSERT_TRUE(bed_.clock.WaitForTimers(1, 5000ms));
  bed_.clock.Advance(RazerPairing::kScanWindow);
  ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(flow_->Snapshot().Error, RazerPairing::kNoLightText);
  EXPECT_FALSE(flow_->Snapshot().Busy);
  EXPECT_TRUE(bed_.host().Connects().empty());
}

TEST_F(RazerPairingTest, ALightThatNeverAnswersTheScanShowsTheTimeOut) {
  light_.SetSilent(true);
  const std::size_t timers = bed_.clock.PendingTimers();
  auto scan = bed_.Start(flow_->Scan());
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().Scanning(); }));
  light_.Advertise();
  ASSERT_TRUE(bed_.SettleBridge());
  ASSERT_TRUE(bed_.clock.WaitForTimers(timers + 1, 5000ms));
  bed_.clock.Advance(RazerPairing::kScanWindow);
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return light_.Frames().size() == 1; }));
  // Only the reply limit is left to wait for.
  ASSERT_TRUE(bed_.AdvanceUntilReady(scan, 1s, 30));
  const RazerPairingSnapshot state = flow_->Snapshot();
  EXPECT_EQ(state.Error, "Razer light did not reply to command 0x82 within 10s.");
  EXPECT_EQ(state.FoundName, "Razer Key Light Chroma") << "the found light stays for a provision";
  EXPECT_TRUE(state.Networks.empty());
  EXPECT_FALSE(state.Busy);
}

TEST_F(RazerPairingTest, ProvisioningOutcomes) {
  const struct {
    const char* name;
    bool scan_first;
    bool light_connects;
    std::optional<RazerLightRecord> paired;
    std::string error;
    std::vector<std::string> networks_after;
  } cases[] = {
      {"before any scan", false, true, std::nullopt, RazerPairing::kScanFirstText, {}},
      {"the light is gone",
       true,
       false,
       std::nullopt,
       RazerPairing::kNoReconnectText,
       {"Home", "Studio"}},
      {"not confirmed",
       true,
       true,
       std::nullopt,
       "The light didn't connect to \u201CStudio\u201D. Check the password and that the "
       "network is 2.4 GHz, then try again.",
       {"Home", "Studio"}},
      {"confirmed",
       true,
       true,
       RazerLightRecord{"razer-0A1B2C3D4E5F", "Razer Key Light Chroma", "10.0.0.9",
                        "0A:1B:2C:3D:4E:5F", 10003},
       "",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scan_first) ASSERT_NO_FATAL_FAILURE(ScanWithTheLightAdvertising());
    if (!c.light_connects) light_.Install(testing::FakeBleHost::ConnectAnswer::kFail);
    const std::size_t connects = bed_.host().Connects().size();
    const std::size_t calls = Calls().size();
    Answer(c.paired);
    auto provision = bed_.Start(flow_->Provision("Studio", "hunter22"));
    ASSERT_EQ(provision.wait_for(5s), std::future_status::ready);
    const RazerPairingSnapshot state = flow_->Snapshot();
    EXPECT_EQ(state.Error, c.error);
    EXPECT_EQ(state.Networks, c.networks_after);
    EXPECT_FALSE(state.Busy);
    EXPECT_EQ(bed_.host().Connects().size() - connects, c.scan_first ? 1u : 0u);
    if (c.scan_first && c.light_connects) {
      ASSERT_EQ(Calls().size(), calls + 1);
      EXPECT_EQ(Calls().back().ssid, "Studio");
      EXPECT_EQ(Calls().back().password, "hunter22");
      EXPECT_EQ(state.FoundName, c.paired ? "" : "Razer Key Light Chroma");
    } else {
      EXPECT_EQ(Calls().size(), calls);
    }
    light_.Install();
    ASSERT_TRUE(bed_.SettleBridge());
    ASSERT_TRUE(bed_.SettleBridge());
    std::lock_guard lock(mu_);
    answer_ = {};
  }
}

TEST_F(RazerPairingTest, BusyStaysOnUntilTheLastOverlappingFlowEnds) {
  ASSERT_NO_FATAL_FAILURE(ScanWithTheLightAdvertising());
  auto provision = bed_.Start(flow_->Provision("Studio", "hunter22"));
  ASSERT_TRUE(testing::Eventually([&] { return Calls().size() == 1; }, 5s));
  // The pairing released its link: its purge timer goes once the disconnection is through, so the
  // scan below counts only its own window's timer.
  ASSERT_TRUE(bed_.SettleBridge());
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_TRUE(flow_->Snapshot().Busy);
  ASSERT_NO_FATAL_FAILURE(ScanWithTheLightAdvertising());
  EXPECT_TRUE(flow_->Snapshot().Busy) << "the scan ended while the provisioning still runs";
  Answer(RazerLightRecord{"razer-0A1B2C3D4E5F", "Razer Key Light Chroma", "10.0.0.9",
                          "0A:1B:2C:3D:4E:5F", 10003});
  ASSERT_EQ(provision.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(flow_->Snapshot().Busy);
}

TEST(RazerMockPairing, ListsTheMockNetworksAndAddsAMockLight) {
  testing::VirtualClock clock;
  core::Runtime runtime{1};
  core::LightManager lights;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(lights, settings, true);
  mode.SetEnabled(true);
  auto flow = RazerPairing::CreateMock(mode, clock);
  auto start = [&](core::Task<void> task) {
    return core::Spawn(runtime.GetExecutor(), std::move(task), boost::asio::use_future);
  };

  auto early = start(flow->Provision("Home", "pw"));
  ASSERT_EQ(early.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(flow->Snapshot().Error, RazerPairing::kScanFirstText);

  auto scan = start(flow->Scan());
  EXPECT_TRUE(flow->Snapshot().Busy);
  ASSERT_TRUE(clock.WaitForTimers(1, 5000ms));
  clock.Advance(mode.StepDelay());
  ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
  RazerPairingSnapshot state = flow->Snapshot();
  EXPECT_EQ(state.FoundName, "Razer Key Light Chroma");
  EXPECT_THAT(state.Networks,
              ElementsAre("Mock Network 2.4GHz", "Mock Network 5GHz", "Mock Guest"));

  auto provision = start(flow->Provision("Mock Network 2.4GHz", "pw"));
  ASSERT_TRUE(clock.WaitForTimers(1, 5000ms));
  clock.Advance(mode.StepDelay());
  ASSERT_EQ(provision.wait_for(5s), std::future_status::ready);
  state = flow->Snapshot();
  EXPECT_EQ(state.Error, "");
  EXPECT_EQ(state.FoundName, "");
  EXPECT_TRUE(state.Networks.empty());
  EXPECT_FALSE(state.Busy);
  ASSERT_EQ(lights.Snapshot()->size(), 1u);
  EXPECT_EQ(lights.Snapshot()->front()->Name(), "Mock Razer Key Light Chroma");
}

}  // namespace
}  // namespace lumora::razer
