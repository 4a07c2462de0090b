// A maker's discovery over the engine's own mDNS listener: one timed browse of the maker's service
// (net::MdnsBrowser), one device per key, the later answer winning. `Service` is the maker's
// reading of its answers, all static:
//   kService                                     the service browsed ("_elg._tcp.local")
//   std::vector<Device> DevicesFrom(records)     the devices of one response
//   Key KeyOf(const Device&)                     what makes two answers the same device (the
//                                                address when the maker names none)
// MdnsDeviceOf reads what every such device carries (address, port, name) out of one answer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/net/discovery/mdns.h"
#include "engine/net/discovery/mdns_browser.h"
#include "engine/net/discovery/mdns_listener.h"

namespace lumora::lights::kit {

// What a cancelled browse answers.
enum class OnCancel {
  kThrows,        // OperationCanceled
  kAnswersFound,  // the devices found until then
};

// The mark an answer about the service carries: its name without the domain ("_elg._tcp").
constexpr std::string_view MdnsMark(std::string_view service) {
  return service.substr(0, service.rfind(".local"));
}

// The device of one answer that mentions the service's mark and carries an address: its port the
// SRV's (the device's kDefaultPort without one, or for 0), its name the instance label, else the
// address.
template <class Device>
std::optional<Device> MdnsDeviceOf(std::span<const net::Mdns::Record> records,
                                   std::string_view service) {
  if (!net::Mdns::Mentions(records, MdnsMark(service))) return std::nullopt;
  const auto address = net::Mdns::FirstAddress(records);
  if (!address) return std::nullopt;
  Device device;
  device.Address = *address;
  const auto srv = net::Mdns::ServiceSrv(records, service);
  device.Port = srv && srv->Port() != 0 ? srv->Port() : Device::kDefaultPort;
  device.Name = net::Mdns::InstanceLabel(records, service).value_or(device.Address.to_string());
  return device;
}

template <class Discovery, class Service, OnCancel kCancel>
class MdnsServiceDiscovery final : public Discovery {
 public:
  using Device =
      typename decltype(Service::DevicesFrom(std::span<const net::Mdns::Record>()))::value_type;

  // The listener and the clock must outlive the discovery.
  MdnsServiceDiscovery(net::MdnsListener& listener, core::IClock& clock)
      : listener_(listener), clock_(clock) {}

  core::Task<std::vector<Device>> DiscoverAsync(core::Duration window,
                                                core::CancellationToken token) override {
    std::vector<Device> devices = co_await net::MdnsBrowser::BrowseAsync(
        listener_, std::string(Service::kService),
        [](const net::MdnsListener::Records& records) { return Service::DevicesFrom(records); },
        [](const Device& device) {
          if constexpr (requires { Service::KeyOf(device); }) {
            return Service::KeyOf(device);
          } else {
            return device.Address.to_string();
          }
        },
        window, token, clock_);
    if constexpr (kCancel == OnCancel::kThrows) token.ThrowIfCancellationRequested();
    co_return devices;
  }

 private:
  net::MdnsListener& listener_;
  core::IClock& clock_;
};

}  // namespace lumora::lights::kit
