// The light contract for Elgato lights on USB: the provider over the HID device list, with a fake
// Key Light Air MK.2 plugged in that answers the light's own reports.
#include "engine/lights/elgato/usb/elgato_usb_discovery.h"
#include "engine/lights/elgato/usb/elgato_usb_light_provider.h"
#include "engine/lights/elgato/usb/elgato_usb_link.h"
#include "testing/hid/fake_elgato_usb_light.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

class ElgatoUsbBed final : public MakerBed {
 public:
  // A read the light never answers holds a thread: one more than the pool's two.
  ElgatoUsbBed() : MakerBed(std::make_unique<PoolContractTime>(3)) {
    auto sightings = std::make_shared<RecordingSightings>();
    provider_ = std::make_unique<elgato::ElgatoUsbLightProvider>(
        Lights(), std::make_shared<elgato::HidElgatoUsbDiscovery>(devices_, sightings),
        [this](const elgato::ElgatoUsbDevice& device) {
          return std::static_pointer_cast<elgato::IElgatoUsbLink>(elgato::HidElgatoUsbLink::Create(
              devices_, device.DevicePath, Time().Executor(), Time().Clock()));
        },
        Time().Executor(), Time().Executor(), Time().Clock(),
        elgato::ElgatoUsbLightProvider::Options{.sightings = sightings});
  }

  void Start() override {
    fake_ = devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
    provider_->Start();
  }
  std::vector<int> Written() override {
    std::vector<std::string> bodies;
    for (const auto& message : fake_->TextRequests()) {
      if (message.text.find("\"lights\"") != std::string::npos) bodies.push_back(message.text);
    }
    return Percents(NumbersAfter(bodies, "brightness"));
  }
  std::size_t Heard() override { return fake_->Messages().size(); }
  void SetAway(bool) override {}
  void HoldAnswers() override { fake_->SetScript({.silent = true}); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    return {.never_unavailable =
                "an unplugged Elgato USB light leaves the light list within a "
                "sweep and is listed again when plugged back in",
            .no_removal =
                "a USB light is this computer's own device: it is listed while plugged "
                "in"};
  }

 private:
  std::shared_ptr<FakeElgatoUsbDevices> devices_ = std::make_shared<FakeElgatoUsbDevices>();
  std::shared_ptr<FakeElgatoUsbLight> fake_;
  std::unique_ptr<elgato::ElgatoUsbLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(ElgatoUsb, ElgatoUsbBed);

}  // namespace
}  // namespace lumora::testing
