// A maker's discovery interface over any device, for the tests of the makers' kit.
#pragma once

#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::testing {

template <class Device>
class DiscoveryOf {
 public:
  virtual ~DiscoveryOf() = default;
  virtual core::Task<std::vector<Device>> DiscoverAsync(core::Duration window,
                                                        core::CancellationToken token) = 0;
};

}  // namespace lumora::testing
