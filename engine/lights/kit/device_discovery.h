// One way a maker finds its devices (its own mDNS browse, a subnet sweep, the app's feed, a
// broadcast listener): the devices found within the window.
#pragma once

#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

template <class Device>
class IDeviceDiscovery {
 public:
  virtual ~IDeviceDiscovery() = default;
  virtual core::Task<std::vector<Device>> DiscoverAsync(core::Duration window,
                                                        core::CancellationToken token) = 0;
};

}  // namespace lumora::lights::kit
