/*
 * Decides whether a light is on its own set-up network, in two stages: the network name must have
 * the set-up form for the product, and the light's address must be a gateway of this computer. The
 * second stage reads the Linux routing tables under /proc/net, parses them into routes and accepts
 * a match only on an interface that is up and running. Too little information from the light gives
 * none, which callers must keep apart from false.
 */
#include "engine/lights/elgato/elgato_setup_mode.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/base/text/ascii_case.h"

namespace lumora::elgato {

namespace {

// The bit in the flags column that marks a route through a gateway; both parsers drop routes
// without it.
constexpr unsigned kRtfGateway = 0x2;

// A file that cannot be opened reads as empty text, which yields no routes and so no local
// gateway.
std::string ReadAll(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The fields are views into the line, so the text must outlive them. A run of blanks counts as one
// separator.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Blanks at the end of the line leave nothing between start and i, and must not add an empty
    // field.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class F>
void ForEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a newline, end is npos and substr takes the rest, so an unterminated last line is
    // still handled.
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<unsigned long long> Hex(std::string_view s) {
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // The whole field must be hex digits: "12G" stops early and gives none, as does an empty field.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::set<std::string> UpInterfaces() {
  std::set<std::string> up;
  ifaddrs* list = nullptr;
  // On failure the set stays empty, so no route can match.
  if (getifaddrs(&list) != 0) return up;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_RUNNING) != 0) up.insert(i->ifa_name);
  }
  // The names were copied into the set's strings, so the list can be released here.
  freeifaddrs(list);
  return up;
}

// Whether the network name has the set-up form for the product name (ignoring case).
bool HasSetupName(std::string_view ssid, std::string_view product_name) {
  if (!text::StartsWithIgnoreAsciiCase(ssid, product_name)) return false;
  // The shortest match is the product name, a blank and one hex digit, hence + 2. This keeps the
  // code from being empty, which all_of would accept. "Elgato Key Light 4F2A" leaves "4F2A" to
  // check.
  if (ssid.size() < product_name.size() + 2 || ssid[product_name.size()] != ' ') return false;
  const std::string_view code = ssid.substr(product_name.size() + 1);
  return std::all_of(code.begin(), code.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

std::optional<bool> ElgatoSetupMode::IsOnItsOwnSetupAp(const ElgatoDevice& device,
                                                       const AccessoryInfo& info,
                                                       const GatewayTest& is_local_gateway) {
  if (!info.ProductName || info.ProductName->empty()) return std::nullopt;
  if (!info.Wifi || !info.Wifi->Ssid || info.Wifi->Ssid->empty()) return std::nullopt;
  // The name is tested first, so the routing tables are read only for a light whose network name
  // fits.
  if (!HasSetupName(*info.Wifi->Ssid, *info.ProductName)) return false;
  return is_local_gateway ? is_local_gateway(device.Address) : IsLocalGateway(device.Address);
}

std::vector<ElgatoSetupMode::Route> ElgatoSetupMode::ParseIpv4Routes(std::string_view text) {
  std::vector<Route> routes;
  ForEachLine(text, [&](std::string_view line) {
    const auto f = Fields(line);
    if (f.size() < 4) return;
    // The column headings need no special case: the word "Gateway" is not a hex number, so that
    // line is skipped here.
    const auto gateway = Hex(f[2]);
    const auto flags = Hex(f[3]);
    if (!gateway || !flags || *gateway == 0 || (*flags & kRtfGateway) == 0) return;
    // The kernel prints the address in host (little-endian) order.
    const auto g = static_cast<std::uint32_t>(*gateway);
    // The lowest byte comes first: 0x04030201 gives the bytes 1, 2, 3, 4.
    const boost::asio::ip::address_v4::bytes_type bytes = {
        static_cast<unsigned char>(g & 0xff), static_cast<unsigned char>((g >> 8) & 0xff),
        static_cast<unsigned char>((g >> 16) & 0xff), static_cast<unsigned char>(g >> 24)};
    routes.push_back({std::string(f[0]), boost::asio::ip::address_v4(bytes)});
  });
  return routes;
}

std::vector<ElgatoSetupMode::Route> ElgatoSetupMode::ParseIpv6Routes(std::string_view text) {
  std::vector<Route> routes;
  ForEachLine(text, [&](std::string_view line) {
    const auto f = Fields(line);
    // An IPv6 route line has ten fields; the gateway is the fifth, as 32 hex digits without
    // colons, the flags are the ninth and the interface name is the last.
    if (f.size() < 10 || f[4].size() != 32) return;
    const auto flags = Hex(f[8]);
    if (!flags || (*flags & kRtfGateway) == 0) return;
    boost::asio::ip::address_v6::bytes_type bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
      // Two digits make one byte, already in address order, so nothing is swapped as it is for
      // IPv4.
      const auto b = Hex(f[4].substr(i * 2, 2));
      if (!b) return;
      bytes[i] = static_cast<unsigned char>(*b);
    }
    const boost::asio::ip::address_v6 gateway(bytes);
    if (gateway.is_unspecified()) return;
    routes.push_back({std::string(f[9]), gateway});
  });
  return routes;
}

bool ElgatoSetupMode::IsLocalGateway(const boost::asio::ip::address& address,
                                     const std::vector<Route>& routes,
                                     const std::set<std::string>& up_interfaces) {
  return std::any_of(routes.begin(), routes.end(), [&](const Route& r) {
    // A route left on an interface that is down does not count, even if its gateway is the light's
    // address.
    return r.gateway == address && up_interfaces.contains(r.interface_name);
  });
}

bool ElgatoSetupMode::IsLocalGateway(const boost::asio::ip::address& address) {
  // Only the table of the address's own family is read, since a gateway of the other family could
  // never equal it.
  std::vector<Route> routes = address.is_v4() ? ParseIpv4Routes(ReadAll("/proc/net/route"))
                                              : ParseIpv6Routes(ReadAll("/proc/net/ipv6_route"));
  if (routes.empty()) return false;
  return IsLocalGateway(address, routes, UpInterfaces());
}

}  // namespace lumora::elgato
