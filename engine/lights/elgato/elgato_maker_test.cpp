/*
 * Checks the maker's options and the parts it builds, using the engine's real HTTP factory wrapped
 * in counters, a fake mDNS transport and a virtual clock. The build tests share a fixture that
 * assembles the services, then drive the provider directly to see which clients, requests and
 * sightings result. The last test wires up a provider by hand to check that disposal before the
 * start keeps its loops from running.
 */
#include "engine/lights/elgato/elgato_maker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/linux_elgato_setup.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/maker_test_services.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;

// The variable can lower a pause but not raise it. With 4000, the 3 s quick rediscovery stays,
// while the 30 s rediscovery and the 5 s refresh both drop to 4 s. Values outside 50 to 5000, or
// not purely digits, leave all three defaults.
TEST(ElgatoMakerTest, TheTestIntervalOnlyShortensWithinItsRange) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    std::optional<std::string> value;
    core::Duration quick, rediscovery, refresh;
  };
  const Case cases[] = {
      {std::nullopt, seconds(3), seconds(30), seconds(5)},
      {"50", milliseconds(50), milliseconds(50), milliseconds(50)},
      {"4000", seconds(3), milliseconds(4000), milliseconds(4000)},
      {"5000", seconds(3), milliseconds(5000), seconds(5)},
      {"49", seconds(3), seconds(30), seconds(5)},
      {"0", seconds(3), seconds(30), seconds(5)},
      {"5001", seconds(3), seconds(30), seconds(5)},
      {"-100", seconds(3), seconds(30), seconds(5)},
      {"100ms", seconds(3), seconds(30), seconds(5)},
      {"", seconds(3), seconds(30), seconds(5)},
  };
  for (const Case& c : cases) {
    const auto options = ProviderOptions([&](std::string_view name) -> std::optional<std::string> {
      if (name == kTestIntervalVariable) return c.value;
      return std::nullopt;
    });
    // Keeps the unset case apart from the empty string in failure messages.
    const std::string what = c.value.value_or("<unset>");
    EXPECT_EQ(options.quick_rediscovery, c.quick) << what;
    EXPECT_EQ(options.rediscovery, c.rediscovery) << what;
    EXPECT_EQ(options.refresh, c.refresh) << what;
  }
}

// The engine's factory, counting the clients it made and the requests they sent.
class CountingHttp final : public http::IHttpClientFactory {
 public:
  class Client final : public http::IHttpClient {
   public:
    // The counter is the factory's own and is held by reference, so the factory must outlive the
    // clients it made.
    Client(std::shared_ptr<http::IHttpClient> inner, std::atomic<int>& sends)
        : inner_(std::move(inner)), sends_(sends) {}
    core::Task<http::HttpResponse> SendAsync(http::HttpRequest request,
                                             core::CancellationToken token) override {
      // Counted before the inner send, so a request that fails is counted as well.
      ++sends_;
      co_return co_await inner_->SendAsync(std::move(request), token);
    }

   private:
    std::shared_ptr<http::IHttpClient> inner_;
    std::atomic<int>& sends_;
  };

  std::shared_ptr<http::IHttpClient> Make(http::HttpClientOptions options) override {
    {
      // The lock covers only the list and is released before the real client is made. The timeout
      // is recorded first because options is moved from afterwards.
      std::lock_guard lock(mu_);
      timeouts_.push_back(options.timeout);
    }
    return std::make_shared<Client>(real_.Make(std::move(options)), sends);
  }
  // Returns a copy taken under the lock, so the caller can compare it while other clients are
  // being made.
  std::vector<core::Duration> Timeouts() const {
    std::lock_guard lock(mu_);
    return timeouts_;
  }
  std::atomic<int> sends{0};

 private:
  http::CurlHttpClientFactory real_;
  mutable std::mutex mu_;
  std::vector<core::Duration> timeouts_;
};

// Counts the sightings flagged usb_only and ignores the rest, so an ordinary sighting cannot
// satisfy the test.
class UsbOnlySightings final : public core::ILightSightings {
 public:
  void Add(core::LightBrand, core::SightingKind, std::optional<std::string>, core::SightingStage,
           std::shared_ptr<const core::SightingPayload>, std::exception_ptr,
           bool usb_only) override {
    if (usb_only) ++count;
  }
  std::atomic<int> count{0};
};

class ElgatoMakerBuildTest : public ::testing::Test {
 protected:
  // Runs after all members are initialised, so collector_ is already set although it is declared
  // last.
  ElgatoMakerBuildTest() { maker_.sightings->Set(collector_); }

  lights::MakerServices Services() {
    lights::MakerServices services = maker_.Services();
    // Build throws std::invalid_argument without a listener; the fake transport supplies one
    // without using the network.
    services.mdns = std::make_shared<net::MdnsListener>(std::make_shared<net::FakeMdnsTransport>());
    return services;
  }

  // The runtime, clock and HTTP factory must stay above maker_, which is built from them and
  // destroyed before them.
  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  CountingHttp http_;
  testing::MakerTestServices maker_{runtime_, clock_, http_};
  std::shared_ptr<UsbOnlySightings> collector_ = std::make_shared<UsbOnlySightings>();
};

TEST_F(ElgatoMakerBuildTest, ItsLightsTalkThroughOneClientOfTheEnginesFactory) {
  const lights::Maker maker = ElgatoMaker();
  EXPECT_EQ(maker.name, "Elgato");
  EXPECT_FALSE(maker.migrate_settings) << "nothing to migrate";
  const lights::MakerParts parts = maker.build(Services());
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Elgato");
  // Build leaves the parts this maker does not offer unset, so they remain null.
  EXPECT_EQ(parts.removal, nullptr);
  EXPECT_EQ(parts.connections, nullptr);
  ASSERT_EQ(parts.pairing.size(), 1u);
  EXPECT_EQ(parts.pairing[0].family, kSetupFamily);
  EXPECT_NE(parts.pairing[0].make_mock, nullptr);
  // The lights' client and the Wi-Fi set-up's, both from the engine's factory and built idle.
  ASSERT_EQ(http_.Timeouts(), (std::vector<core::Duration>{5s, 5s}));
  EXPECT_EQ(http_.sends.load(), 0) << "nothing is contacted at build";

  // The handle hides the provider behind the general interface. The cast reaches the concrete one,
  // and throws if the maker built another type.
  ElgatoLightProvider& provider = dynamic_cast<ElgatoNetworkProvider&>(*parts.provider).Inner();
  testing::FakeElgatoLight fake("127.0.0.70");
  ElgatoDevice device{.Name = "Desk",
                      .Address = boost::asio::ip::make_address(fake.Address()),
                      .Port = fake.Port()};
  core::BlockOn(runtime_.GetExecutor(), provider.TryAddAsync(device, {}));
  EXPECT_EQ(maker_.lights.Snapshot()->size(), 1u);
  EXPECT_GE(http_.sends.load(), 1) << "the probe went through the factory's client";

  // A sighting goes to the slot the engine handed in.
  testing::FakeElgatoLight usb_only("127.0.0.71");
  device.Address = boost::asio::ip::make_address(usb_only.Address());
  device.Port = usb_only.Port();
  // Reuses the first device with a new address and port, and now a board type; this add must yield
  // exactly one usb_only sighting.
  device.BoardType = 214;
  core::BlockOn(runtime_.GetExecutor(), provider.TryAddAsync(device, {}));
  EXPECT_EQ(collector_->count.load(), 1);
  // Adding lights reuses the client captured at build. The subnet sweep makes its own only when a
  // sweep runs, and none runs here.
  EXPECT_EQ(http_.Timeouts().size(), 2u) << "no client besides the two";
  // Disposed while the fakes, the clock and the runtime still exist, since the provider's work
  // depends on them.
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
}

// Finds nothing and counts how often it is asked, so a nonzero count means that a discovery pass
// ran.
class CountingDiscovery final : public IElgatoDiscovery {
 public:
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration,
                                                      core::CancellationToken) override {
    ++calls;
    co_return std::vector<ElgatoDevice>{};
  }
  std::atomic<int> calls{0};
};

TEST_F(ElgatoMakerBuildTest, NoLoopStartsOnceDisposalBegan) {
  auto discovery = std::make_shared<CountingDiscovery>();
  auto inner = std::make_shared<ElgatoLightProvider>(
      maker_.lights, discovery, nullptr, runtime_.GetExecutor(), clock_,
      ElgatoLightProvider::Options{
          .client_factory = [](const ElgatoDevice&) -> std::shared_ptr<IElgatoLightClient> {
            // Returning null alone could go unnoticed, so reaching the factory fails the test by
            // itself.
            ADD_FAILURE() << "no light is added once disposal began";
            return nullptr;
          },
          .is_local_gateway = [](const auto&) { return false; },
          .sightings = maker_.sightings});
  ElgatoNetworkProvider provider(inner);
  core::BlockOn(runtime_.GetExecutor(), provider.DisposeAsync());
  // Start() after disposal must do nothing: no timer appears on the virtual clock within 200 ms of
  // real time, and discovery is not asked.
  provider.Start();
  // A started provider asks its discovery at once and then waits on two timers.
  EXPECT_FALSE(clock_.WaitForTimers(1, 200ms));
  EXPECT_EQ(discovery->calls.load(), 0);
}

}  // namespace
}  // namespace lumora::elgato
