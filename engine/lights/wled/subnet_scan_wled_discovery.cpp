/*
 * Sweeps IPv4 subnets and asks hosts for their WLED state and info to tell which are WLED devices.
 * DiscoverAsync is SweepAsync without the counters; SweepAsync hands the scanner a recogniser that
 * runs RecognizeWith for a host. RecognizeAsync runs the same check on one address without a
 * sweep.
 */
#include "engine/lights/wled/subnet_scan_wled_discovery.h"

#include <stdexcept>

#include "engine/base/text/ascii_blank.h"
#include "engine/lights/wled/wled_client.h"

namespace lumora::wled {

SubnetScanWledDiscovery::SubnetScanWledDiscovery(SubnetsFn subnets,
                                                 std::shared_ptr<http::IHttpClient> http,
                                                 core::IClock& clock, Options options)
    : subnets_(std::move(subnets)),
      http_(std::move(http)),
      clock_(clock),
      options_(std::move(options)) {
  if (!http_) throw std::invalid_argument("http");
}

core::Task<std::optional<WledDevice>> SubnetScanWledDiscovery::RecognizeAsync(
    boost::asio::ip::address_v4 address, core::CancellationToken token) {
  co_return co_await RecognizeWith(http_, options_.port, options_.sightings, address,
                                   std::move(token));
}

core::Task<std::optional<WledDevice>> SubnetScanWledDiscovery::RecognizeWith(
    std::shared_ptr<http::IHttpClient> http, int port,
    std::shared_ptr<core::ILightSightings> sightings, boost::asio::ip::address_v4 address,
    core::CancellationToken token) {
  const WledDevice probe{.Address = address, .Port = port};
  WledClient client(std::move(http), probe);
  const std::optional<WledStateInfo> reply =
      co_await client.GetStateAndInfoAsync(probe.Address, token);
  // Two different gaps end here: a literal null body gives no reply at all, and a reply such as
  // {"state":{}} has no info.
  if (!reply || !reply->Info) co_return std::nullopt;
  const WledInfo& info = *reply->Info;
  // A usable MAC alone decides that the host is a device, since it becomes the serial; a blank
  // name is replaced by the address text.
  if (std::optional<std::string> mac = WledMac::Normalise(info.Mac)) {
    co_return WledDevice{.Name = text::IsAsciiBlank(info.Name) ? address.to_string() : *info.Name,
                         .Address = address,
                         .Port = port,
                         .Serial = std::move(mac)};
  }
  // A version together with an LED count marks a WLED reply whose MAC is missing or unusable. It
  // is reported as unsupported instead of being dropped silently; any other JSON yields nothing.
  if (info.Version && info.Leds && info.Leds->Count) {
    if (sightings) {
      sightings->Report(core::LightBrand::Wled, core::SightingKind::Unsupported, std::nullopt,
                        core::SightingStage::Discovery, InfoPayload(info), nullptr);
    }
  }
  co_return std::nullopt;
}

core::Task<std::vector<WledDevice>> SubnetScanWledDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  Sweep sweep = co_await SweepAsync(window, std::move(token));
  co_return std::move(sweep.devices);
}

core::Task<SubnetScanWledDiscovery::Sweep> SubnetScanWledDiscovery::SweepAsync(
    core::Duration window, core::CancellationToken token) {
  std::vector<std::string> subnets = subnets_ ? subnets_() : std::vector<std::string>{};
  // No subnet function and an empty list end alike: nothing is scanned and both counters stay 0.
  if (subnets.empty()) co_return Sweep{};
  // The window cancels this linked source, not the caller's token, while a cancelled caller's
  // token still ends the sweep.
  const core::CancellationSource linked = core::CancellationSource::Linked({token});
  linked.CancelAfter(clock_, window);
  // Copies, not this: a worker may finish its probe after a cancelled sweep returned.
  net::SubnetScanner::Recognizer<WledDevice> recognize =
      [http = http_, port = options_.port, sightings = options_.sightings](
          boost::asio::ip::address_v4 host, core::CancellationToken t) {
        return RecognizeWith(http, port, sightings, host, std::move(t));
      };
  auto progress = std::make_shared<net::SubnetScanner::Progress>();
  Sweep sweep;
  sweep.devices = co_await net::SubnetScanner::ScanAsync<WledDevice>(
      std::move(subnets), options_.port, std::move(recognize), options_.port_probe, kParallelism,
      std::nullopt, linked.Token(), clock_, progress);
  linked.Cancel();  // releases the pending window
  // Read after the scan has returned; probed below hosts means the sweep was cut short.
  sweep.hosts = progress->total.load();
  sweep.probed = progress->probed.load();
  co_return sweep;
}

}  // namespace lumora::wled
