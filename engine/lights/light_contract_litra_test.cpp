// The light contract for Litra lights: the provider on virtual time over the HID device list,
// with a fake Litra Beam plugged in that answers HID++ as the light does.
#include <atomic>
#include <map>

#include "engine/lights/litra/hid_litra_discovery.h"
#include "engine/lights/litra/litra_hid.h"
#include "engine/lights/litra/litra_light_provider.h"
#include "engine/lights/litra/litra_light_writer.h"
#include "testing/hid/fake_litra.h"
#include "testing/hid/scripted_hid_device_list.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

// Puts the Litra provider through the shared light contract without waiting in real time. The
// provider finds the light through the scripted device list, opens a link to it and writes HID
// reports, which the fake keeps in a log. The bed turns logged reports back into levels by
// comparing them with reports built by the real writer.
constexpr int kBeam = 0xC901;

class LitraBed final : public MakerBed {
 public:
  LitraBed() : MakerBed(std::make_unique<VirtualContractTime>()) {
    const auto model = litra::LitraModel::ByProductId(kBeam).value();
    // Inverts the writer by building the report for each level from 0 to 100 and keying the level
    // by its bytes.
    for (int level = 0; level <= 100; ++level) {
      const auto report = litra::LitraLightWriter::BuildBrightness(model, level);
      levels_[std::vector<std::uint8_t>(report.begin(), report.end())] = level;
    }
    const litra::LitraHidContext context{devices_, Time().Executor(), &Time().Clock()};
    provider_ = std::make_unique<litra::LitraLightProvider>(
        Lights(), litra::LitraHid::CreateDiscovery(context), litra::LitraHid::LinkOpener(context),
        Time().Executor(), Time().Clock(),
        litra::LitraLightProvider::Options{.settings = std::make_shared<InMemorySettingsService>(),
                                           .sightings = std::make_shared<RecordingSightings>()});
  }

  void Start() override {
    // Wraps the fake's own responder so that held_ is looked at on each report. A hold therefore
    // also takes effect on a link that is already open. The light is plugged in before the
    // provider starts.
    fake_.PlugInto(*devices_, [this](hid::HidResponder inner) -> hid::HidResponder {
      return [this, inner](std::span<const std::uint8_t> report) {
        return held_ ? std::vector<std::vector<std::uint8_t>>{} : inner(report);
      };
    });
    provider_->Start();
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& report : fake_.Log().Written()) {
      // Reports that set something else, such as switching the light on, match no entry and are
      // left out.
      if (auto it = levels_.find(report); it != levels_.end()) out.push_back(it->second);
    }
    return out;
  }
  std::size_t Heard() override { return fake_.Log().Count(); }
  // Only the availability test calls this, and never_unavailable makes that test skip.
  void SetAway(bool) override {}
  void HoldAnswers() override { held_ = true; }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    // With no_refresh unset, the contract holds the answers and waits for Heard to grow before
    // disposing. With retires_lights_at_disposal unset, it expects the light to remain listed
    // afterwards.
    return {.never_unavailable =
                "an unplugged Litra leaves the light list and is listed again "
                "when it is plugged back in; it is never shown unavailable",
            .no_removal = "a Litra is this computer's own device: it is listed while plugged in"};
  }

 private:
  std::map<std::vector<std::uint8_t>, int> levels_;
  std::shared_ptr<ScriptedHidDeviceList> devices_ = std::make_shared<ScriptedHidDeviceList>();
  FakeLitra fake_{{.product_id = kBeam, .backlight = false}};
  std::atomic<bool> held_{false};
  std::unique_ptr<litra::LitraLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Litra, LitraBed);

}  // namespace
}  // namespace lumora::testing
