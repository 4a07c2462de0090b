/*
 * Wires discovery, the link factory and the light provider over one shared HID device list and
 * returns them as the maker's parts. The environment decides between a fake list and the udev one;
 * after that both take the same path through BuildElgatoUsbParts, which can also be called
 * directly with another list.
 */
#include "engine/lights/elgato/usb/elgato_usb_maker.h"

#include <utility>

#include "engine/net/hid/fake_hid_device_list.h"
#include "engine/net/hid/udev_hid_device_list.h"

namespace lumora::elgato {
namespace {

lights::MakerParts Build(const lights::MakerServices& services) {
  if (services.environment(kUsbTestNoHidVariable) == "1") {
    return BuildElgatoUsbParts(services, std::make_shared<hid::FakeHidDeviceList>());
  }
  // Lists nothing until the first sweep.
  return BuildElgatoUsbParts(services, std::make_shared<hid::UdevHidDeviceList>());
}

}  // namespace

lights::Maker ElgatoUsbMaker() { return {.name = kUsbMakerName, .build = &Build}; }

lights::MakerParts BuildElgatoUsbParts(const lights::MakerServices& services,
                                       std::shared_ptr<hid::IHidDeviceList> devices) {
  auto discovery = std::make_shared<HidElgatoUsbDiscovery>(devices, services.sightings);
  // The list is captured as a shared pointer, but the clock only by address, so the clock must
  // outlive the factory and every link that uses it.
  ElgatoUsbLinkFactory links = [devices, blocking = services.runtime.BlockingExecutor(),
                                clock = &services.clock](const ElgatoUsbDevice& device) {
    return std::static_pointer_cast<IElgatoUsbLink>(
        HidElgatoUsbLink::Create(devices, device.DevicePath, blocking, *clock));
  };
  // The device list outlives the provider: its deleter holds the list.
  std::shared_ptr<ElgatoUsbLightProvider> provider(
      new ElgatoUsbLightProvider(services.lights, std::move(discovery), std::move(links),
                                 services.runtime.GetExecutor(),
                                 services.runtime.BlockingExecutor(), services.clock,
                                 ElgatoUsbLightProvider::Options{.sightings = services.sightings}),
      [devices](ElgatoUsbLightProvider* p) { delete p; });
  // The handle takes over the provider pointer together with its custom deleter.
  return {.provider = std::make_shared<ElgatoUsbProvider>(std::move(provider))};
}

}  // namespace lumora::elgato
