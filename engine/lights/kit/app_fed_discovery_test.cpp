/*
 * Drives a browse-fed discovery through a small lamp maker, on a test executor and a virtual
 * clock, so that waits end only when a test says so. The fallback counts its requests, which shows
 * whether a discovery went to it or to the app's feed. A test engages the feed, starts a
 * discovery, runs the executor until it waits, and only then feeds a pass.
 */
#include "engine/lights/kit/app_fed_discovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/discovery_of.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::lights::kit {
namespace {

using namespace std::chrono_literals;

struct Lamp {
  std::string label;
  friend bool operator==(const Lamp&, const Lamp&) = default;
};

using ILampDiscovery = testing::DiscoveryOf<Lamp>;

// The engine's own browse: one lamp it always finds.
class OwnBrowse final : public ILampDiscovery {
 public:
  core::Task<std::vector<Lamp>> DiscoverAsync(core::Duration, core::CancellationToken) override {
    ++asked;
    co_return std::vector<Lamp>{{"own"}};
  }
  int asked = 0;
};

class FedLamps final : public BrowseFedDiscovery<ILampDiscovery, Lamp> {
 public:
  FedLamps(std::shared_ptr<ILampDiscovery> fallback, core::IClock& clock, EmptyPass empty)
      : BrowseFedDiscovery(std::move(fallback), clock, empty) {}

 private:
  Lamp FromSighting(const net::AppSighting& s) const override {
    // Folds name, address, port and TXT strings into one label, so a single comparison covers
    // everything the pass collected.
    std::string label = s.Name + "@" + s.Address.to_string() + ":" + std::to_string(s.Port);
    for (const std::string& txt : s.Txt) label += " " + txt;
    return {label};
  }
};

class BrowseFedDiscoveryTest : public ::testing::Test {
 protected:
  // Starts a discovery without waiting for its end, so the test can look at it while it is
  // pending.
  testing::Outcome<std::vector<Lamp>> Discover(FedLamps& lamps) {
    return executor_.Start(lamps.DiscoverAsync(3s, {}));
  }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  std::shared_ptr<OwnBrowse> own_ = std::make_shared<OwnBrowse>();
};

TEST_F(BrowseFedDiscoveryTest, TheOwnBrowseAnswersUntilTheAppEngagesTheFeed) {
  FedLamps lamps(own_, clock_, FedLamps::EmptyPass::kCounts);
  EXPECT_EQ(executor_.Run(lamps.DiscoverAsync(3s, {})), std::vector<Lamp>{{"own"}});
  EXPECT_FALSE(lamps.IsEngaged());

  lamps.Engage();
  EXPECT_TRUE(lamps.IsEngaged());
  auto waiting = Discover(lamps);
  executor_.RunUntilIdle();
  EXPECT_FALSE(waiting.Done()) << "engaged, it waits for the app's pass";
  lamps.BeginBrowse();
  lamps.AddBrowsed("Desk", "127.0.0.5", 9123);
  lamps.AddBrowsedTxt("127.0.0.5", "md=Key Light");
  // No service in this pass has that address, so the text must not show up in the label below.
  lamps.AddBrowsedTxt("127.0.0.9", "dropped");
  lamps.EndBrowse();
  executor_.RunUntilIdle();
  ASSERT_TRUE(waiting.Done());
  EXPECT_EQ(waiting.Value(), std::vector<Lamp>{{"Desk@127.0.0.5:9123 md=Key Light"}});
  // The one request dates from before the feed was engaged; the second discovery never reached the
  // fallback.
  EXPECT_EQ(own_->asked, 1);
}

TEST_F(BrowseFedDiscoveryTest, AnEmptyPassCountsOnlyWhereTheMakerSaysSo) {
  struct Case {
    FedLamps::EmptyPass empty;
    bool served;
  };
  for (const Case& c :
       {Case{FedLamps::EmptyPass::kCounts, true}, Case{FedLamps::EmptyPass::kIgnored, false}}) {
    FedLamps lamps(own_, clock_, c.empty);
    lamps.Engage();
    auto waiting = Discover(lamps);
    executor_.RunUntilIdle();
    lamps.BeginBrowse();
    lamps.EndBrowse();
    executor_.RunUntilIdle();
    // No time has passed on the clock yet, so only the empty pass itself can have ended the wait.
    EXPECT_EQ(waiting.Done(), c.served);
    // The ignored pass leaves the discovery waiting until its 3 s window closes. It then answers
    // an empty list, not the fallback's lamp; the counted case is already done.
    executor_.AdvanceAndRun(clock_, 3s);
    ASSERT_TRUE(waiting.Done()) << "the window ends the wait";
    EXPECT_TRUE(waiting.Value().empty());
  }
}

}  // namespace
}  // namespace lumora::lights::kit
