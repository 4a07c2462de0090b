#include "engine/lights/hue/hue_pairing_flow.h"

#include <gtest/gtest.h>

#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;

class ListedDiscovery final : public IHueDiscovery {
 public:
  explicit ListedDiscovery(std::vector<HueDiscoveredBridge> found) : found_(std::move(found)) {}
  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(
      core::Duration, core::CancellationToken token) override {
    ++calls;
    if (hold) co_await core::Completion<>().Wait(token);
    co_return found_;
  }
  int calls = 0;
  bool hold = false;

 private:
  std::vector<HueDiscoveredBridge> found_;
};

const HueBridgeIdentity kIdentity{.BridgeId = "001788fffe123456",
                                  .Name = "Hall",
                                  .ModelId = "BSB002",
                                  .SoftwareVersion = 1968096020,
                                  .PinnedThumbprint = "AB"};

class HuePairingFlowTest : public ::testing::Test {
 protected:
  std::unique_ptr<HuePairingFlow> Make(std::vector<HueDiscoveredBridge> local,
                                       std::vector<HueDiscoveredBridge> cloud) {
    local_ = std::make_shared<ListedDiscovery>(std::move(local));
    cloud_ = std::make_shared<ListedDiscovery>(std::move(cloud));
    return std::make_unique<HuePairingFlow>(
        [this](HueBridgeRecord record, core::CancellationToken token) -> core::Task<void> {
          if (hold_adopt_) co_await core::Completion<>().Wait(token);
          adopted_.push_back(std::move(record));
        },
        local_, cloud_, "Studio", clock_,
        [this](std::string, core::CancellationToken) -> core::Task<HueBridgeIdentity> {
          if (identify_failure_) std::rethrow_exception(identify_failure_);
          co_return kIdentity;
        },
        [this](std::string, HueBridgeIdentity, std::string,
               core::CancellationToken) -> core::Task<std::optional<HueRegisterSuccess>> {
          ++registrations_;
          if (registrations_ < grant_at_) co_return std::nullopt;
          co_return HueRegisterSuccess{.Username = "key", .ClientKey = "client"};
        },
        sightings_);
  }

  testing::VirtualClock clock_;
  testing::TestExecutor executor_;
  std::shared_ptr<ListedDiscovery> local_;
  std::shared_ptr<ListedDiscovery> cloud_;
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::vector<HueBridgeRecord> adopted_;
  std::exception_ptr identify_failure_;
  int registrations_ = 0;
  int grant_at_ = 3;
  bool hold_adopt_ = false;
};

TEST(HuePairingDeviceTypeTest, NamesBecomeDeviceTypes) {
  struct Case {
    std::string name;
    std::string type;
  };
  const Case cases[] = {
      {"  Twenty characters!!!  ", "lumora#Twenty characters!!"},
      {"# # #", "lumora#device"},
      {"", "lumora#device"},
      {"Studio#Mac", "lumora#StudioMac"},
      {"tab\there", "lumora#tabhere"},
  };
  for (const Case& c : cases) EXPECT_EQ(HuePairingFlow::DeviceTypeFor(c.name), c.type) << c.name;
}

TEST_F(HuePairingFlowTest, TheCloudIsAskedOnlyWhenTheNetworkShowsNothing) {
  const HueDiscoveredBridge a{"001788fffe123456", "192.168.1.40", "Hall"};
  const HueDiscoveredBridge a_again{"001788fffe123456", "192.168.1.41", "Hall"};
  const HueDiscoveredBridge b{std::nullopt, "192.168.1.50", "Hue Bridge"};
  auto flow = Make({a, a_again, b}, {b});
  executor_.Run(flow->SearchAsync());
  EXPECT_EQ(cloud_->calls, 0);
  auto state = flow->Snapshot();
  EXPECT_EQ(state.State, HuePairingState::Found);
  EXPECT_EQ(state.Candidates, (std::vector<HueDiscoveredBridge>{a, b}));
  EXPECT_EQ(state.Message, "");

  auto empty = Make({}, {b});
  executor_.Run(empty->SearchAsync());
  EXPECT_EQ(cloud_->calls, 1);
  EXPECT_EQ(empty->Snapshot().Candidates, std::vector<HueDiscoveredBridge>{b});
  auto none = Make({}, {});
  executor_.Run(none->SearchAsync());
  EXPECT_EQ(none->Snapshot().Message,
            "No Hue bridge found. Check it is on and on this network, or enter its address.");
}

TEST_F(HuePairingFlowTest, PairingWaitsForTheButtonThenAdopts) {
  auto flow = Make({}, {});
  std::vector<HuePairingState> states;
  auto sub = flow->Changed().Subscribe([&] { states.push_back(flow->State()); });
  auto pairing = executor_.Start(flow->PairAsync("  192.168.1.40  "));
  executor_.RunUntilIdle();
  EXPECT_EQ(flow->Snapshot().Message, "Press the round button on top of Hall.");
  executor_.AdvanceAndRun(clock_, 2s);
  ASSERT_TRUE(pairing.Done());
  EXPECT_EQ(registrations_, 3);
  ASSERT_EQ(adopted_.size(), 1u);
  EXPECT_EQ(adopted_[0].Address, "192.168.1.40");
  EXPECT_EQ(adopted_[0].AppKey, "key");
  EXPECT_EQ(adopted_[0].ClientKey, "client");
  EXPECT_EQ(adopted_[0].PinnedThumbprint, "AB");
  const auto state = flow->Snapshot();
  EXPECT_EQ(state.State, HuePairingState::Paired);
  EXPECT_EQ(state.Message, "Paired with Hall. Its lights will appear in a moment.");
  EXPECT_EQ(state.PairedName, "Hall");
  EXPECT_EQ(states, (std::vector<HuePairingState>{HuePairingState::Connecting,
                                                  HuePairingState::WaitingForButton,
                                                  HuePairingState::Paired}));
}

TEST_F(HuePairingFlowTest, NoButtonWithin30SecondsTimesOut) {
  grant_at_ = 1000;
  auto flow = Make({}, {});
  auto pairing = executor_.Start(flow->PairAsync("192.168.1.40"));
  executor_.AdvanceAndRun(clock_, 31s);
  ASSERT_TRUE(pairing.Done());
  EXPECT_EQ(flow->Snapshot().Message, "Timed out waiting for the bridge button. Try again.");
  EXPECT_EQ(registrations_, 30);  // at 0, 1, ... 29 s
  EXPECT_EQ(sightings_->Count(core::SightingStage::Pairing), 1u);
}

TEST_F(HuePairingFlowTest, CancelWhileWaitingOrAdoptingChangesNothingLater) {
  auto flow = Make({}, {});
  auto pairing = executor_.Start(flow->PairAsync("192.168.1.40"));
  executor_.RunUntilIdle();
  flow->Cancel();
  EXPECT_EQ(flow->State(), HuePairingState::Idle);
  executor_.AdvanceAndRun(clock_, 5s);
  EXPECT_TRUE(pairing.Done());
  EXPECT_TRUE(adopted_.empty());
  EXPECT_EQ(flow->State(), HuePairingState::Idle);

  hold_adopt_ = true;
  grant_at_ = 0;
  auto second = executor_.Start(flow->PairAsync("192.168.1.40"));
  executor_.RunUntilIdle();
  flow->Cancel();
  executor_.RunUntilIdle();
  EXPECT_TRUE(second.Done());
  EXPECT_EQ(flow->State(), HuePairingState::Idle);
}

TEST_F(HuePairingFlowTest, PairingDuringASearchEndsTheSearchSilently) {
  auto flow = Make({{"001788fffe123456", "192.168.1.40", "Hall"}}, {});
  local_->hold = true;
  auto search = executor_.Start(flow->SearchAsync());
  executor_.RunUntilIdle();
  auto pairing = executor_.Start(flow->PairAsync("192.168.1.40"));
  executor_.RunUntilIdle();
  EXPECT_TRUE(search.Done());
  EXPECT_TRUE(flow->Snapshot().Candidates.empty());
  EXPECT_EQ(flow->State(), HuePairingState::WaitingForButton);
  executor_.AdvanceAndRun(clock_, 3s);
  EXPECT_EQ(flow->State(), HuePairingState::Paired);
}

TEST_F(HuePairingFlowTest, FailuresEndTheStep) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string message;
    core::SightingKind kind;
  };
  const Case cases[] = {
      {"unsupported",
       std::make_exception_ptr(HuePairingException(
           "First-generation round Hue bridges aren't supported.", nullptr, "BSB001")),
       "First-generation round Hue bridges aren't supported.", core::SightingKind::Unsupported},
      {"a probe failure", std::make_exception_ptr(HuePairingException("x did not answer.")),
       "x did not answer.", core::SightingKind::Failed},
      {"anything else", std::make_exception_ptr(std::runtime_error("boom")),
       "Something went wrong: boom", core::SightingKind::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TraceRecorder trace;
    sightings_ = std::make_shared<testing::RecordingSightings>();
    identify_failure_ = c.failure;
    auto flow = Make({}, {});
    executor_.Run(flow->PairAsync("192.168.1.40"));
    EXPECT_EQ(flow->State(), HuePairingState::Failed);
    EXPECT_EQ(flow->Snapshot().Message, c.message);
    if (std::string(c.name) == "anything else") {
      EXPECT_EQ(trace.Matching("[Hue] pairing step faulted: boom").size(), 1u);
      EXPECT_EQ(sightings_->All().size(), 0u);
    } else {
      ASSERT_EQ(sightings_->All().size(), 1u);
      EXPECT_EQ(sightings_->All()[0].kind, c.kind);
    }
  }
}

TEST(HueMockPairingTest, EveryThirdRegistrationSucceedsAndTheCounterIsNeverReset) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  core::LightManager manager;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(manager, settings, true);
  mode.SetEnabled(true);
  auto flow = HueMockPairing::Create(mode, nullptr, clock, nullptr);
  EXPECT_EQ(flow->DeviceType(), "lumora#mock");
  auto pairing = executor.Start(flow->PairAsync(HueMockPairing::kAddress));
  executor.AdvanceAndRun(clock, mode.StepDelay());
  EXPECT_EQ(flow->State(), HuePairingState::WaitingForButton);
  executor.AdvanceAndRun(clock, 2s);
  ASSERT_TRUE(pairing.Done());
  EXPECT_EQ(flow->State(), HuePairingState::Paired);
  EXPECT_EQ(manager.Snapshot()->size(), 2u);
  // One attempt, then cancelled: the next pairing needs two more.
  auto cancelled = executor.Start(flow->PairAsync(HueMockPairing::kAddress));
  executor.AdvanceAndRun(clock, mode.StepDelay());
  flow->Cancel();
  executor.RunUntilIdle();
  auto again = executor.Start(flow->PairAsync(HueMockPairing::kAddress));
  executor.AdvanceAndRun(clock, mode.StepDelay() + 1s);
  EXPECT_EQ(flow->State(), HuePairingState::Paired);
}

}  // namespace
}  // namespace lumora::hue
