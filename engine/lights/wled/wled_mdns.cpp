#include "engine/lights/wled/wled_mdns.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/net/discovery/mdns_browser.h"
#include "engine/net/discovery/wled_service.h"

namespace lumora::wled {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ContainsIgnoreCase(std::string_view text, std::string_view mark) {
  return std::search(text.begin(), text.end(), mark.begin(), mark.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
}

}  // namespace

std::optional<std::string> WledMdns::SerialFromTxt(std::span<const std::string> entries) {
  for (const std::string& entry : entries) {
    if (entry.size() >= 4 && Lower(entry[0]) == 'm' && Lower(entry[1]) == 'a' &&
        Lower(entry[2]) == 'c' && entry[3] == '=') {
      return WledMac::Normalise(std::string_view(entry).substr(4));
    }
  }
  return std::nullopt;
}

std::vector<WledDevice> WledMdns::DevicesFrom(std::span<const net::Mdns::Record> records) {
  const bool concerns_service = std::any_of(records.begin(), records.end(), [](const auto& r) {
    return ContainsIgnoreCase(r.Name(), kServiceMark) ||
           (r.Target() && ContainsIgnoreCase(*r.Target(), kServiceMark));
  });
  if (!concerns_service) return {};
  std::vector<std::string> entries;
  for (const auto& r : records) {
    if (r.Txt()) entries.insert(entries.end(), r.Txt()->begin(), r.Txt()->end());
  }
  const auto srv = net::Mdns::ServiceSrv(records, kService);
  if (net::WledService::IsRazer(entries, srv ? srv->Port() : 0)) return {};
  const auto a = std::find_if(records.begin(), records.end(), [](const auto& r) {
    return r.Type() == net::Mdns::kTypeA && r.Address().has_value();
  });
  if (a == records.end()) return {};
  WledDevice device;
  device.Address = *a->Address();
  device.Port = srv && srv->Port() != 0 ? srv->Port() : WledDevice::kDefaultPort;
  device.Name = net::Mdns::InstanceLabel(records, kService).value_or(device.Address.to_string());
  device.Serial = SerialFromTxt(entries);
  return {std::move(device)};
}

core::Task<std::vector<WledDevice>> WledMdnsDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  std::vector<WledDevice> devices = co_await net::MdnsBrowser::BrowseAsync(
      listener_, std::string(WledMdns::kService),
      [](const net::MdnsListener::Records& r) { return WledMdns::DevicesFrom(r); },
      [](const WledDevice& d) { return d.Address.to_string(); }, window, token, clock_);
  token.ThrowIfCancellationRequested();
  co_return devices;
}

}  // namespace lumora::wled
