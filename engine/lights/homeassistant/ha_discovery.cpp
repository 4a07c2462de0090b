/*
 * Turns the mDNS records of one response into at most one server description. DevicesFrom checks
 * that the service is mentioned, picks the address and port, and passes them with the TXT strings
 * to FromTxt, which fills in the URL, id and name. Missing details fall back to defaults, but a
 * response without an address yields nothing.
 */
#include "engine/lights/homeassistant/ha_discovery.h"

#include <cctype>
#include <map>

#include "engine/base/text/ascii_case.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/http/url_host.h"

namespace lumora::homeassistant {

using text::AsciiLower;

// Characters that are not hex digits are dropped before counting, so a UUID written as 32 digits
// with four dashes gives the same id as one without dashes.
std::optional<std::string> HaMdns::ServerId(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string digits;
  for (char c : *text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits.push_back(AsciiLower(c));
    }
  }
  if (digits.size() != 32) return std::nullopt;
  return digits;
}

HaDiscoveredServer HaMdns::FromTxt(const std::vector<std::string>& txt,
                                   const boost::asio::ip::address& address, int port) {
  std::map<std::string, std::string> entries;
  // Keys are lower-cased to match the lookups below. The split is at the first '=', so a value may
  // itself contain that sign, while an entry without one is skipped.
  for (const auto& entry : txt) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    entries.emplace(text::ToAsciiLower(entry.substr(0, eq)),
                    entry.substr(eq + 1));  // the first value counts
  }
  auto value = [&](const char* key) -> std::optional<std::string> {
    const auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  };
  HaDiscoveredServer server;
  std::optional<std::string> url;
  // An announced internal URL is used when it is https and can be normalised; otherwise the URL is
  // built as plain http from the address and port.
  if (auto internal = value("internal_url");
      internal && text::StartsWithIgnoreAsciiCase(*internal, "https://")) {
    url = HaUrl::Normalise(*internal);
  }
  server.Url = url ? *url : "http://" + http::UrlHost(address) + ":" + std::to_string(port);
  const auto uuid = value("uuid");
  server.ServerId = uuid ? ServerId(*uuid) : std::nullopt;
  const auto name = value("location_name");
  server.Name = name && !name->empty() ? *name : "Home Assistant";
  server.Address = address;
  return server;
}

std::vector<HaDiscoveredServer> HaMdns::DevicesFrom(std::span<const net::MdnsRecord> records) {
  if (!net::Mdns::Mentions(records, "_home-assistant._tcp")) return {};
  const auto address = net::Mdns::FirstAddress(records);
  if (!address) return {};
  int port = HaUrl::kDefaultPort;
  // A missing SRV record or a port of 0 leaves the default port in place.
  if (auto srv = net::Mdns::ServiceSrv(records, kService); srv && srv->Port() != 0) {
    port = srv->Port();
  }
  return {FromTxt(net::Mdns::TxtStrings(records), boost::asio::ip::address(*address), port)};
}

}  // namespace lumora::homeassistant
