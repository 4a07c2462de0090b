/*
 * Builds the WLED maker over test services and a fake device, then runs its subnet sweep for real
 * over loopback HTTP. The build must make one HTTP client, and the sweep must make another and add
 * the device it finds to the lights. The recorded time-outs tell the two clients apart.
 */
#include "engine/lights/wled/wled_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/maker_test_services.h"
#include "testing/virtual_clock.h"
#include "testing/wled/fake_wled_device.h"

namespace lumora::wled {
namespace {

using namespace std::chrono_literals;

// The engine's factory, noting the time-out of every client it made.
class NotingHttp final : public http::IHttpClientFactory {
 public:
  std::shared_ptr<http::IHttpClient> Make(http::HttpClientOptions options) override {
    {
      // The sweep calls Make on the runtime's executor, so the list is locked; the lock is
      // released before the real client is made.
      std::lock_guard lock(mu_);
      timeouts_.push_back(options.timeout);
    }
    return real_.Make(std::move(options));
  }
  std::vector<core::Duration> Timeouts() const {
    std::lock_guard lock(mu_);
    return timeouts_;
  }

 private:
  http::CurlHttpClientFactory real_;
  mutable std::mutex mu_;
  std::vector<core::Duration> timeouts_;
};

TEST(WledMakerTest, BuiltIdleOverTheEnginesServicesAndItsSweepAddsWhatItFinds) {
  if (!testing::FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  core::Runtime runtime{2};
  testing::VirtualClock clock;
  NotingHttp http;
  testing::MakerTestServices services(runtime, clock, http);
  const lights::Maker maker = WledMaker();
  EXPECT_EQ(maker.name, "WLED");
  lights::MakerServices engine = services.Services();
  // Build throws without an mDNS listener, so one over a fake transport is supplied.
  engine.mdns = std::make_shared<net::MdnsListener>(std::make_shared<net::FakeMdnsTransport>());
  const lights::MakerParts parts = maker.build(engine);
  ASSERT_NE(parts.provider, nullptr);
  ASSERT_NE(parts.subnet_sweep, nullptr);
  EXPECT_TRUE(parts.pairing.empty()) << "WLED devices are found, not paired";
  EXPECT_EQ(http.Timeouts(), std::vector<core::Duration>{5s}) << "one client, built idle";

  testing::FakeWledDevice fake("127.0.6.3", 80);
  testing::FakeWledDevice::Info info = fake.GetInfo();
  // Without "lc" the device does not state its channels, which the Configure sighting below
  // depends on.
  info.lc.reset();
  fake.SetInfo(info);
  const lights::SubnetSweepResult result =
      core::BlockOn(runtime.GetExecutor(), parts.subnet_sweep->SweepAsync("127.0.6.0/29", 6s));
  EXPECT_EQ(result.found, 1u);
  // A /29 spans eight addresses; without .0 and .7 six hosts remain, .1 to .6, and the fake at .3
  // is one of them.
  EXPECT_EQ(result.hosts, 6u);
  EXPECT_EQ(result.probed, 6u);
  ASSERT_EQ(services.lights.Snapshot()->size(), 1u);
  EXPECT_EQ((*services.lights.Snapshot())[0]->Id(), "wled-AABBCCDDEEFF");
  EXPECT_EQ(http.Timeouts(), (std::vector<core::Duration>{5s, 3s})) << "a client per sweep";
  EXPECT_EQ(services.collector->Count(core::SightingStage::Configure), 1u)
      << "no \"lc\": to the slot";
  // Disposed while the runtime, clock and HTTP factory, which are locals of this test, still
  // exist.
  core::BlockOn(runtime.GetExecutor(), parts.provider->DisposeAsync());
}

}  // namespace
}  // namespace lumora::wled
