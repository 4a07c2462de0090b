/*
 * Checks that UrlHost leaves IPv4 text bare and brackets IPv6 text, including an IPv4-mapped
 * address, which still counts as v6.
 */
#include "engine/net/http/url_host.h"

#include <gtest/gtest.h>

namespace lumora::http {
namespace {

TEST(UrlHostTest, BracketsOnlyIpv6) {
  struct Case {
    const char* address;
    const char* host;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "[::1]"},
      {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHost(boost::asio::ip::make_address(c.address)), c.host) << c.address;
  }
}

}  // namespace
}  // namespace lumora::http
