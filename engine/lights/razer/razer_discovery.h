// Finding Key Light Chroma lights on the local network: the readers of their "_wled._tcp" mDNS
// answers (told apart from WLED devices by port or TXT data), and the sweep of given subnets for
// hosts that complete the opening exchange on port 10003.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/kit/mdns_service_discovery.h"
#include "engine/lights/razer/razer_device.h"
#include "engine/lights/razer/razer_light_connection.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_listener.h"
#include "engine/net/discovery/subnet_scanner.h"

namespace lumora::razer {

// The product type and id a light announced in its TXT data, as read; sightings carry them in
// the shared payload record, which keeps only values of known shapes.
struct RazerTxtPayload {
  std::optional<std::string> ProductType;
  std::optional<std::string> ProductId;

  // None when neither is given.
  static std::optional<RazerTxtPayload> Create(std::optional<std::string> product_type,
                                               std::optional<std::string> product_id);
  friend bool operator==(const RazerTxtPayload&, const RazerTxtPayload&) = default;
};

struct RazerDiscoveredDevice {
  static constexpr char kSweptName[] = "Razer Key Light Chroma";

  std::string Name;
  boost::asio::ip::address Address;
  std::int32_t Port = 10003;
  std::optional<std::string> Serial;
  std::optional<RazerTxtPayload> Txt;

  friend bool operator==(const RazerDiscoveredDevice&, const RazerDiscoveredDevice&) = default;
};

using IRazerDiscovery = lights::kit::IDeviceDiscovery<RazerDiscoveredDevice>;

struct RazerMdns {
  static constexpr char kService[] = "_wled._tcp.local";

  // Zero or one light from the records of one response.
  static std::vector<RazerDiscoveredDevice> DevicesFrom(std::span<const net::Mdns::Record> records);
  static std::optional<std::string> SerialFromTxt(std::span<const std::string> txt);
  static std::optional<RazerTxtPayload> ProductFromTxt(std::span<const std::string> txt);
  // The first twelve hexadecimal digits as AA:BB:CC:DD:EE:FF; other characters are skipped.
  static std::optional<std::string> FormatMac(std::string_view text);
  // One light per address.
  static std::string KeyOf(const RazerDiscoveredDevice& device) {
    return device.Address.to_string();
  }
};

// The browse of "_wled._tcp.local" on the engine's mDNS listener; cancellation surfaces as
// OperationCanceled.
using RazerMdnsDiscovery =
    lights::kit::MdnsServiceDiscovery<IRazerDiscovery, RazerMdns, lights::kit::OnCancel::kThrows>;

class SubnetScanRazerDiscovery final : public IRazerDiscovery {
 public:
  static constexpr int kParallelism = 64;
  using SubnetsProvider = std::function<std::vector<std::string>()>;
  using Connector = std::function<core::Task<std::shared_ptr<IRazerLightConnection>>(
      boost::asio::ip::address, std::uint16_t, core::CancellationToken)>;
  using Recognizer = std::function<core::Task<std::optional<RazerDiscoveredDevice>>(
      boost::asio::ip::address_v4, core::CancellationToken)>;

  // Missing connector, recogniser or probe: the TCP link, RecognizeRazerAsync and the scanner's
  // connect test, all on the clock.
  SubnetScanRazerDiscovery(SubnetsProvider subnets, core::IClock& clock, Connector connector = {},
                           Recognizer recognizer = {}, net::SubnetScanner::Probe probe = {});

  core::Task<std::vector<RazerDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override;
  // The same, counting the hosts and the ended probes into `progress`.
  core::Task<std::vector<RazerDiscoveredDevice>> SweepAsync(
      core::Duration duration, core::CancellationToken token,
      std::shared_ptr<net::SubnetScanner::Progress> progress);
  // A light that acknowledges both opening frames; failures propagate.
  core::Task<std::optional<RazerDiscoveredDevice>> RecognizeRazerAsync(
      boost::asio::ip::address_v4 address, core::CancellationToken token);

 private:
  const SubnetsProvider subnets_;
  core::IClock& clock_;
  const Connector connector_;
  const Recognizer recognizer_;
  const net::SubnetScanner::Probe probe_;
};

}  // namespace lumora::razer
