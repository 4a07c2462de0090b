// Finds the Litra devices present now.
#pragma once

#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/litra_device.h"

namespace lumora::litra {

class ILitraDiscovery {
 public:
  virtual ~ILitraDiscovery() = default;
  // The devices present now. Fails when the devices cannot be listed at all: a failed listing
  // never reads as "no devices".
  virtual core::Task<std::vector<LitraDevice>> DiscoverAsync(core::CancellationToken token) = 0;
  // A hint, raised on any thread, that devices may have come or gone: a sweep may run early.
  virtual core::Event<>& DevicesChanged() = 0;
};

}  // namespace lumora::litra
