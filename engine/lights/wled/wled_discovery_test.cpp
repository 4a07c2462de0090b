/*
 * Tests two ways of finding WLED devices. The first probes a fake device over real HTTP and varies
 * its reply; the second drives the shared mDNS feed by hand and checks what reaches the WLED side.
 * Both use a virtual clock that is never advanced.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/wled/native_wled_discovery.h"
#include "engine/lights/wled/subnet_scan_wled_discovery.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/wled/fake_wled_device.h"

namespace lumora::wled {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using Sighting = net::NativeRazerDiscovery::Sighting;

TEST(SubnetScanWledDiscoveryTest, RecognisesWledByItsReply) {
  // The options below leave the port at its default of 80, so the fake has to listen there; the
  // test is skipped where that is not permitted.
  if (!testing::FakeWledDevice::CanListenOnPort80()) GTEST_SKIP() << "port 80 needs privileges";
  core::Runtime runtime{2};
  testing::VirtualClock clock;
  testing::FakeWledDevice fake("127.0.7.9", 80);
  auto sightings = std::make_shared<testing::RecordingSightings>();
  // The subnet function may be null because RecognizeAsync probes one address and never asks for
  // subnets.
  SubnetScanWledDiscovery discovery(
      nullptr, std::make_shared<http::CurlHttpClient>(http::HttpClientOptions{.timeout = 3s}),
      clock, {.sightings = sightings});
  const auto recognise = [&] {
    return core::BlockOn(runtime.GetExecutor(),
                         discovery.RecognizeAsync(make_address("127.0.7.9").to_v4(), {}));
  };
  struct Case {
    const char* what;
    std::optional<std::string> mac;
    std::string name;
    std::optional<std::string> body;
    std::optional<std::string> device_name;  // none: not recognised
    std::size_t sightings;
  };
  // The last number is how many sightings the case adds. Only "no MAC" adds one: its info still
  // looks like WLED but gives no serial. "null body" and "no info" stop before that check.
  const Case cases[] = {
      {"named", "aabbccddeeff", "Shelf", std::nullopt, "Shelf", 0},
      {"blank name", "aabbccddeeff", "  ", std::nullopt, "127.0.7.9", 0},
      {"no MAC", std::nullopt, "Shelf", std::nullopt, std::nullopt, 1},
      {"null body", "aabbccddeeff", "Shelf", "null", std::nullopt, 0},
      {"no info", "aabbccddeeff", "Shelf", R"({"state":{}})", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    testing::FakeWledDevice::Info info = fake.GetInfo();
    info.mac = c.mac;
    info.name = c.name;
    fake.SetInfo(info);
    fake.SetSiBody(c.body);
    // The recorder is shared by the cases and keeps its entries, so only the growth is compared.
    const std::size_t before = sightings->All().size();
    const std::optional<WledDevice> device = recognise();
    EXPECT_EQ(device.has_value(), c.device_name.has_value()) << c.what;
    if (device) {
      EXPECT_EQ(device->Name, *c.device_name) << c.what;
      EXPECT_EQ(device->Serial, "AA:BB:CC:DD:EE:FF") << c.what;
      EXPECT_EQ(device->Port, 80) << c.what;
    }
    EXPECT_EQ(sightings->All().size() - before, c.sightings) << c.what;
  }
  // An array where the MAC text belongs is an error, unlike a missing MAC, which just gives no
  // device.
  fake.SetSiBody(R"({"info":{"mac":["aa"]}})");
  EXPECT_ANY_THROW(recognise()) << "a mistyped reply fails the probe";
}

TEST(NativeWledDiscoveryTest, CommitsTheFeedsWledServicesAsDevices) {
  testing::VirtualClock clock;
  testing::TestExecutor executor;
  auto feed = std::make_shared<net::NativeRazerDiscovery>(clock);
  auto wled = std::make_shared<NativeWledDiscovery>(nullptr, clock);
  // Connected before Engage, which is expected to pass the engagement on to the WLED discovery.
  feed->ConnectWled(wled);
  feed->Engage();
  EXPECT_TRUE(wled->IsEngaged()) << "engaging the feed engages WLED";

  // As the clock stands still, the window of 3 s cannot run out; only the commit of the pass can
  // complete this task.
  auto waiting = executor.Start(wled->DiscoverAsync(3s, {}));
  executor.RunUntilIdle();
  EXPECT_FALSE(waiting.Done()) << "before the first pass it waits";
  feed->BeginBrowse();
  feed->AddBrowsed("Strip", "127.0.0.5", 80);
  feed->AddBrowsedTxt("127.0.0.5", "mac=aabbccddeeff");
  // Has neither a port nor a TXT string, so port 80 and no serial are expected.
  feed->AddBrowsed("No port", "127.0.0.6", 0);
  feed->AddBrowsed("Razer", "127.0.0.7", 80);
  // This TXT string makes the entry a Razer one, so it must be missing from the WLED list although
  // its port is 80 too.
  feed->AddBrowsedTxt("127.0.0.7", "pid=VID_1532");
  feed->EndBrowse();
  executor.RunUntilIdle();
  ASSERT_TRUE(waiting.Done());
  const std::vector<WledDevice> expected{
      {.Name = "Strip",
       .Address = make_address("127.0.0.5"),
       .Port = 80,
       .Serial = "AA:BB:CC:DD:EE:FF"},
      {.Name = "No port", .Address = make_address("127.0.0.6"), .Port = 80}};
  EXPECT_EQ(waiting.Value(), expected);
}

}  // namespace
}  // namespace lumora::wled
