#include "engine/net/discovery/host_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::net {
namespace {

TEST(Slash24SubnetsOfTest, OneSubnetPerNetworkInTheOrderFirstSeen) {
  const struct {
    std::vector<std::string> addresses;
    std::vector<std::string> subnets;
  } cases[] = {
      {{"192.168.1.20", "192.168.1.30"}, {"192.168.1.0/24"}},
      {{"10.0.5.9", "192.168.1.30", "10.0.5.1"}, {"10.0.5.0/24", "192.168.1.0/24"}},
      {{"10.1.2.3", "10.1.2.200", "192.168.1.5"}, {"10.1.2.0/24", "192.168.1.0/24"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<boost::asio::ip::address_v4> addresses;
    for (const auto& a : c.addresses) addresses.push_back(boost::asio::ip::make_address_v4(a));
    EXPECT_EQ(Slash24SubnetsOf(addresses), c.subnets);
  }
}

}  // namespace
}  // namespace lumora::net
