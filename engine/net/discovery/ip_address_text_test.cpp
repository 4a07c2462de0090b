#include "engine/net/discovery/ip_address_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora::net {
namespace {

TEST(IpAddressTextTest, OnlyAnAddressInNumbersReads) {
  struct Case {
    std::string text;
    std::optional<std::string> read;  // the address as it prints
  };
  const Case cases[] = {
      {"192.168.1.40", "192.168.1.40"}, {"::1", "::1"},
      {"fe80::0001", "fe80::1"},        {"", std::nullopt},
      {" 192.168.1.40", std::nullopt},  {"192.168.1.40 ", std::nullopt},
      {"192.168.1", std::nullopt},      {"256.1.1.1", std::nullopt},
      {"light.local", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<boost::asio::ip::address> address = ParseIpAddress(c.text);
    EXPECT_EQ(address ? std::optional<std::string>(address->to_string()) : std::nullopt, c.read)
        << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace lumora::net
