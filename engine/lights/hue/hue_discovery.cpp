#include "engine/lights/hue/hue_discovery.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>

#include "engine/lights/hue/hue_bridge_id.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_browser.h"

namespace lumora::hue {

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ContainsIgnoringCase(a, b);
}

}  // namespace

std::string HueDiscoveredBridge::ToString() const {
  return "HueDiscoveredBridge { BridgeId = " + BridgeId.value_or("") + ", Address = " + Address +
         ", Name = " + Name + " }";
}

std::optional<std::string> HueMdns::BridgeIdFromTxt(const std::vector<std::string>& txt) {
  for (const std::string& entry : txt) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (!EqualsIgnoringCase(std::string_view(entry).substr(0, eq), "bridgeid")) continue;
    if (auto id = HueBridgeId::Normalise(std::string_view(entry).substr(eq + 1))) return id;
  }
  return std::nullopt;
}

std::string HueMdns::Authority(const std::string& address, int port) {
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return port == kDefaultPort ? host : host + ":" + std::to_string(port);
}

std::vector<HueDiscoveredBridge> HueMdns::DevicesFrom(std::span<const net::MdnsRecord> records) {
  const bool announces = std::any_of(records.begin(), records.end(), [](const auto& r) {
    return ContainsIgnoringCase(r.Name(), "_hue._tcp") ||
           (r.Target() && ContainsIgnoringCase(*r.Target(), "_hue._tcp"));
  });
  if (!announces) return {};
  const auto a = std::find_if(records.begin(), records.end(), [](const auto& r) {
    return r.Type() == net::Mdns::kTypeA && r.Address().has_value();
  });
  if (a == records.end()) return {};
  std::vector<std::string> txt;
  for (const auto& r : records) {
    if (r.Type() == net::Mdns::kTypeTxt && r.Txt()) {
      txt.insert(txt.end(), r.Txt()->begin(), r.Txt()->end());
    }
  }
  int port = kDefaultPort;
  if (auto srv = net::Mdns::ServiceSrv(records, kService); srv && srv->Port() != 0) {
    port = srv->Port();
  }
  HueDiscoveredBridge bridge;
  bridge.BridgeId = BridgeIdFromTxt(txt);
  bridge.Address = Authority(boost::asio::ip::address(*a->Address()).to_string(), port);
  if (auto label = net::Mdns::InstanceLabel(records, kService)) bridge.Name = *label;
  return {bridge};
}

core::Task<std::vector<HueDiscoveredBridge>> MdnsHueDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken cancel) {
  co_return co_await net::MdnsBrowser::BrowseAsync(
      listener_, HueMdns::kService,
      [](const net::MdnsListener::Records& records) { return HueMdns::DevicesFrom(records); },
      [](const HueDiscoveredBridge& b) { return b.Key(); }, window, std::move(cancel), clock_);
}

}  // namespace lumora::hue
