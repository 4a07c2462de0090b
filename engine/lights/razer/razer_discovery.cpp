#include "engine/lights/razer/razer_discovery.h"

#include <algorithm>
#include <cctype>

#include "engine/base/text/ascii_case.h"
#include "engine/lights/razer/razer_key_light_client.h"
#include "engine/net/discovery/wled_service.h"

namespace lumora::razer {

using text::EqualsIgnoreAsciiCase;
using text::StartsWithIgnoreAsciiCase;

std::optional<RazerTxtPayload> RazerTxtPayload::Create(std::optional<std::string> product_type,
                                                       std::optional<std::string> product_id) {
  if (product_type && product_type->empty()) product_type.reset();
  if (product_id && product_id->empty()) product_id.reset();
  if (!product_type && !product_id) return std::nullopt;
  return RazerTxtPayload{std::move(product_type), std::move(product_id)};
}

std::optional<std::string> RazerMdns::FormatMac(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (digits.size() == 12) break;
  }
  if (digits.size() < 12) return std::nullopt;
  std::string mac;
  for (std::size_t i = 0; i < 12; i += 2) {
    if (i > 0) mac += ':';
    mac += digits.substr(i, 2);
  }
  return mac;
}

std::optional<std::string> RazerMdns::SerialFromTxt(std::span<const std::string> txt) {
  for (const std::string& entry : txt) {
    if (!StartsWithIgnoreAsciiCase(entry, "mac=")) continue;
    if (auto mac = FormatMac(std::string_view(entry).substr(4))) return mac;
  }
  for (const std::string& entry : txt) {
    const std::size_t at = text::FindIgnoreAsciiCase(entry, "MAC_");
    if (at == std::string_view::npos) continue;
    if (auto mac = FormatMac(std::string_view(entry).substr(at + 4))) return mac;
  }
  return std::nullopt;
}

std::optional<RazerTxtPayload> RazerMdns::ProductFromTxt(std::span<const std::string> txt) {
  for (const std::string& entry : txt) {
    if (entry.size() < 7 || !StartsWithIgnoreAsciiCase(entry, "EXDATA=")) continue;
    std::optional<std::string> type;
    std::optional<std::string> id;
    std::string_view rest = std::string_view(entry).substr(7);
    for (;;) {
      const std::size_t amp = rest.find('&');
      const std::string_view part = rest.substr(0, amp);
      if (StartsWithIgnoreAsciiCase(part, "producttype_")) {
        type = std::string(part.substr(12));
      } else if (StartsWithIgnoreAsciiCase(part, "pid_")) {
        id = std::string(part.substr(4));
      }
      if (amp == std::string_view::npos) break;
      rest = rest.substr(amp + 1);
    }
    return RazerTxtPayload::Create(std::move(type), std::move(id));
  }
  return std::nullopt;
}

std::vector<RazerDiscoveredDevice> RazerMdns::DevicesFrom(
    std::span<const net::Mdns::Record> records) {
  if (!net::Mdns::Mentions(records, "_wled._tcp")) return {};
  const std::optional<net::Mdns::Record> srv = net::Mdns::ServiceSrv(records, kService);
  const std::vector<std::string> txt = net::Mdns::TxtStrings(records, [&](std::string_view owner) {
    return !srv || EqualsIgnoreAsciiCase(owner, srv->Name());
  });
  if (!net::WledService::IsRazer(txt, srv ? srv->Port() : 0)) return {};
  const bool has_target = srv && srv->Target() && !srv->Target()->empty();
  const auto a = std::find_if(records.begin(), records.end(), [&](const auto& r) {
    return r.Type() == net::Mdns::kTypeA && r.Address() &&
           (!has_target || EqualsIgnoreAsciiCase(r.Name(), *srv->Target()));
  });
  if (a == records.end()) return {};
  RazerDiscoveredDevice device;
  device.Address = *a->Address();
  device.Port = srv && srv->Port() != 0 ? srv->Port() : RazerDevice::kControlPort;
  if (srv) {
    device.Name = net::Mdns::FirstLabel(srv->Name());
  } else if (auto label = net::Mdns::InstanceLabel(records, kService)) {
    device.Name = *label;
  }
  if (device.Name.empty()) device.Name = device.Address.to_string();
  device.Serial = SerialFromTxt(txt);
  device.Txt = ProductFromTxt(txt);
  return {std::move(device)};
}

SubnetScanRazerDiscovery::SubnetScanRazerDiscovery(SubnetsProvider subnets, core::IClock& clock,
                                                   Connector connector, Recognizer recognizer,
                                                   net::SubnetScanner::Probe probe)
    : subnets_(std::move(subnets)),
      clock_(clock),
      connector_(connector ? std::move(connector)
                           : Connector([&clock](boost::asio::ip::address address,
                                                std::uint16_t port, core::CancellationToken token)
                                           -> core::Task<std::shared_ptr<IRazerLightConnection>> {
                               co_return co_await TcpRazerLightConnection::ConnectAsync(
                                   address, port, clock, std::move(token));
                             })),
      recognizer_(std::move(recognizer)),
      probe_(std::move(probe)) {}

core::Task<std::optional<RazerDiscoveredDevice>> SubnetScanRazerDiscovery::RecognizeRazerAsync(
    boost::asio::ip::address_v4 address, core::CancellationToken token) {
  std::optional<std::string> mac = co_await RazerKeyLightClient::ProbeAsync(
      co_await connector_(address, RazerDevice::kControlPort, token), clock_, true, token);
  co_return RazerDiscoveredDevice{RazerDiscoveredDevice::kSweptName, address,
                                  RazerDevice::kControlPort, std::move(mac), std::nullopt};
}

core::Task<std::vector<RazerDiscoveredDevice>> SubnetScanRazerDiscovery::DiscoverAsync(
    core::Duration duration, core::CancellationToken token) {
  co_return co_await SweepAsync(duration, std::move(token), nullptr);
}

core::Task<std::vector<RazerDiscoveredDevice>> SubnetScanRazerDiscovery::SweepAsync(
    core::Duration duration, core::CancellationToken token,
    std::shared_ptr<net::SubnetScanner::Progress> progress) {
  std::vector<std::string> subnets = subnets_ ? subnets_() : std::vector<std::string>{};
  if (subnets.empty()) co_return std::vector<RazerDiscoveredDevice>{};
  const core::CancellationSource within = core::CancellationSource::Linked({token});
  within.CancelAfter(clock_, duration);
  net::SubnetScanner::Recognizer<RazerDiscoveredDevice> recognize =
      recognizer_ ? recognizer_
                  : net::SubnetScanner::Recognizer<RazerDiscoveredDevice>(
                        [this](boost::asio::ip::address_v4 host, core::CancellationToken t) {
                          return RecognizeRazerAsync(host, std::move(t));
                        });
  co_return co_await net::SubnetScanner::ScanAsync<RazerDiscoveredDevice>(
      std::move(subnets), RazerDevice::kControlPort, std::move(recognize), probe_, kParallelism,
      std::nullopt, within.Token(), clock_, std::move(progress));
}

}  // namespace lumora::razer
