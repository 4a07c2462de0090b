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
  auto device = lights::kit::MdnsDeviceOf<WledDevice>(records, kService);
  if (!device) return {};
  const std::vector<std::string> entries = net::Mdns::TxtStrings(records);
  // The default port is never Razer's, so the answer's own port decides as its SRV would.
  if (net::WledService::IsRazer(entries, device->Port)) return {};
  device->Serial = SerialFromTxt(entries);
  return {std::move(*device)};
}

}  // namespace lumora::wled
