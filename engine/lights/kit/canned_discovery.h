// The discovery of a mock pairing flow: it ignores the window, waits the mode's step delay and
// hears the canned devices. Nothing is contacted.
#pragma once

#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

template <class Discovery, class Device>
class CannedDiscovery final : public Discovery {
 public:
  // The clock must outlive the discovery.
  CannedDiscovery(core::IClock& clock, core::Duration step_delay, std::vector<Device> devices)
      : clock_(clock), delay_(step_delay), devices_(std::move(devices)) {}

  core::Task<std::vector<Device>> DiscoverAsync(core::Duration,
                                                core::CancellationToken token) override {
    co_await core::Delay(clock_, delay_, token);
    co_return devices_;
  }

 private:
  core::IClock& clock_;
  const core::Duration delay_;
  const std::vector<Device> devices_;
};

}  // namespace lumora::lights::kit
