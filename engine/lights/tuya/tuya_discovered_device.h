// One Tuya device heard on the network, and the discovery interface the provider and the
// pairing flow hold (mock pairing puts canned devices behind it).
#pragma once

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {

struct TuyaDiscoveredDevice {
  std::string DevId;
  boost::asio::ip::address Address;
  // None for a version this driver does not speak (3.1) or none announced.
  std::optional<TuyaVersion> Version;
  std::optional<std::string> ProductKey;
  // The version text exactly as announced.
  std::optional<std::string> AnnouncedVersion;

  std::string ToString() const;
  friend bool operator==(const TuyaDiscoveredDevice&, const TuyaDiscoveredDevice&) = default;
};

// One entry per device id heard within the duration, in the order each id was first heard,
// holding its last broadcast. The caller's cancellation is OperationCanceled; the end of the
// duration is not an error.
using ITuyaDiscovery = lights::kit::IDeviceDiscovery<TuyaDiscoveredDevice>;

}  // namespace lumora::tuya
