// A maker's discovery interface over any device, for the tests of the makers' kit.
#pragma once

#include "engine/lights/kit/device_discovery.h"

namespace lumora::testing {

template <class Device>
using DiscoveryOf = lights::kit::IDeviceDiscovery<Device>;

}  // namespace lumora::testing
