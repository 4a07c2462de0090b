/*
 * Checks the ways a Hue bridge is found: mDNS records, browse results handed in by the app, and
 * the cloud endpoint. The record tests call the parser directly on built records. The browse test
 * steps coroutines on a test executor to see when a waiting call finishes, while the cloud test
 * sends real HTTP requests to a local fake server.
 */
#include "engine/lights/hue/hue_discovery.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/hue/native_hue_discovery.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/http/fake_http_server.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;
using net::MdnsRecord;

TEST(HueMdnsTest, TxtGivesTheFirstValidBridgeId) {
  struct Case {
    std::vector<std::string> txt;
    std::optional<std::string> id;
  };
  // The cases cover a key in mixed case with a colon-separated id, an invalid value before a valid
  // one, an entry without "=", and a different key that merely ends in "id".
  const Case cases[] = {
      {{"model=BSB002", "BridgeID=00:17:88:FF:FE:12:34:56"}, "001788fffe123456"},
      {{"bridgeid=xyz", "bridgeid=001788fffe123456"}, "001788fffe123456"},
      {{"bridgeid", "bridgeid=001788fffe654321"}, "001788fffe654321"},
      {{"bridgeid"}, std::nullopt},
      {{"id=001788fffe123456"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HueMdns::BridgeIdFromTxt(c.txt), c.id);
}

TEST(HueMdnsTest, AnswersMakeOneBridgeOnlyWithTheServiceAndAnAddress) {
  const auto addr = boost::asio::ip::make_address_v4("192.168.1.40");
  const auto ptr = MdnsRecord::Ptr("_hue._tcp.local", "Hue Bridge - 123456._hue._tcp.local");
  const auto txt = MdnsRecord::Txt("Hue Bridge - 123456._hue._tcp.local",
                                   {"bridgeid=001788fffe123456", "modelid=BSB002"});
  const auto a = MdnsRecord::A("bridge.local", addr);
  // The port is the one part of the SRV record that varies between the cases.
  auto srv = [](int port) {
    return MdnsRecord::Srv("Hue Bridge - 123456._hue._tcp.local", port, "bridge.local");
  };
  struct Case {
    const char* name;
    std::vector<MdnsRecord> records;
    std::optional<HueDiscoveredBridge> bridge;
  };
  // The address carries a port for 8443 alone: 443, 0 and a missing SRV record all give the bare
  // address. Without an instance label the default name stays, and without an address or the Hue
  // service there is no bridge.
  const Case cases[] = {
      {"port 8443",
       {ptr, srv(8443), txt, a},
       HueDiscoveredBridge{"001788fffe123456", "192.168.1.40:8443", "Hue Bridge - 123456"}},
      {"port 443",
       {ptr, srv(443), txt, a},
       HueDiscoveredBridge{"001788fffe123456", "192.168.1.40", "Hue Bridge - 123456"}},
      {"port 0",
       {ptr, srv(0), txt, a},
       HueDiscoveredBridge{"001788fffe123456", "192.168.1.40", "Hue Bridge - 123456"}},
      {"no SRV",
       {ptr, txt, a},
       HueDiscoveredBridge{"001788fffe123456", "192.168.1.40", "Hue Bridge - 123456"}},
      {"no instance label",
       {MdnsRecord::Txt("_hue._tcp.local", {"bridgeid=001788fffe123456"}), a},
       HueDiscoveredBridge{"001788fffe123456", "192.168.1.40", "Hue Bridge"}},
      {"no address", {ptr, srv(443), txt}, std::nullopt},
      {"another service",
       {MdnsRecord::Txt("x._http._tcp.local", {"bridgeid=001788fffe123456"}), a},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = HueMdns::DevicesFrom(c.records);
    if (!c.bridge) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], *c.bridge) << found[0].ToString();
    }
  }
}

// Finds nothing and counts its calls, so the test can tell whether a search reached the fallback.
class NoDiscovery final : public IHueDiscovery {
 public:
  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(core::Duration,
                                                             core::CancellationToken) override {
    ++calls;
    co_return std::vector<HueDiscoveredBridge>{};
  }
  int calls = 0;
};

TEST(NativeHueDiscoveryTest, TheAppsPassesAreServedOnceEngaged) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto fallback = std::make_shared<NoDiscovery>();
  NativeHueDiscovery discovery(fallback, clock);
  // Before Engage the search goes to the fallback, which the count of 1 confirms.
  executor.Run(discovery.DiscoverAsync(3s, {}));
  EXPECT_EQ(fallback->calls, 1);
  discovery.Engage();
  // Once engaged, a search waits for the app's pass, so it must still be pending after the
  // executor has run out of work.
  auto waiting = executor.Start(discovery.DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  EXPECT_FALSE(waiting.Done());
  discovery.BeginBrowse();
  discovery.AddBrowsed("Hue Bridge - 1", "bridge.local", 443);  // a host name adds nothing
  discovery.AddBrowsed("Hue Bridge - 1", "fe80::1", 8443);
  // An empty name gives the default name, and 70000 exceeds the largest port 65535, so the address
  // comes out without a port.
  discovery.AddBrowsed("", "192.168.1.41", 70000);
  // TXT data is joined to a browsed bridge by address. The next call names an address that was not
  // added, so it must not create a bridge.
  discovery.AddBrowsedTxt("192.168.1.41", "bridgeid=001788fffe654321");
  discovery.AddBrowsedTxt("192.168.1.99", "bridgeid=001788fffe111111");
  discovery.EndBrowse();
  executor.RunUntilIdle();
  ASSERT_TRUE(waiting.Done());
  const std::vector<HueDiscoveredBridge> expected{
      {std::nullopt, "[fe80::1]:8443", "Hue Bridge - 1"},
      {"001788fffe654321", "192.168.1.41", "Hue Bridge"}};
  EXPECT_EQ(waiting.Value(), expected);
  // A later search is answered from the finished pass without a new one, and the fallback count
  // stays at 1.
  EXPECT_EQ(executor.Run(discovery.DiscoverAsync(3s, {})), expected);
  EXPECT_EQ(fallback->calls, 1);
}

TEST(HueCloudDiscoveryTest, KeepsBridgesWithAnAddressLiteral) {
  testing::FakeHttpServer cloud("127.0.0.75");
  cloud.SetHandler([](const testing::RecordedRequest&) {
    // The four entries are a good one, one with an invalid id, one with a host name and one
    // without an address. The first two are expected back, the second without an id.
    return testing::FakeReply::Json(
        R"([{"id":"001788fffe123456","internalipaddress":"192.168.1.40"},)"
        R"({"id":"nope","internalipaddress":"fe80::2"},)"
        R"({"id":"001788fffe654321","internalipaddress":"bridge.local"},)"
        R"({"id":"001788fffe777777","extra":{"a":1}}])");
  });
  core::Runtime runtime{1};
  HueCloudDiscovery discovery(std::make_shared<http::CurlHttpClient>(), cloud.BaseUrl() + "/",
                              core::SystemClock::Instance());
  const auto found = core::BlockOn(runtime.GetExecutor(), discovery.DiscoverAsync(3s, {}));
  const std::vector<HueDiscoveredBridge> expected{
      {"001788fffe123456", "192.168.1.40", "Hue Bridge"}, {std::nullopt, "fe80::2", "Hue Bridge"}};
  EXPECT_EQ(found, expected);
  // Created after the successful search, so the single match below belongs to the failed one.
  testing::TraceRecorder trace;
  // Status 500 must end as an empty list with one trace line and not as an exception.
  cloud.SetHandler([](const testing::RecordedRequest&) { return testing::FakeReply::Status(500); });
  EXPECT_TRUE(core::BlockOn(runtime.GetExecutor(), discovery.DiscoverAsync(3s, {})).empty());
  EXPECT_EQ(trace.Matching("[Hue] cloud discovery failed: ").size(), 1u);
}

}  // namespace
}  // namespace lumora::hue
