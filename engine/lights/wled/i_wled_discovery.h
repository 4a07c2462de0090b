// One way of finding WLED devices: the engine's mDNS, a subnet sweep or the app's feed; the
// provider verifies each candidate.
#pragma once

#include "engine/lights/kit/device_discovery.h"
#include "engine/lights/wled/wled_device.h"

namespace lumora::wled {

using IWledDiscovery = lights::kit::IDeviceDiscovery<WledDevice>;

}  // namespace lumora::wled
