#include "engine/lights/litra/litra_maker.h"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/lights/litra/hid_litra_discovery.h"
#include "engine/lights/litra/litra_hid.h"
#include "engine/lights/litra/mock_litra_test_hook.h"
#include "engine/net/hid/fake_hid_device_list.h"

namespace lumora::litra {
namespace {

// A test program that watches the fake defines the hook; the app does not, and then the fake
// has no observer at all.
MockLitra::ReportObserver TestObserver() {
  void* symbol = ::dlsym(RTLD_DEFAULT, LUMORA_MOCK_LITRA_TEST_HOOK_NAME);
  if (symbol == nullptr) return {};
  const auto hook = reinterpret_cast<lumora_mock_litra_test_hook>(symbol);
  return [hook](std::span<const std::uint8_t> report, const FakeLitraDevice::State& state) {
    hook(report.data(), report.size(), state.Lumens, state.Kelvin, state.BacklightPercent,
         state.On ? 1 : 0);
  };
}

lights::MakerParts Build(const lights::MakerServices& services) {
  if (services.environment(kTestNoHidVariable) == "1") {
    return BuildLitraParts(services, std::make_shared<hid::FakeHidDeviceList>());
  }
  // Opens nothing until the first sweep lists the devices, and watches only once started.
  return BuildLitraParts(services, std::make_shared<hid::UdevHidDeviceList>());
}

}  // namespace

lights::Maker LitraMaker() { return {.name = kMakerName, .build = &Build}; }

lights::MakerParts BuildLitraParts(const lights::MakerServices& services,
                                   std::shared_ptr<hid::IHidDeviceList> devices) {
  // Only this computer's list has a monitor to run.
  auto udev = std::dynamic_pointer_cast<hid::UdevHidDeviceList>(devices);
  const LitraHidContext context{std::move(devices), services.runtime.BlockingExecutor(),
                                &services.clock};
  // Present while "Debug_MockPairing" is on; the mode outlives every part built here.
  auto mock = std::make_shared<MockLitra>(
      [mode = &services.mock_pairing] { return mode->Enabled(); },
      services.runtime.BlockingExecutor(), LitraHid::LinkOpener(context), TestObserver());
  auto discovery = std::make_shared<MockLitra::Discovery>(
      LitraHid::CreateDiscovery(context, services.sightings), mock);
  auto provider = std::make_unique<LitraLightProvider>(
      services.lights, std::move(discovery), mock->LinkOpener(), services.runtime.GetExecutor(),
      services.clock,
      LitraLightProvider::Options{.settings = services.settings, .sightings = services.sightings});
  return {.provider = std::make_shared<LitraHidProvider>(std::move(udev), std::move(mock),
                                                         std::move(provider),
                                                         services.runtime.GetExecutor())};
}

LitraHidProvider::LitraHidProvider(std::shared_ptr<hid::UdevHidDeviceList> udev,
                                   std::shared_ptr<MockLitra> mock,
                                   std::unique_ptr<LitraLightProvider> provider,
                                   core::Executor executor)
    // The provider's deleter holds the mock, so the provider goes first.
    : ProviderHandle(std::shared_ptr<LitraLightProvider>(
          provider.release(), [mock](LitraLightProvider* p) { delete p; })),
      udev_(std::move(udev)),
      mock_(std::move(mock)),
      executor_(std::move(executor)) {}

// Under the handle's lock: disposal cannot begin in between and leave a monitor running.
void LitraHidProvider::StartInner() {
  if (udev_) udev_->StartMonitor(executor_);
  provider_->Start();
}

core::Task<void> LitraHidProvider::DisposeInnerAsync() {
  co_await provider_->DisposeAsync();
  if (udev_) co_await udev_->DisposeAsync();
}

}  // namespace lumora::litra
