// Elgato USB lights as one maker of the provider table: the factory, and the provider the facade
// starts and disposes, which owns the HID device list the discovery and links read.
#pragma once

#include <memory>

#include "engine/lights/elgato/elgato_maker.h"
#include "engine/lights/elgato/usb/elgato_usb_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::elgato {

inline constexpr char kUsbMakerName[] = "Elgato USB";
// Tests only: exactly "1" keeps this computer's HID devices out (an empty device list), so no
// test ever drives a light plugged into the machine.
inline constexpr char kUsbTestNoHidVariable[] = "LUMORA_ELGATO_USB_TEST_NO_HID";

// The factory of the provider table.
lights::Maker ElgatoUsbMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kUsbMaker{
    .name = kUsbMakerName,
    .factory = &ElgatoUsbMaker,
    .start_function = "lm_start_elgato_usb",
    .places = {.discovery = 20, .usb_access = 20},
    .brand = kMaker.brand,
};

// The maker's parts over the given device list instead of this computer's (tests).
lights::MakerParts BuildElgatoUsbParts(const lights::MakerServices& services,
                                       std::shared_ptr<hid::IHidDeviceList> devices);

// The facade's handle on the provider.
using ElgatoUsbProvider = lights::kit::ProviderHandle<ElgatoUsbLightProvider, kUsbMakerName>;

}  // namespace lumora::elgato
