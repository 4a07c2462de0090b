// The app-fed Home Assistant discovery: what a pass publishes, and when a caller waits for one.
#include "engine/lights/homeassistant/native_ha_discovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/app_fed_waits.h"
#include "testing/virtual_clock.h"

namespace lumora::homeassistant {
namespace {

using namespace std::chrono_literals;

// Takes the place of the engine's own mDNS: it returns one fixed server at once and counts its
// calls, so a test can tell which source answered.
class OwnMdns final : public IHaDiscovery {
 public:
  core::Task<std::vector<HaDiscoveredServer>> DiscoverAsync(core::Duration,
                                                            core::CancellationToken) override {
    ++calls;
    co_return std::vector<HaDiscoveredServer>{{std::nullopt, "http://own:8123", "own mdns", {}}};
  }
  // Atomic because the coroutine runs on the runtime's threads while the test thread reads the
  // count.
  std::atomic<int> calls{0};
};

constexpr char kUuid[] = "0123456789abcdef0123456789abcdef";

class NativeHaDiscoveryTest : public ::testing::Test {
 protected:
  // Starts the call on the runtime and returns a future, so the test thread stays free to feed a
  // pass while the call waits. The 3 s window is measured on the virtual clock.
  std::future<std::vector<HaDiscoveredServer>> Discover() {
    return core::Spawn(runtime_.GetExecutor(), native_.DiscoverAsync(3s, {}),
                       boost::asio::use_future);
  }
  // Delivers one whole pass. The host goes in before its TXT strings, since strings for a host not
  // yet added are lost.
  void Pass(const std::string& host, int port, const std::vector<std::string>& txt) {
    native_.BeginBrowse();
    native_.AddBrowsed(host, port);
    for (const auto& t : txt) native_.AddBrowsedTxt(host, t);
    native_.EndBrowse();
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  std::shared_ptr<OwnMdns> fallback_ = std::make_shared<OwnMdns>();
  // Declared last so that it is destroyed first, while the clock it refers to still exists.
  NativeHaDiscovery native_{fallback_, clock_};
};

TEST_F(NativeHaDiscoveryTest, BeforeEngagingTheEngineDiscoveryAnswers) {
  // A complete pass alone changes nothing: without Engage() the answer still comes from the
  // fallback.
  Pass("127.0.0.5", 8123, {});
  EXPECT_EQ(Discover().get().at(0).Name, "own mdns");
  EXPECT_EQ(fallback_->calls.load(), 1);
}

TEST_F(NativeHaDiscoveryTest, APassBecomesServersFromTheirTxt) {
  struct Case {
    const char* host;
    int port;
    std::vector<std::string> txt;
    std::string url;
    std::string name;
    std::optional<std::string> id;
  };
  // Ports 0 and 70000 both lie outside the valid range and end as 8123. An empty location_name
  // gives the default name, and an internal_url replaces the URL built from address and port, with
  // its scheme in lower case.
  const Case cases[] = {
      {"127.0.0.5",
       8124,
       {std::string("uuid=") + kUuid, "location_name=Flat"},
       "http://127.0.0.5:8124",
       "Flat",
       kUuid},
      {"127.0.0.6", 0, {}, "http://127.0.0.6:8123", "Home Assistant", std::nullopt},
      {"127.0.0.7",
       70000,
       {"location_name="},
       "http://127.0.0.7:8123",
       "Home Assistant",
       std::nullopt},
      {"::1",
       8123,
       {"internal_url=HTTPS://ha.example:8443"},
       "https://ha.example:8443",
       "Home Assistant",
       std::nullopt},
  };
  native_.Engage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Pass(c.host, c.port, c.txt);
    const auto servers = Discover().get();
    // One server each time, although the passes share one discovery: a new pass replaces the list
    // of the last.
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].Url, c.url);
    EXPECT_EQ(servers[0].Name, c.name);
    EXPECT_EQ(servers[0].ServerId, c.id);
    EXPECT_EQ(servers[0].Address, boost::asio::ip::make_address(c.host));
  }
  EXPECT_EQ(fallback_->calls.load(), 0);
}

TEST_F(NativeHaDiscoveryTest, HostNamesLateTxtAndRepeatedAddressesAreDropped) {
  native_.Engage();
  native_.BeginBrowse();
  native_.AddBrowsedTxt("127.0.0.5", "location_name=Early");  // before its add: lost
  native_.AddBrowsed("127.0.0.5", 8123);
  native_.AddBrowsed("127.0.0.5", 9000);  // the first add wins
  native_.AddBrowsed("homeassistant.local", 8123);
  native_.AddBrowsedTxt("127.0.0.9", "location_name=Elsewhere");
  native_.EndBrowse();
  const auto servers = Discover().get();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].Url, "http://127.0.0.5:8123");
  EXPECT_EQ(servers[0].Name, "Home Assistant");
}

TEST_F(NativeHaDiscoveryTest, AnEmptyPassWakesNobodyAndIsNotServed) {
  native_.Engage();
  auto waiting = Discover();
  // The armed timer shows that the caller is really waiting; without this step the empty pass
  // could be over before the call began.
  ASSERT_TRUE(clock_.WaitForTimers(1));
  native_.BeginBrowse();
  native_.EndBrowse();
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  Pass("127.0.0.5", 8123, {});
  EXPECT_EQ(waiting.get().size(), 1u);

  // The next empty pass replaces it: callers wait their window and get nothing.
  native_.BeginBrowse();
  native_.EndBrowse();
  testing::ExpectWaitEndsEmptyOrCancelled(native_, runtime_.GetExecutor(), clock_, 3s);
}

}  // namespace
}  // namespace lumora::homeassistant
