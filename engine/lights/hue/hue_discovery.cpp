/*
 * Finds Hue bridges in two ways: by reading the records of an mDNS response, and by asking a cloud
 * endpoint over HTTP. Both paths produce the same bridge structure with a normalised id, which
 * stays empty when none is valid. The mDNS part is pure parsing without state; the cloud part is a
 * coroutine that turns its failures into an empty list.
 */
#include "engine/lights/hue/hue_discovery.h"

#include <boost/asio/ip/address.hpp>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/text/ascii_case.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_bridge_id.h"
#include "engine/lights/hue/hue_records.h"
#include "engine/net/discovery/mdns.h"

namespace lumora::hue {

std::string HueDiscoveredBridge::ToString() const {
  return "HueDiscoveredBridge { BridgeId = " + BridgeId.value_or("") + ", Address = " + Address +
         ", Name = " + Name + " }";
}

std::optional<std::string> HueMdns::BridgeIdFromTxt(const std::vector<std::string>& txt) {
  for (const std::string& entry : txt) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (!text::EqualsIgnoreAsciiCase(std::string_view(entry).substr(0, eq), "bridgeid")) continue;
    // A value that does not normalise does not end the search, so a later valid entry still
    // counts.
    if (auto id = HueBridgeId::Normalise(std::string_view(entry).substr(eq + 1))) return id;
  }
  return std::nullopt;
}

std::string HueMdns::Authority(const std::string& address, int port) {
  // A colon occurs in IPv6 literals but not in IPv4 ones. "fe80::1" with port 8443 gives
  // "[fe80::1]:8443"; without brackets the port would read as part of the address.
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return port == kDefaultPort ? host : host + ":" + std::to_string(port);
}

std::vector<HueDiscoveredBridge> HueMdns::DevicesFrom(std::span<const net::MdnsRecord> records) {
  if (!net::Mdns::Mentions(records, "_hue._tcp")) return {};
  const auto address = net::Mdns::FirstAddress(records);
  if (!address) return {};
  const std::vector<std::string> txt = net::Mdns::TxtStrings(records);
  int port = kDefaultPort;
  // A missing SRV record or one with port 0 leaves the default 443.
  if (auto srv = net::Mdns::ServiceSrv(records, kService); srv && srv->Port() != 0) {
    port = srv->Port();
  }
  HueDiscoveredBridge bridge;
  bridge.BridgeId = BridgeIdFromTxt(txt);
  bridge.Address = Authority(address->to_string(), port);
  if (auto label = net::Mdns::InstanceLabel(records, kService)) bridge.Name = *label;
  return {bridge};
}

HueCloudDiscovery::HueCloudDiscovery(std::shared_ptr<http::IHttpClient> http, std::string endpoint,
                                     core::IClock& clock)
    : http_(std::move(http)), endpoint_(std::move(endpoint)), clock_(clock) {}

core::Task<std::vector<HueDiscoveredBridge>> HueCloudDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken cancel) {
  // The linked source is cancelled by the caller or by the window, whichever comes first, and ends
  // the request either way.
  const auto limit = core::CancellationSource::Linked({cancel});
  limit.CancelAfter(clock_, window);
  std::vector<HueCloudBridge> listed;
  std::string failure;
  try {
    const http::HttpResponse response =
        co_await http_->SendAsync(http::HttpRequest{.url = endpoint_}, limit.Token());
    http::EnsureSuccess(response, endpoint_);
    const boost::json::value root = json::Parse(response.body);
    // A body of JSON null counts as an empty list and not as a failure.
    if (!root.is_null()) listed = HueJsonContext::ReadCloudBridges(response.body);
  } catch (const core::OperationCanceled&) {
    // Both causes arrive as the same exception. The caller's own token tells them apart: its
    // cancellation goes on up, a timeout becomes a failure text.
    if (cancel.IsCancellationRequested()) throw;
    failure = "no answer within the window";
  } catch (const http::HttpError& e) {
    failure = e.what();
  } catch (const http::HttpStatusError& e) {
    failure = e.what();
  } catch (const json::JsonError& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    core::Trace::WriteLine("[Hue] cloud discovery failed: " + failure);
    co_return std::vector<HueDiscoveredBridge>{};
  }
  std::vector<HueDiscoveredBridge> out;
  for (const HueCloudBridge& b : listed) {
    if (!b.InternalIpAddress) continue;
    boost::system::error_code ec;
    (void)boost::asio::ip::make_address(*b.InternalIpAddress, ec);
    // The error code overload reports a host name such as "bridge.local" here without throwing,
    // and that entry alone is skipped.
    if (ec) continue;
    // An invalid id leaves BridgeId empty but keeps the bridge, whose key is then its address.
    out.push_back(HueDiscoveredBridge{.BridgeId = HueBridgeId::Normalise(b.Id),
                                      .Address = *b.InternalIpAddress,
                                      .Name = "Hue Bridge"});
  }
  co_return out;
}

}  // namespace lumora::hue
