/*
 * Runs scans against scripted sweeps that answer at once, so a whole scan ends within one run of
 * the executor and these sweeps touch no network. The fixture collects what the scan saves and
 * counts its Changed events, and the sweeps note the subnets and windows they were given. Together
 * these show which makers were asked, what the error text became and whether the save step ran.
 */
#include "engine/facade/subnet_scan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_executor.h"

namespace lumora::facade {
namespace {

using namespace std::chrono_literals;

// A sweep that answers what it is told and notes what it was asked.
class ScriptedSweep final : public lights::ISubnetSweep {
 public:
  explicit ScriptedSweep(lights::SubnetSweepResult result, bool fails = false)
      : result_(result), fails_(fails) {}
  core::Duration RecognitionTime() const override { return 3s; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override {
    // Noted before the throw, so a failing sweep still shows that it was asked.
    subnets.push_back(subnet);
    windows.push_back(window);
    if (fails_) throw std::runtime_error("socket exhausted");
    co_return result_;
  }
  std::vector<std::string> subnets;
  std::vector<core::Duration> windows;

 private:
  lights::SubnetSweepResult result_;
  bool fails_;
};

struct SubnetScanTest : ::testing::Test {
  // The ASSERT ends this helper, not the test that called it.
  void Scan(SubnetScan::Sweeps sweeps, std::string subnet) {
    auto done = executor.Start(scan.ScanAsync(
        std::move(sweeps), [this](const std::string& s) { saved.push_back(s); }, subnet));
    executor.RunUntilIdle();
    ASSERT_TRUE(done.Done());
  }

  testing::VirtualClock clock;
  testing::TestExecutor executor;
  SubnetScan scan{clock};
  std::vector<std::string> saved;
  int changes = 0;
  // Declared after the counter and the scan, so it is gone before either is destroyed.
  core::Subscription counting = scan.Changed().Subscribe([this] { ++changes; });
};

TEST(SubnetScanWindowTest, CoversEveryHostAndNeverFallsUnderSixSeconds) {
  struct Case {
    std::uint64_t hosts;
    core::Duration window;
  };
  // With 3 s of recognition, 254 hosts need 4 rounds of 0.4 s, in all 4.6 s, which the minimum
  // lifts to 6 s; 4094 hosts need 25.6 s + 3 s = 28.6 s.
  const Case cases[] = {
      {0, 6s},
      {254, 6s},          // a /24
      {4094, 28600ms},    // a /20: 64 rounds of 0.4 s, then one recognition
      {65534, 412600ms},  // a /16: 1024 rounds
  };
  for (const Case& c : cases) EXPECT_EQ(SubnetScan::WindowFor(c.hosts, 3s), c.window) << c.hosts;
}

TEST_F(SubnetScanTest, EachMakerIsSweptInTurnWithAWindowForItsHostsAndTheSubnetSaved) {
  // The results read found, hosts, probed. One light from the second sweep is enough to leave the
  // error empty.
  auto elgato = std::make_shared<ScriptedSweep>(lights::SubnetSweepResult{0, 4094, 4094});
  auto wled = std::make_shared<ScriptedSweep>(lights::SubnetSweepResult{1, 4094, 4094});
  Scan({elgato, wled}, "10.0.0.0/20");
  EXPECT_EQ(elgato->windows, std::vector<core::Duration>{28600ms});
  EXPECT_EQ(wled->subnets, std::vector<std::string>{"10.0.0.0/20"});
  EXPECT_EQ(saved, std::vector<std::string>{"10.0.0.0/20"});
  EXPECT_FALSE(scan.Busy());
  EXPECT_EQ(scan.Error(), "");
  EXPECT_EQ(changes, 2) << "busy, then idle";
}

TEST_F(SubnetScanTest, NothingFoundSaysSoUnlessASweepWasCutShort) {
  struct Case {
    std::vector<lights::SubnetSweepResult> results;
    std::string error;
  };
  // In the second case the first sweep was complete, so the text takes its numbers from the other,
  // 1200 of 4094.
  const Case cases[] = {
      {{{0, 254, 254}, {0, 254, 254}}, SubnetScan::kNoLightsText},
      {{{0, 4094, 4094}, {0, 4094, 1200}},
       "Scanned only 1200 of 4094 addresses on that subnet before the scan stopped. Saved for "
       "future scans."},
      {{}, SubnetScan::kNoLightsText},  // no maker started
  };
  for (const Case& c : cases) {
    SubnetScan::Sweeps sweeps;
    for (const auto& r : c.results) sweeps.push_back(std::make_shared<ScriptedSweep>(r));
    Scan(sweeps, "10.0.0.0/20");
    EXPECT_EQ(scan.Error(), c.error);
  }
  EXPECT_EQ(saved.size(), 3u) << "saved all the same";
}

TEST_F(SubnetScanTest, AFailureBecomesTheErrorAndSkipsTheSave) {
  auto failing = std::make_shared<ScriptedSweep>(lights::SubnetSweepResult{}, true);
  // Would report a light if asked; the failure before it ends the loop over the makers.
  auto later = std::make_shared<ScriptedSweep>(lights::SubnetSweepResult{1, 6, 6});
  Scan({failing, later}, "10.0.0.0/29");
  EXPECT_EQ(scan.Error(), "socket exhausted");
  EXPECT_TRUE(later->subnets.empty());
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(scan.Busy());

  scan.Fail("could not start");
  EXPECT_EQ(scan.Error(), "could not start");
  EXPECT_FALSE(scan.Busy());
}

TEST_F(SubnetScanTest, StartUpSweepsGoThroughEverySubnetAndSaveNothing) {
  auto failing = std::make_shared<ScriptedSweep>(lights::SubnetSweepResult{}, true);
  // The sweep fails on the first subnet too, so finding both subnets noted proves that the second
  // was reached after a failure.
  auto done = executor.Start(scan.SweepAsync({failing}, {"10.0.1.0/24", "10.0.2.0/24"}));
  executor.RunUntilIdle();
  ASSERT_TRUE(done.Done());
  EXPECT_EQ(failing->subnets, (std::vector<std::string>{"10.0.1.0/24", "10.0.2.0/24"}));
  EXPECT_TRUE(saved.empty());
}

}  // namespace
}  // namespace lumora::facade
