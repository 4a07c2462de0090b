/*
 * Drives the pairing flow on a virtual clock, with a discovery of fixed duration and a script of
 * accessory answers, so spacing and limits are checked without real waiting. Make builds the flow
 * for a sweep duration and script, and Drive advances the clock until the task ends. The start
 * times noted by the discovery then show how the sweeps were spaced.
 */
#include "engine/lights/elgato/elgato_pairing_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <deque>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Finds one device after taking `took` of the clock, and notes when each sweep began.
class TimedDiscovery final : public IElgatoDiscovery {
 public:
  TimedDiscovery(core::IClock& clock, core::Duration took) : clock_(clock), took_(took) {}
  // The window argument is ignored, so a sweep can outlast the 3 s spacing, which the five-second
  // case needs.
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration,
                                                      core::CancellationToken token) override {
    // The start is noted before the delay, so the differences run from start to start and include
    // the sweep itself.
    starts.push_back(clock_.Now());
    co_await core::Delay(clock_, took_, token);
    co_return std::vector<ElgatoDevice>{
        {.Name = "Key Light", .Address = boost::asio::ip::make_address("127.0.0.5")}};
  }
  std::vector<core::TimePoint> starts;

 private:
  core::IClock& clock_;
  core::Duration took_;
};

// Answers the accessory information from a script, one answer per read; the last one repeats.
class ScriptedClient final : public IElgatoLightClient {
 public:
  // The flow asks the factory for a client at each read, so the script is shared; otherwise every
  // new client would begin again at the first answer.
  explicit ScriptedClient(std::shared_ptr<std::deque<std::optional<AccessoryInfo>>> answers)
      : answers_(std::move(answers)) {}
  core::Task<LightState> GetStateAsync(core::CancellationToken) override { co_return LightState{}; }
  core::Task<std::optional<AccessoryInfo>> GetAccessoryInfoAsync(core::CancellationToken) override {
    // The script must hold at least one answer, since front() is taken without a check.
    std::optional<AccessoryInfo> answer = answers_->front();
    if (answers_->size() > 1) answers_->pop_front();
    // An empty entry makes the read throw, which SweepAsync takes as a light to leave out.
    if (!answer) throw std::runtime_error("no answer");
    co_return answer;
  }
  core::Task<void> SetAsync(std::optional<bool>, std::optional<int>, std::optional<int>,
                            core::CancellationToken) override {
    co_return;
  }

 private:
  std::shared_ptr<std::deque<std::optional<AccessoryInfo>>> answers_;
};

AccessoryInfo Info(std::optional<std::string> ssid) {
  AccessoryInfo info{.ProductName = "Elgato Key Light", .SerialNumber = "BW01"};
  if (ssid) info.Wifi = WifiInfo{.Ssid = ssid};
  return info;
}
// The network name is the product name, a blank and hex digits, so this light counts as on its
// set-up network. "HomeNet" below lacks that form and gives false, and a light without Wi-Fi
// information gives none.
const std::optional<AccessoryInfo> kOnSetupAp = Info("Elgato Key Light 4F2A");
const std::optional<AccessoryInfo> kAtHome = Info("HomeNet");
const std::optional<AccessoryInfo> kNoWifi = Info(std::nullopt);

class ElgatoPairingFlowTest : public ::testing::Test {
 protected:
  // The gateway test answers true for any address, so the network name alone decides each case.
  // The Wi-Fi set-up is there because the constructor refuses a missing one; no case here
  // provisions a light.
  void Make(core::Duration sweep_takes, std::deque<std::optional<AccessoryInfo>> answers) {
    discovery_ = std::make_shared<TimedDiscovery>(clock_, sweep_takes);
    auto script = std::make_shared<std::deque<std::optional<AccessoryInfo>>>(std::move(answers));
    flow_ = std::make_shared<ElgatoPairingFlow>(
        ElgatoPairingFlow::Parts{
            .discovery = discovery_,
            .client_factory = [script](const ElgatoDevice&) -> std::shared_ptr<IElgatoLightClient> {
              return std::make_shared<ScriptedClient>(script);
            },
            .wifi_setup = std::make_shared<ElgatoWifiSetup>(http_.Make({}), nullptr),
            .is_local_gateway = [](const auto&) { return true; }},
        clock_);
  }
  template <class T>
  T Drive(core::Task<T> task) {
    auto outcome = executor_.Start(std::move(task));
    // 2000 steps of 50 ms allow 100 s of virtual time, more than the longest limit used, 60 s; a
    // task that hangs ends in an exception instead of an endless loop.
    for (int step = 0; step < 2000 && !outcome.Done(); ++step) {
      executor_.AdvanceAndRun(clock_, 50ms);
    }
    if (!outcome.Done()) throw std::runtime_error("the step did not end");
    return outcome.Value();
  }
  // The values are whole milliseconds; n sweeps give n - 1 of them.
  std::vector<long> SecondsBetweenStarts() const {
    std::vector<long> out;
    for (std::size_t i = 1; i < discovery_->starts.size(); ++i) {
      out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(discovery_->starts[i] -
                                                                          discovery_->starts[i - 1])
                        .count());
    }
    return out;
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  http::CurlHttpClientFactory http_;
  std::shared_ptr<TimedDiscovery> discovery_;
  std::shared_ptr<ElgatoPairingFlow> flow_;
};

TEST_F(ElgatoPairingFlowTest, AOneSecondSweepWaitsTwoSecondsBeforeTheNext) {
  // The third answer is the first that fits, so there are three sweeps and two gaps, each 1 s of
  // sweep plus 2 s of wait.
  Make(1s, {kAtHome, kAtHome, kOnSetupAp});
  const auto found = Drive(flow_->FindSetupLightAsync(60s, {}));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->SetupSsid, "Elgato Key Light 4F2A");
  EXPECT_EQ(found->SerialNumber, "BW01");
  EXPECT_THAT(SecondsBetweenStarts(), ElementsAre(3000, 3000));
}

TEST_F(ElgatoPairingFlowTest, AFiveSecondSweepWaitsAQuarterSecond) {
  Make(5s, {kAtHome, kOnSetupAp});
  ASSERT_TRUE(Drive(flow_->FindSetupLightAsync(60s, {})));
  // 5000 ms of sweep plus the 250 ms minimum pause.
  EXPECT_THAT(SecondsBetweenStarts(), ElementsAre(5250));
}

TEST_F(ElgatoPairingFlowTest, ALightWithoutWifiInformationIsNeitherOfferedNorJoined) {
  // The undecided result must satisfy neither search, so both run to their limit.
  Make(1s, {kNoWifi});
  EXPECT_EQ(Drive(flow_->FindSetupLightAsync(10s, {})), std::nullopt);
  EXPECT_EQ(Drive(flow_->WaitForJoinedAsync("BW01", 10s, {})), std::nullopt);
}

TEST_F(ElgatoPairingFlowTest, TheJoinWaitEndsOnlyWhenTheLightLeftItsAccessPoint) {
  Make(1s, {kOnSetupAp, kOnSetupAp, kAtHome});
  // The lower-case serial also shows that case is ignored. The first two answers match it but are
  // still on the set-up network, so the third sweep ends the wait.
  const auto joined = Drive(flow_->WaitForJoinedAsync("bw01", 60s, {}));
  ASSERT_TRUE(joined);
  EXPECT_EQ(discovery_->starts.size(), 3u);
}

TEST_F(ElgatoPairingFlowTest, NothingFoundInTheLimitIsNothing) {
  Make(1s, {kAtHome});
  const core::TimePoint started = clock_.Now();
  EXPECT_EQ(Drive(flow_->FindSetupLightAsync(10s, {})), std::nullopt);
  // The extra 100 ms leaves room for the 50 ms steps in which Drive moves the clock.
  EXPECT_LE(clock_.Now() - started, 10s + 100ms);
}

}  // namespace
}  // namespace lumora::elgato
