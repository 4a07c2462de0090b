// One way of finding WLED devices: the engine's mDNS, a subnet sweep or the app's feed.
#pragma once

#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/wled/wled_device.h"

namespace lumora::wled {

class IWledDiscovery {
 public:
  virtual ~IWledDiscovery() = default;
  // The candidates found within the window; the provider verifies each.
  virtual core::Task<std::vector<WledDevice>> DiscoverAsync(core::Duration window,
                                                            core::CancellationToken token) = 0;
};

}  // namespace lumora::wled
