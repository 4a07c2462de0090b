/*
 * Checks how addresses are normalised and turned into WebSocket addresses, and how mDNS
 * announcements become servers. The first tests call HaUrl directly with literal text. The later
 * ones feed TXT entries and whole record sets to HaMdns and compare the address, name and id that
 * come out, including the values used when an entry is absent or unusable.
 */
#include "engine/lights/homeassistant/ha_url.h"

#include <gtest/gtest.h>

#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/http/url_host.h"

namespace lumora::homeassistant {
namespace {

TEST(HaUrlTest, NormalisesWhatUsersTypeIntoOneAddress) {
  // An empty optional means the text must be refused. The pairs cover a port that is added (no
  // scheme typed), kept (8443) and dropped (443 with https), and both spellings of an IPv6 zone.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"  homeassistant.local  ", "http://homeassistant.local:8123"},
      {"http://HomeAssistant.local:8123/", "http://homeassistant.local:8123"},
      {"192.168.1.20", "http://192.168.1.20:8123"},
      {"https://ha.example.test:8443/lovelace?x=1#top", "https://ha.example.test:8443"},
      {"http://ha.example.test", "http://ha.example.test"},
      {"https://ha.example.test:443", "https://ha.example.test"},
      {"http://user:pw@ha.local:8123/x", "http://ha.local:8123"},
      {"[fe80::1%eth0]", "http://[fe80::1%eth0]:8123"},
      {"http://[fe80::1%25eth0]:8123/", "http://[fe80::1%eth0]:8123"},
      {"http://[::1]:8123", "http://[::1]:8123"},
      {"ftp://ha.local", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"ha local", std::nullopt},
      {"http://ha.local:99999", std::nullopt},
  };
  for (const auto& [text, normal] : cases) EXPECT_EQ(HaUrl::Normalise(text), normal) << text;
}

TEST(HaUrlTest, DerivesTheWebSocketAddress) {
  EXPECT_EQ(HaUrl::WebSocket("10.0.0.5"), "ws://10.0.0.5:8123/api/websocket");
  EXPECT_EQ(HaUrl::WebSocket("https://ha.example.test"), "wss://ha.example.test/api/websocket");
  EXPECT_EQ(HaUrl::WebSocket("HTTPS://ha.example.test:8443/"),
            "wss://ha.example.test:8443/api/websocket");
  try {
    HaUrl::WebSocket("gopher://x");
    ADD_FAILURE();
  } catch (const HaFormatError& e) {
    EXPECT_STREQ(e.what(), "Not an http(s) URL: gopher://x");
  }
  EXPECT_EQ(http::UrlHost(boost::asio::ip::make_address("fe80::1")), "[fe80::1]");
  EXPECT_TRUE(HaUrl::StoredByAddress("http://192.168.1.20:8123"));
  // The brackets and the zone must not keep an IPv6 host from counting as an address.
  EXPECT_TRUE(HaUrl::StoredByAddress("http://[fe80::1%eth0]:8123"));
  EXPECT_FALSE(HaUrl::StoredByAddress("http://ha.local:8123"));
}

// One announcement's TXT entries and what should be read from them; an empty server_id means that
// no usable uuid was found.
struct TxtCase {
  const char* name;
  std::vector<std::string> txt;
  std::optional<std::string> server_id;
  std::string url;
  std::string location;
};

class HaMdnsTxtTest : public ::testing::TestWithParam<TxtCase> {};

TEST_P(HaMdnsTxtTest, ReadsTheAnnouncement) {
  const auto& c = GetParam();
  const auto server = HaMdns::FromTxt(c.txt, boost::asio::ip::make_address("192.0.2.7"), 8123);
  EXPECT_EQ(server.ServerId, c.server_id);
  EXPECT_EQ(server.Url, c.url);
  EXPECT_EQ(server.Name, c.location);
  EXPECT_EQ(server.Address, boost::asio::ip::make_address("192.0.2.7"));
}

// An https internal_url replaces the fallback address, while an http one is passed over. A uuid
// loses its dashes and capitals and must then have 32 digits, so 31 give no id. An empty
// location_name reads "Home Assistant".
INSTANTIATE_TEST_SUITE_P(
    Txt, HaMdnsTxtTest,
    ::testing::Values(TxtCase{"SecureInternalUrlInCapitals",
                              {"internal_url=HTTPS://Ha.Example.test:8443/", "location_name=Home"},
                              std::nullopt,
                              "https://ha.example.test:8443",
                              "Home"},
                      TxtCase{"PlainInternalUrlIgnored",
                              {"internal_url=http://ha.local:8123", "location_name="},
                              std::nullopt,
                              "http://192.0.2.7:8123",
                              "Home Assistant"},
                      TxtCase{"DashedUuid",
                              {"uuid=0123ABCD-4567-89ab-cdef-0123456789AB"},
                              "0123abcd456789abcdef0123456789ab",
                              "http://192.0.2.7:8123",
                              "Home Assistant"},
                      TxtCase{"ThirtyOneDigitUuid",
                              {"uuid=0123456789abcdef0123456789abcde"},
                              std::nullopt,
                              "http://192.0.2.7:8123",
                              "Home Assistant"},
                      TxtCase{"KeysIgnoreCaseFirstValueCounts",
                              {"UUID=0123456789abcdef0123456789abcdef",
                               "uuid=ffffffffffffffffffffffffffffffff", "novalue",
                               "Location_Name=Flat"},
                              "0123456789abcdef0123456789abcdef",
                              "http://192.0.2.7:8123",
                              "Flat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HaMdnsTest, AResponseMakesAServerOnlyWithTheServiceAndAnAddress) {
  using net::MdnsRecord;
  const auto addr = boost::asio::ip::make_address_v4("192.0.2.9");
  // The records form a chain: PTR names the instance, SRV gives its port and host, and A gives the
  // host's address. Port 8124 differs from the default, which shows that it came from SRV.
  const std::vector<MdnsRecord> full = {
      MdnsRecord::Ptr("_home-assistant._tcp.local", "Home._home-assistant._tcp.local"),
      MdnsRecord::Srv("Home._home-assistant._tcp.local", 8124, "ha.local"),
      MdnsRecord::Txt("Home._home-assistant._tcp.local", {"location_name=Home"}),
      MdnsRecord::A("ha.local", addr)};
  const auto servers = HaMdns::DevicesFrom(full);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].Url, "http://192.0.2.9:8124");
  EXPECT_EQ(servers[0].Name, "Home");

  // A uuid and an address are not enough when the service is another one.
  EXPECT_TRUE(HaMdns::DevicesFrom(std::vector<MdnsRecord>{
                                      MdnsRecord::Txt("x._http._tcp.local",
                                                      {"uuid=0123456789abcdef0123456789abcdef"}),
                                      MdnsRecord::A("x.local", addr)})
                  .empty());
  // Without the A record there is no address to build a server from.
  EXPECT_TRUE(HaMdns::DevicesFrom(std::vector<MdnsRecord>{full[0], full[1], full[2]}).empty());
  // Without SRV nothing links the instance to "ha.local", yet the A record's address is still
  // used, with port 8123.
  const auto no_srv = HaMdns::DevicesFrom(std::vector<MdnsRecord>{full[0], full[2], full[3]});
  ASSERT_EQ(no_srv.size(), 1u);
  EXPECT_EQ(no_srv[0].Url, "http://192.0.2.9:8123");
}

}  // namespace
}  // namespace lumora::homeassistant
