// How the driver reaches Litra devices through the engine's HID layer: a paced link per device
// (hidraw nodes through their own POSIX link, anything else through the layer), and the
// discovery over the layer's device list.
#pragma once

#include <functional>
#include <memory>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/lights/litra/litra_device.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::litra {

class HidLitraDiscovery;

using LitraLinkOpener = std::function<std::shared_ptr<ILitraLink>(const LitraDevice& device)>;

// What links and discovery need of the engine. The clock paces links and must outlive them.
struct LitraHidContext {
  std::shared_ptr<hid::IHidDeviceList> devices;
  core::Executor blocking;  // the runtime's blocking pool: every device I/O runs there
  core::IClock* clock = nullptr;
};

struct LitraHid {
  static constexpr char kHidrawPrefix[] = "/dev/hidraw";

  // A new paced link; no device I/O until its first operation. A device path that begins with
  // "/dev/hidraw" gets the hidraw link, any other the layer's link at the device's output
  // length. A context without devices or clock is an argument error naming "context".
  static std::shared_ptr<ILitraLink> OpenLink(const LitraDevice& device,
                                              const LitraHidContext& context);
  // OpenLink bound to the context, as a link opener for the provider.
  static LitraLinkOpener LinkOpener(LitraHidContext context);
  // Unsupported devices go to `sightings`; without one they are not reported.
  static std::shared_ptr<HidLitraDiscovery> CreateDiscovery(
      const LitraHidContext& context, std::shared_ptr<core::ILightSightings> sightings = nullptr);
};

}  // namespace lumora::litra
