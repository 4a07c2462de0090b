#include "engine/lights/razer/razer_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/discovery/mdns_test_packets.h"
#include "testing/mdns_browse.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using net::MdnsRecord;
using Address4 = boost::asio::ip::address_v4;

TEST(RazerMdns, FormatMac) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"aa-bb-cc-dd-ee-ff", "AA:BB:CC:DD:EE:FF"},
      {"AABBCCDDEEFF99", "AA:BB:CC:DD:EE:FF"},
      {"0a:1b:2c:3d:4e", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, mac] : cases) EXPECT_EQ(RazerMdns::FormatMac(text), mac) << text;
}

TEST(RazerMdns, SerialFromTxt) {
  struct Case {
    const char* what;
    std::vector<std::string> txt;
    std::optional<std::string> serial;
  };
  const Case cases[] = {
      {"mac=", {"mac=0a1b2c3d4e5f"}, "0A:1B:2C:3D:4E:5F"},
      {"MAC= in capitals", {"MAC=0A-1B-2C-3D-4E-5F"}, "0A:1B:2C:3D:4E:5F"},
      {"MAC_ with the vendor mark", {"MAC_0A1B2C3D4E5F", "VID_1532"}, "0A:1B:2C:3D:4E:5F"},
      {"a short mac= falls to MAC_", {"mac=0a1b", "x_MAC_112233445566"}, "11:22:33:44:55:66"},
      {"nothing", {"VID_1532"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RazerMdns::SerialFromTxt(c.txt), c.serial) << c.what;
}

TEST(RazerMdns, ProductFromTxt) {
  struct Case {
    const char* what;
    std::vector<std::string> txt;
    std::optional<RazerTxtPayload> product;
  };
  const Case cases[] = {
      {"type and id", {"EXDATA=producttype_7&pid_0A57"}, RazerTxtPayload{"7", "0A57"}},
      {"lower-case key, id only", {"exdata=PID_1"}, RazerTxtPayload{std::nullopt, "1"}},
      {"a later part replaces", {"EXDATA=pid_1&pid_2"}, RazerTxtPayload{std::nullopt, "2"}},
      {"no equals sign", {"EXDATAproducttype_7"}, std::nullopt},
      {"no entry", {"VID_1532"}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RazerMdns::ProductFromTxt(c.txt), c.product) << c.what;
}

std::vector<MdnsRecord> Response(std::uint16_t port, std::vector<std::string> txt) {
  return {MdnsRecord::Ptr("_wled._tcp.local", "Desk._wled._tcp.local"),
          MdnsRecord::Srv("Desk._wled._tcp.local", port, "desk.local"),
          MdnsRecord::Txt("Desk._wled._tcp.local", std::move(txt)),
          MdnsRecord::A("other.local", boost::asio::ip::make_address_v4("127.0.34.40")),
          MdnsRecord::A("desk.local", boost::asio::ip::make_address_v4("127.0.34.41"))};
}

TEST(RazerMdns, DevicesFrom) {
  EXPECT_THAT(RazerMdns::DevicesFrom(Response(80, {"mac=0a1b2c3d4e5f"})), ::testing::IsEmpty());
  const auto razer = RazerMdns::DevicesFrom(Response(10003, {"mac=0a1b2c3d4e5f"}));
  ASSERT_EQ(razer.size(), 1u);
  EXPECT_EQ(razer[0], (RazerDiscoveredDevice{"Desk", boost::asio::ip::make_address("127.0.34.41"),
                                             10003, "0A:1B:2C:3D:4E:5F", std::nullopt}));
  const auto port_zero = RazerMdns::DevicesFrom(Response(0, {"VID_1532"}));
  ASSERT_EQ(port_zero.size(), 1u);
  EXPECT_EQ(port_zero[0].Port, 10003);

  const std::vector<MdnsRecord> no_srv = {
      MdnsRecord::Ptr("_wled._tcp.local", "Shelf._wled._tcp.local"),
      MdnsRecord::Txt("Shelf._wled._tcp.local", {"VID_1532"}),
      MdnsRecord::A("shelf.local", boost::asio::ip::make_address_v4("127.0.34.42"))};
  const auto shelf = RazerMdns::DevicesFrom(no_srv);
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0].Name, "Shelf");
  EXPECT_EQ(shelf[0].Address.to_string(), "127.0.34.42");

  EXPECT_THAT(RazerMdns::DevicesFrom(std::vector<MdnsRecord>{
                  MdnsRecord::A("desk.local", boost::asio::ip::make_address_v4("127.0.34.41"))}),
              ::testing::IsEmpty());
}

TEST(RazerMdnsDiscovery, OneLightPerAddressTheLaterWinning) {
  namespace p = net::mdns_test_packets;
  testing::MdnsBrowse browse({
      p::ServiceAnswer("_wled._tcp.local", "Early", "a.local", 10003, {127, 0, 34, 81}),
      p::ServiceAnswer("_wled._tcp.local", "Later", "a.local", 10003, {127, 0, 34, 81}),
      p::ServiceAnswer("_wled._tcp.local", "Strip", "b.local", 80, {127, 0, 34, 82}),
  });
  RazerMdnsDiscovery discovery(browse.Listener(), browse.Clock());
  const auto devices = browse.Run(discovery, 3s);
  ASSERT_EQ(devices.size(), 1u) << "the WLED strip on port 80 is not a Razer light";
  EXPECT_EQ(devices[0].Name, "Later");
  EXPECT_EQ(devices[0].Address.to_string(), "127.0.34.81");
}

template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  if (f.wait_for(20s) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 20 s");
  }
  return f.get();
}

TEST(SubnetScanRazerDiscovery, NoSubnetsOpensNothing) {
  core::Runtime rt(1);
  testing::VirtualClock clock;
  int connects = 0;
  SubnetScanRazerDiscovery sweep(
      [] { return std::vector<std::string>{}; }, clock,
      [&connects](boost::asio::ip::address, std::uint16_t,
                  core::CancellationToken) -> core::Task<std::shared_ptr<IRazerLightConnection>> {
        ++connects;
        co_return nullptr;
      });
  EXPECT_THAT(Block(rt, sweep.DiscoverAsync(10s, {})), ::testing::IsEmpty());
  EXPECT_EQ(connects, 0);
}

TEST(SubnetScanRazerDiscovery, FindsTheLightsOnTheSubnet) {
  testing::FakeRazerLight named({.address = "127.0.34.49"});
  testing::FakeRazerLight unnamed({.address = "127.0.34.50"});
  unnamed.SetOtherRepliesToMacQuery(8);
  core::Runtime rt(1);
  testing::VirtualClock clock;
  SubnetScanRazerDiscovery sweep([] { return std::vector<std::string>{"127.0.34.48/29"}; }, clock);
  std::vector<RazerDiscoveredDevice> found = Block(rt, sweep.DiscoverAsync(10s, {}));
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.Address.to_string() < b.Address.to_string();
  });
  EXPECT_THAT(found, ::testing::ElementsAre(
                         RazerDiscoveredDevice{"Razer Key Light Chroma",
                                               boost::asio::ip::make_address("127.0.34.49"), 10003,
                                               "0A:1B:2C:3D:4E:5F", std::nullopt},
                         RazerDiscoveredDevice{"Razer Key Light Chroma",
                                               boost::asio::ip::make_address("127.0.34.50"), 10003,
                                               std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace lumora::razer
