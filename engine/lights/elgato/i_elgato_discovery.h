// One way of finding Elgato network lights: the engine's mDNS, a subnet sweep or the app's feed.
#pragma once

#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/elgato_device.h"

namespace lumora::elgato {

class IElgatoDiscovery {
 public:
  virtual ~IElgatoDiscovery() = default;
  // The devices found within the window.
  virtual core::Task<std::vector<ElgatoDevice>> DiscoverAsync(core::Duration window,
                                                              core::CancellationToken token) = 0;
};

}  // namespace lumora::elgato
