// What a maker offers the user's subnet scan: one sweep of one IPv4 subnet for its devices,
// each found device handed to its running provider.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights {

struct SubnetSweepResult {
  std::size_t found = 0;     // devices found, known to the provider or not
  std::uint64_t hosts = 0;   // of the subnet
  std::uint64_t probed = 0;  // whose port probe ended before the sweep did
};

class ISubnetSweep {
 public:
  virtual ~ISubnetSweep() = default;
  // How long one recognition of a host may take; with the probes' pace it sets the window.
  virtual core::Duration RecognitionTime() const = 0;
  // Sweeps the subnet within the window and hands every device found to the provider, one after
  // another; ends early when the provider stops.
  virtual core::Task<SubnetSweepResult> SweepAsync(std::string subnet, core::Duration window) = 0;
};

}  // namespace lumora::lights
