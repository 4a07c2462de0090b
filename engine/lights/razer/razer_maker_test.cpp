/*
 * Runs the parts made by BuildRazerParts against a fake light on a loopback address, once for each
 * way a light can arrive: the app's feed, the subnet sweep and the fallback browse. Each test
 * reads the outcome from the light list in the maker's test services. Each also disposes the
 * provider on the runtime and waits for that, so its work has ended before the fixture is torn
 * down.
 */
#include "engine/lights/razer/razer_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;

class RazerMakerTest : public ::testing::Test {
 protected:
  lights::MakerServices Services() { return maker_.Services(); }

  testing::FakeRazerLight fake_{{.address = "127.0.34.71"}};
  testing::VirtualClock clock_;
  core::Runtime runtime_{1};
  // Razer lights speak TCP only.
  testing::NoHttpFactory http_{"Razer"};
  // Declared last because it is built from the runtime, the clock and the HTTP factory, and so it
  // is destroyed before them.
  testing::MakerTestServices maker_{runtime_, clock_, http_};
};

TEST_F(RazerMakerTest, TheBrowseFeedsLightsOnlyOnceStarted) {
  auto feed = std::make_shared<net::NativeRazerDiscovery>(clock_);
  // Engaged before the provider starts, so its passes read the feed. The light is entered in two
  // parts, service and TXT data, which belong together by their address.
  feed->Engage();
  feed->BeginBrowse();
  feed->AddBrowsed("Desk", "127.0.34.71", 10003);
  feed->AddBrowsedTxt("127.0.34.71", "mac=0a1b2c3d4e5f");
  feed->EndBrowse();

  EXPECT_EQ(RazerMaker().name, "Razer");
  lights::MakerParts parts = BuildRazerParts(Services(), feed);
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Razer");
  EXPECT_TRUE(maker_.lights.Snapshot()->empty()) << "built idle";

  parts.provider->Start();
  ASSERT_TRUE(testing::Eventually([&] { return maker_.lights.Snapshot()->size() == 1; }));
  const auto light = maker_.lights.Snapshot()->front();
  // The id is built from the TXT serial, given above in lower case and expected here in upper
  // case.
  EXPECT_EQ(light->Id(), "razer-0A1B2C3D4E5F");
  EXPECT_EQ(light->Name(), "Desk");
  // The shared keeper saw no command yet: the link comes up with the first one.

  auto done = core::Spawn(runtime_.GetExecutor(), light->SetBrightnessAsync(50, {}),
                          boost::asio::use_future);
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  done.get();
  // Looks for the frame anywhere in the recording, since the opening exchange and other frames may
  // stand around it.
  ASSERT_TRUE(testing::Eventually([&] {
    const auto frames = fake_.Frames();
    return std::find(frames.begin(), frames.end(), RazerProtocol::Brightness(50)) != frames.end();
  }));

  auto disposed =
      core::Spawn(runtime_.GetExecutor(), parts.provider->DisposeAsync(), boost::asio::use_future);
  ASSERT_EQ(disposed.wait_for(10s), std::future_status::ready);
  disposed.get();
  // Nothing is asserted afterwards; the call just has to return without trouble.
  parts.provider->Start();  // after disposal: nothing
}

TEST_F(RazerMakerTest, TheSubnetSweepHandsItsLightsToTheProvider) {
  // The feed is empty and the provider is not started, so the light can come from the sweep alone.
  lights::MakerParts parts =
      BuildRazerParts(Services(), std::make_shared<net::NativeRazerDiscovery>(clock_));
  ASSERT_NE(parts.subnet_sweep, nullptr);
  auto swept =
      core::Spawn(runtime_.GetExecutor(), parts.subnet_sweep->SweepAsync("127.0.34.64/28", 10s),
                  boost::asio::use_future);
  ASSERT_EQ(swept.wait_for(20s), std::future_status::ready);
  const lights::SubnetSweepResult result = swept.get();
  EXPECT_EQ(result.found, 1u);
  // A /28 block has 16 addresses, 14 without the network and broadcast ones. Equal probed and
  // hosts counts show that the sweep got through the whole block.
  EXPECT_GE(result.hosts, 14u);
  EXPECT_EQ(result.probed, result.hosts);
  // Read without waiting: the sweep offers its lights to the provider before it returns, and with
  // no dispatch the list changes at once.
  ASSERT_EQ(maker_.lights.Snapshot()->size(), 1u);
  EXPECT_EQ(maker_.lights.Snapshot()->front()->Id(), "razer-0A1B2C3D4E5F");
  auto disposed =
      core::Spawn(runtime_.GetExecutor(), parts.provider->DisposeAsync(), boost::asio::use_future);
  ASSERT_EQ(disposed.wait_for(10s), std::future_status::ready);
}

// Answers each pass at once with the same devices, whatever the window or the token, so repeated
// passes must not add the light twice.
class CannedDiscovery final : public IRazerDiscovery {
 public:
  explicit CannedDiscovery(std::vector<RazerDiscoveredDevice> devices)
      : devices_(std::move(devices)) {}
  core::Task<std::vector<RazerDiscoveredDevice>> DiscoverAsync(core::Duration,
                                                               core::CancellationToken) override {
    co_return devices_;
  }

 private:
  std::vector<RazerDiscoveredDevice> devices_;
};

TEST_F(RazerMakerTest, UntilTheAppEngagesTheFeedTheFallbackBrowses) {
  auto feed = std::make_shared<net::NativeRazerDiscovery>(clock_);
  int made = 0;
  // The feed is left unengaged here, which sends the passes to the fallback. The counter is
  // captured by reference and declared before the parts, so it outlives the function that
  // increments it.
  lights::MakerParts parts = BuildRazerParts(Services(), feed, [&made] {
    ++made;
    return std::make_shared<CannedDiscovery>(
        std::vector<RazerDiscoveredDevice>{{"Shelf", boost::asio::ip::make_address("127.0.34.71"),
                                            10003, "0A:1B:2C:3D:4E:5F", std::nullopt}});
  });
  EXPECT_EQ(made, 0) << "made on first use";
  parts.provider->Start();
  ASSERT_TRUE(testing::Eventually([&] { return maker_.lights.Snapshot()->size() == 1; }));
  EXPECT_EQ(maker_.lights.Snapshot()->front()->Name(), "Shelf");
  EXPECT_EQ(made, 1);
  auto disposed =
      core::Spawn(runtime_.GetExecutor(), parts.provider->DisposeAsync(), boost::asio::use_future);
  ASSERT_EQ(disposed.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace lumora::razer
