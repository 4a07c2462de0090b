/*
 * Builds links and discovery from one context. OpenLink picks the transport by device path and
 * wraps it in a pacing link, and LinkOpener packs the same call for later use.
 */
#include "engine/lights/litra/litra_hid.h"

#include <string_view>

#include "engine/core/model/argument_error.h"
#include "engine/lights/litra/hid_litra_discovery.h"
#include "engine/lights/litra/hid_litra_link.h"
#include "engine/lights/litra/hidraw_litra_link.h"
#include "engine/lights/litra/paced_litra_link.h"

namespace lumora::litra {

std::shared_ptr<ILitraLink> LitraHid::OpenLink(const LitraDevice& device,
                                               const LitraHidContext& context) {
  if (!context.devices || context.clock == nullptr) throw core::ArgumentNullError("context");
  std::shared_ptr<ILitraLink> inner;
  if (std::string_view(device.DevicePath).starts_with(kHidrawPrefix)) {
    inner = HidrawLitraLink::Create(device.DevicePath, context.blocking);
  } else {
    inner = HidLitraLink::Create(context.devices, device.DevicePath, device.OutputReportLength,
                                 context.blocking);
  }
  // Both transports get the same pacing, so callers need not know which one they hold.
  return std::make_shared<PacedLitraLink>(std::move(inner), *context.clock);
}

LitraLinkOpener LitraHid::LinkOpener(LitraHidContext context) {
  // Checked here as well, so a bad context fails when the opener is made, not at the first device.
  if (!context.devices || context.clock == nullptr) throw core::ArgumentNullError("context");
  // The context is held by value, which keeps the device list alive; the clock is only a pointer.
  return [context = std::move(context)](const LitraDevice& device) {
    return OpenLink(device, context);
  };
}

std::shared_ptr<HidLitraDiscovery> LitraHid::CreateDiscovery(
    const LitraHidContext& context, std::shared_ptr<core::ILightSightings> sightings) {
  // No clock is required, as discovery is not given one.
  if (!context.devices) throw core::ArgumentNullError("context");
  return std::make_shared<HidLitraDiscovery>(context.devices, context.blocking,
                                             std::move(sightings));
}

}  // namespace lumora::litra
