#include <gtest/gtest.h>

#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/elgato/elgato_mdns.h"
#include "engine/lights/elgato/native_elgato_discovery.h"
#include "engine/lights/elgato/subnet_scan_elgato_discovery.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/app_fed_waits.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/mdns_browse.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using net::MdnsRecord;
using Address4 = boost::asio::ip::address_v4;

const Address4 kHost = boost::asio::ip::make_address_v4("192.0.2.10");

TEST(ElgatoMdnsTest, DevicesFromResponses) {
  const MdnsRecord ptr = MdnsRecord::Ptr("_elg._tcp.local", "Key Light Left._elg._tcp.local");
  const MdnsRecord a = MdnsRecord::A("elgato-key-light.local", kHost);
  const MdnsRecord txt =
      MdnsRecord::Txt("Key Light Left._elg._tcp.local", {"DT=53", "md=Elgato Key Light", "pv=1.0"});
  struct Case {
    const char* what;
    std::vector<MdnsRecord> records;
    bool device;
    int port;
    const char* name;
  };
  const Case cases[] = {
      {"no A record", {ptr, txt}, false, 0, ""},
      {"not the service",
       {MdnsRecord::Ptr("_hue._tcp.local", "x._hue._tcp.local"), a},
       false,
       0,
       ""},
      {"SRV port 0",
       {ptr, a, MdnsRecord::Srv("Key Light Left._elg._tcp.local", 0, "h.local")},
       true,
       9123,
       "Key Light Left"},
      {"SRV port 9124",
       {ptr, a, MdnsRecord::Srv("Key Light Left._elg._tcp.local", 9124, "h.local")},
       true,
       9124,
       "Key Light Left"},
      {"no PTR, no SRV", {a, txt}, true, 9123, "192.0.2.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto devices = ElgatoMdns::DevicesFrom(c.records);
    ASSERT_EQ(devices.size(), c.device ? 1u : 0u);
    if (!c.device) continue;
    EXPECT_EQ(devices[0].Port, c.port);
    EXPECT_EQ(devices[0].Name, c.name);
    EXPECT_EQ(devices[0].Address, boost::asio::ip::address(kHost));
  }
  const auto full = ElgatoMdns::DevicesFrom(std::vector{ptr, a, txt});
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].BoardType, 53);
  EXPECT_EQ(full[0].AdvertisedModel, "Elgato Key Light");
  EXPECT_EQ(full[0].ProtocolVersion, "1.0");
}

TEST(ElgatoMdnsTest, BoardTypeSkipsTextsThatDoNotParse) {
  const std::pair<std::vector<std::string>, std::optional<int>> cases[] = {
      {{"DT=53"}, 53},
      {{"dt=", "dt= 1", "dt=+5", "dt=1a", "dt=200"}, 200},
      {{"dt=99999999999"}, std::nullopt},
      {{"d=1", "dtx=3"}, std::nullopt},
  };
  for (const auto& [texts, expected] : cases)
    EXPECT_EQ(ElgatoMdns::BoardTypeFromTxt(texts), expected);
}

TEST(ElgatoMdnsTest, TxtValue) {
  const std::vector<std::string> texts = {"md", "MD=Elgato Key Light", "pv="};
  EXPECT_EQ(ElgatoMdns::TxtValue(texts, "md"), "Elgato Key Light");
  EXPECT_EQ(ElgatoMdns::TxtValue(texts, "pv"), "");
  EXPECT_EQ(ElgatoMdns::TxtValue(texts, "dt"), std::nullopt);
}

TEST(MdnsDiscoveryTest, OneDevicePerAddressTheLaterWinning) {
  namespace p = net::mdns_test_packets;
  testing::MdnsBrowse browse({
      p::ServiceAnswer("_elg._tcp.local", "Early", "a.local", 9123, {10, 0, 0, 5}),
      p::ServiceAnswer("_elg._tcp.local", "Later", "a.local", 9124, {10, 0, 0, 5}),
      p::ServiceAnswer("_hue._tcp.local", "Bridge", "b.local", 443, {10, 0, 0, 6}),
      p::ServiceAnswer("_elg._tcp.local", "Other", "c.local", 9123, {10, 0, 0, 7}),
  });
  MdnsDiscovery discovery(browse.Listener(), browse.Clock());
  auto devices = browse.Run(discovery, 3s);
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return a.AddressText() < b.AddressText(); });
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Name, "Later");
  EXPECT_EQ(devices[0].Port, 9124);
  EXPECT_EQ(devices[1].Name, "Other");
  EXPECT_THROW(browse.Cancelled(discovery, 3s).get(), core::OperationCanceled);
}

class SubnetScanTest : public ::testing::Test {
 protected:
  std::vector<ElgatoDevice> Sweep(std::vector<std::string> subnets, core::Duration timeout = 3s) {
    // Real time: the probes connect to a real listener.
    SubnetScanElgatoDiscovery discovery([subnets] { return std::optional(subnets); },
                                        core::SystemClock::Instance(),
                                        {.http = http_, .port = fake_.Port()});
    return core::BlockOn(runtime_.GetExecutor(), discovery.DiscoverAsync(timeout, {}));
  }

  core::Runtime runtime_{2};
  testing::FakeElgatoLight fake_{"127.0.0.41"};
  std::shared_ptr<http::CurlHttpClient> http_ =
      std::make_shared<http::CurlHttpClient>(http::CurlHttpClient::Options{.timeout = 1s});
};

TEST_F(SubnetScanTest, RecognisesByDisplayThenProductName) {
  struct Case {
    const char* display;
    const char* product;
    std::optional<std::string> name;
  };
  const Case cases[] = {{"Desk", "Elgato Key Light", "Desk"},
                        {"  ", "Elgato Key Light Air", "Elgato Key Light Air"},
                        {" ", "", std::nullopt}};
  for (const Case& c : cases) {
    auto info = fake_.GetInfo();
    info.display_name = c.display;
    info.product_name = c.product;
    fake_.SetInfo(info);
    const auto found = Sweep({"127.0.0.40/30"});
    ASSERT_EQ(found.size(), c.name ? 1u : 0u);
    if (!c.name) continue;
    EXPECT_EQ(found[0].Name, *c.name);
    EXPECT_EQ(found[0].AddressText(), "127.0.0.41");
    EXPECT_EQ(found[0].Port, fake_.Port());
  }
}

TEST_F(SubnetScanTest, MalformedReplyIsPassedOverAndEmptyListProbesNothing) {
  fake_.SetBody("accessory-info", R"({"displayName":5})");
  EXPECT_TRUE(Sweep({"127.0.0.41"}).empty());
  fake_.ClearRequests();
  EXPECT_TRUE(Sweep({}).empty());
  EXPECT_EQ(fake_.Requests().size(), 0u);
}

TEST_F(SubnetScanTest, TimeOutReturnsWhatWasFound) {
  fake_.SetDelay(2s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(Sweep({"127.0.0.41"}, 200ms).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
}

class FixedDiscovery final : public IElgatoDiscovery {
 public:
  core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration,
                                                      core::CancellationToken) override {
    ++calls;
    co_return std::vector<ElgatoDevice>{ElgatoDevice{.Name = "own mdns"}};
  }
  std::atomic<int> calls{0};
};

class NativeElgatoDiscoveryTest : public ::testing::Test {
 protected:
  std::future<std::vector<ElgatoDevice>> Discover(core::CancellationToken token = {}) {
    return core::Spawn(runtime_.GetExecutor(), native_.DiscoverAsync(3s, token),
                       boost::asio::use_future);
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  std::shared_ptr<FixedDiscovery> fallback_ = std::make_shared<FixedDiscovery>();
  NativeElgatoDiscovery native_{fallback_, clock_};
};

TEST_F(NativeElgatoDiscoveryTest, BeforeEngagingTheEngineDiscoveryAnswers) {
  native_.BeginBrowse();
  native_.AddBrowsed("Left", "127.0.0.5", 9123);
  native_.EndBrowse();
  EXPECT_EQ(Discover().get().at(0).Name, "own mdns");
}

TEST_F(NativeElgatoDiscoveryTest, AddsParseAndFirstAddOfAnAddressWins) {
  native_.Engage();
  native_.BeginBrowse();
  native_.AddBrowsed("Left", "127.0.0.5", 0);
  native_.AddBrowsed("Again", "127.0.0.5", 9200);
  native_.AddBrowsed("Host", "keylight.local", 9123);
  native_.AddBrowsed("Right", "::1", 70000);
  native_.AddBrowsed("Far", "127.0.0.6", 9200);
  native_.EndBrowse();
  const auto devices = Discover().get();
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].Name, "Left");
  EXPECT_EQ(devices[0].Port, 9123);
  EXPECT_EQ(devices[1].AddressText(), "::1");
  EXPECT_EQ(devices[1].Port, 9123);
  EXPECT_EQ(devices[2].Port, 9200);
  EXPECT_FALSE(devices[0].BoardType);
  EXPECT_EQ(fallback_->calls.load(), 0);
}

TEST_F(NativeElgatoDiscoveryTest, EngagedWaitsForTheFirstPassWithinTheWindow) {
  native_.Engage();
  auto first = Discover();
  ASSERT_TRUE(clock_.WaitForTimers(1));
  native_.BeginBrowse();
  native_.AddBrowsed("Left", "127.0.0.5", 9123);
  native_.EndBrowse();
  EXPECT_EQ(first.get().size(), 1u);
  // The last pass is served at once, even when empty.
  native_.BeginBrowse();
  native_.EndBrowse();
  EXPECT_TRUE(Discover().get().empty());
}

TEST_F(NativeElgatoDiscoveryTest, EngagedWithoutAPassGivesEmptyAfterTheWindowOrCancels) {
  native_.Engage();
  testing::ExpectWaitEndsEmptyOrCancelled(native_, runtime_.GetExecutor(), clock_, 3s);
}

}  // namespace
}  // namespace lumora::elgato
