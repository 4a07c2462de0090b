// Finding Hue bridges on the local network: what one answer of "_hue._tcp.local" says, the
// discovery interface the provider uses to follow a saved bridge to a new address, and the
// engine's own mDNS discovery.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/kit/mdns_service_discovery.h"
#include "engine/net/discovery/mdns_listener.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::hue {

struct HueDiscoveredBridge {
  std::optional<std::string> BridgeId;  // normalised
  std::string Address;                  // IP address, ":" and the port unless it is 443
  std::string Name = "Hue Bridge";
  friend bool operator==(const HueDiscoveredBridge&, const HueDiscoveredBridge&) = default;
  std::string ToString() const;
  // What de-duplicates bridges: the id when there is one, else the address.
  std::string Key() const { return BridgeId.value_or(Address); }
};

using IHueDiscovery = lights::kit::IDeviceDiscovery<HueDiscoveredBridge>;

struct HueMdns {
  static constexpr char kService[] = "_hue._tcp.local";
  static constexpr int kDefaultPort = 443;

  // Zero or one bridge from the records of one response.
  static std::vector<HueDiscoveredBridge> DevicesFrom(std::span<const net::MdnsRecord> records);
  // The first "bridgeid" value (key in any case) that normalises to a bridge id.
  static std::optional<std::string> BridgeIdFromTxt(const std::vector<std::string>& txt);
  // The address as a URL authority: IPv6 in brackets, ":" and the port unless it is 443.
  static std::string Authority(const std::string& address, int port);
  static std::string KeyOf(const HueDiscoveredBridge& bridge) { return bridge.Key(); }
};

// Browses with the engine's own mDNS listener; a cancelled browse answers what it found.
using MdnsHueDiscovery =
    lights::kit::MdnsServiceDiscovery<IHueDiscovery, HueMdns, lights::kit::OnCancel::kAnswersFound>;

// Asks the bridge maker's cloud discovery endpoint for the bridges of this network; the pairing
// flow uses it only when mDNS found nothing.
class HueCloudDiscovery final : public IHueDiscovery {
 public:
  // The bridge maker's public endpoint, the default of the setting kEndpointSetting.
  static constexpr char kDefaultEndpoint[] = "https://discovery.meethue.com/";
  static constexpr char kEndpointSetting[] = "Hue_CloudDiscoveryUrl";

  // The clock bounds each request by its window and must outlive the discovery.
  HueCloudDiscovery(std::shared_ptr<http::IHttpClient> http, std::string endpoint,
                    core::IClock& clock);
  // A failure, a bad reply or the window running out gives an empty list (and a trace line);
  // the caller's own cancellation propagates.
  core::Task<std::vector<HueDiscoveredBridge>> DiscoverAsync(
      core::Duration window, core::CancellationToken cancel) override;

 private:
  const std::shared_ptr<http::IHttpClient> http_;
  const std::string endpoint_;
  core::IClock& clock_;
};

}  // namespace lumora::hue
