// One way of finding Elgato network lights: the engine's mDNS, a subnet sweep or the app's feed.
#pragma once

#include "engine/lights/elgato/elgato_device.h"
#include "engine/lights/kit/device_discovery.h"

namespace lumora::elgato {

using IElgatoDiscovery = lights::kit::IDeviceDiscovery<ElgatoDevice>;

}  // namespace lumora::elgato
