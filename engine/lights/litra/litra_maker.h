// Litra lights as one maker of the provider table: the factory, and the provider the facade
// starts and disposes, which owns the HID device list, the fake Beam LX of mock pairing and the
// Litra provider over both.
#pragma once

#include <memory>

#include "engine/base/runtime/task.h"
#include "engine/core/model/environment.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/litra/litra_light_provider.h"
#include "engine/lights/litra/mock_litra.h"
#include "engine/lights/maker.h"
#include "engine/net/hid/udev_hid_device_list.h"

namespace lumora::litra {

inline constexpr char kMakerName[] = "Litra";
// Tests only: exactly "1" keeps this computer's HID devices out of discovery (an empty device
// list, no udev monitor), so a test finds the fake Beam LX of mock pairing and nothing else.
inline constexpr char kTestNoHidVariable[] = "LUMORA_LITRA_TEST_NO_HID";

// The factory of the provider table.
lights::Maker LitraMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &LitraMaker,
    .start_function = "lm_start_litra",
    .places = {.discovery = 30, .usb_access = 10},
    .brand = {core::LightBrand::Litra, "Logi"},
};

// The maker's parts over the given device list instead of this computer's (tests).
lights::MakerParts BuildLitraParts(const lights::MakerServices& services,
                                   std::shared_ptr<hid::IHidDeviceList> devices);

// The facade's handle on the provider: the udev monitor starts with it and stops after it, and
// nothing starts once disposal began.
class LitraHidProvider final : public lights::kit::ProviderHandle<LitraLightProvider, kMakerName> {
 public:
  // `udev` is the list the discovery reads, or null when it reads another (it then has no
  // monitor to run). `mock` outlives the provider, whose links point into it.
  LitraHidProvider(std::shared_ptr<hid::UdevHidDeviceList> udev, std::shared_ptr<MockLitra> mock,
                   std::unique_ptr<LitraLightProvider> provider, core::Executor executor);

  MockLitra& Mock() const { return *mock_; }

 private:
  void StartInner() override;
  core::Task<void> DisposeInnerAsync() override;

  const std::shared_ptr<hid::UdevHidDeviceList> udev_;
  const std::shared_ptr<MockLitra> mock_;
  const core::Executor executor_;
};

}  // namespace lumora::litra
