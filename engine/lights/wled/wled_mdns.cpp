#include "engine/lights/wled/wled_mdns.h"

#include <string_view>

#include "engine/base/text/ascii_case.h"
#include "engine/net/discovery/wled_service.h"

namespace lumora::wled {

std::optional<std::string> WledMdns::SerialFromTxt(std::span<const std::string> entries) {
  for (const std::string& entry : entries) {
    if (text::StartsWithIgnoreAsciiCase(entry, "mac=")) {
      return WledMac::Normalise(std::string_view(entry).substr(4));
    }
  }
  return std::nullopt;
}

std::vector<WledDevice> WledMdns::DevicesFrom(std::span<const net::Mdns::Record> records) {
  if (!net::Mdns::Mentions(records, kServiceMark)) return {};
  const std::vector<std::string> entries = net::Mdns::TxtStrings(records);
  const auto srv = net::Mdns::ServiceSrv(records, kService);
  if (net::WledService::IsRazer(entries, srv ? srv->Port() : 0)) return {};
  const auto address = net::Mdns::FirstAddress(records);
  if (!address) return {};
  WledDevice device;
  device.Address = *address;
  device.Port = srv && srv->Port() != 0 ? srv->Port() : WledDevice::kDefaultPort;
  device.Name = net::Mdns::InstanceLabel(records, kService).value_or(device.Address.to_string());
  device.Serial = SerialFromTxt(entries);
  return {std::move(device)};
}

}  // namespace lumora::wled
