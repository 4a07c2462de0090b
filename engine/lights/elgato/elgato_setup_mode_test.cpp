/*
 * Checks the set-up decision with hand-written names, gateway tests and route tables, so the
 * outcome doesn't hang on the machine that runs it. The name tests inject a lambda in place of the
 * gateway lookup; the route test feeds literal text to the parsers and hands the IPv4 result to
 * the three-argument IsLocalGateway. The loopback test alone uses the one-argument form, which
 * asks the real computer.
 */
#include "engine/lights/elgato/elgato_setup_mode.h"

#include <gtest/gtest.h>

namespace lumora::elgato {
namespace {

const auto kAddress = boost::asio::ip::make_address("192.168.62.1");

AccessoryInfo Info(std::optional<std::string> product, std::optional<std::string> ssid) {
  AccessoryInfo info;
  info.ProductName = std::move(product);
  if (ssid) info.Wifi = WifiInfo{.Ssid = std::move(ssid)};
  return info;
}

TEST(ElgatoSetupModeTest, NetworkNameForm) {
  // Case is ignored, but exactly one blank and then hexadecimal digits must follow the product
  // name: two blanks, a hyphen or the G in 4F2G make the answer false.
  const std::pair<const char*, bool> cases[] = {
      {"Key Light Air 4F2A", true},  {"key light air 4f2a", true},   {"Key Light Air", false},
      {"Key Light Air ", false},     {"Key Light Air  4F2A", false}, {"Key Light Air 4F2G", false},
      {"Key Light Air-4F2A", false}, {"Other 4F2A", false},
  };
  for (auto [ssid, expected] : cases) {
    const auto answer = ElgatoSetupMode::IsOnItsOwnSetupAp(
        ElgatoDevice{.Address = kAddress}, Info("Key Light Air", ssid),
        [](const boost::asio::ip::address&) { return true; });
    EXPECT_EQ(answer, std::optional(expected)) << ssid;
  }
}

TEST(ElgatoSetupModeTest, NoAnswerWithoutNamesAndGatewayDecides) {
  const ElgatoDevice device{.Address = kAddress};
  auto yes = [](const boost::asio::ip::address&) { return true; };
  auto no = [](const boost::asio::ip::address&) { return false; };
  // EXPECT_FALSE on an optional passes when it holds nothing, so an answer of false would fail
  // these three checks. The gateway test says yes here, which leaves the missing or empty name as
  // the only cause.
  EXPECT_FALSE(ElgatoSetupMode::IsOnItsOwnSetupAp(device, Info("Key Light", std::nullopt), yes));
  EXPECT_FALSE(ElgatoSetupMode::IsOnItsOwnSetupAp(device, Info("Key Light", ""), yes));
  EXPECT_FALSE(ElgatoSetupMode::IsOnItsOwnSetupAp(device, Info("", "Key Light 1A"), yes));
  EXPECT_EQ(ElgatoSetupMode::IsOnItsOwnSetupAp(device, Info("Key Light", "Key Light 1A"), no),
            std::optional(false));
}

TEST(ElgatoSetupModeTest, GatewaysOfInterfacesThatAreUp) {
  const char* route =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "wlan0\t00000000\t013EA8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "wlan0\t003EA8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
      "eth9\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "garbage line\n";
  const auto routes = ElgatoSetupMode::ParseIpv4Routes(route);
  // The gateway column is little-endian: 013EA8C0 read from its last byte is C0 A8 3E 01, or
  // 192.168.62.1. The wlan0 route with gateway 00000000 and the garbage line drop out.
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].gateway, kAddress);
  EXPECT_TRUE(ElgatoSetupMode::IsLocalGateway(kAddress, routes, {"wlan0"}));
  EXPECT_FALSE(ElgatoSetupMode::IsLocalGateway(kAddress, routes, {"eth9"}));
  EXPECT_FALSE(ElgatoSetupMode::IsLocalGateway(boost::asio::ip::make_address("192.168.62.2"),
                                               routes, {"wlan0"}));
  // Unlike the IPv4 table, this one writes addresses in reading order, so no bytes are swapped.
  const char* route6 =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fe800000000000000000000000000001 00000400 00000001 00000000 00450003 wlan0\n";
  const auto routes6 = ElgatoSetupMode::ParseIpv6Routes(route6);
  ASSERT_EQ(routes6.size(), 1u);
  EXPECT_EQ(routes6[0].gateway, boost::asio::ip::make_address("fe80::1"));
}

}  // namespace
}  // namespace lumora::elgato

namespace lumora::elgato {
namespace {

TEST(ElgatoSetupModeTest, LoopbackIsNoGatewayOfThisComputer) {
  EXPECT_FALSE(ElgatoSetupMode::IsLocalGateway(boost::asio::ip::make_address("127.0.0.1")));
  EXPECT_FALSE(ElgatoSetupMode::IsLocalGateway(boost::asio::ip::make_address("::1")));
}

}  // namespace
}  // namespace lumora::elgato
