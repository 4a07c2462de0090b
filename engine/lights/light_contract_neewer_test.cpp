// The light contract for Neewer lights: the provider over the Bluetooth bridge, with a simulated
// Neewer light behind the fake Bluetooth host that keeps every frame written to it.
#include <map>

#include "engine/lights/neewer/neewer_frames.h"
#include "engine/lights/neewer/neewer_light_provider.h"
#include "engine/net/ble/ble_neewer_transport.h"
#include "testing/ble/simulated_neewer_light.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/light_contract_bluetooth.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

// Puts the Neewer provider through the shared light contract over a fake Bluetooth host. The
// simulated light is installed on the host and advertised, the provider connects through the
// bridge, and the frames it writes are matched against the real encoder's output to recover
// levels. The host, the bridge and the passing of time all come from one BluetoothTime, which the
// base class owns and the bed also holds by its own type.
class NeewerBed final : public MakerBed {
 public:
  NeewerBed() : NeewerBed(std::make_unique<BluetoothTime>()) {}

  void Start() override {
    // The light can answer a connection before its advertisement invites one.
    light_.Install();
    time_.Place([this] { return light_.Advertisement(); });
    provider_->Start();
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& frame : light_.Frames()) {
      // Frames that are not brightness frames have no entry and are skipped.
      if (auto it = levels_.find(frame); it != levels_.end()) out.push_back(it->second);
    }
    return out;
  }
  std::size_t Heard() override { return time_.bed.host().Writes().size(); }
  void SetAway(bool away) override {
    // The connect answer changes before the light's presence does, so a connection attempt
    // prompted by the change already gets the new answer.
    light_.Install(away ? FakeBleHost::ConnectAnswer::kFail : FakeBleHost::ConnectAnswer::kConnect);
    time_.SetAway(away);
  }
  void HoldAnswers() override { light_.SetSilent(true); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    return {.no_removal =
                "a Neewer light is never forgotten: it is adopted again when it "
                "advertises"};
  }

 private:
  // The base keeps the time as its general type, so the cast recovers the Bluetooth one. It holds
  // because the public constructor, the sole caller, passes a BluetoothTime.
  explicit NeewerBed(std::unique_ptr<BluetoothTime> time)
      : MakerBed(std::move(time)), time_(static_cast<BluetoothTime&>(Time())) {
    for (int level = 0; level <= 100; ++level) {
      levels_[neewer::NeewerCommandEncoder::Brightness(level)] = level;
    }
    activity_->NoteInteractiveLaunch();
    activity_->SetKeepConnected(false);
    provider_ = std::make_unique<neewer::NeewerLightProvider>(
        Lights(), std::make_shared<net::BleNeewerTransport>(time_.bed.shared_bridge()),
        std::make_shared<InMemorySettingsService>(), Time().Executor(), Time().Clock(),
        neewer::NeewerLightProvider::Options{
            .activity = activity_,
            .idle_policy = {core::IdleReleasePolicy::kNever, core::IdleReleasePolicy::kNever},
            .sightings = std::make_shared<RecordingSightings>()});
  }

  // Must stay above light_, whose initializer reaches the host through it.
  BluetoothTime& time_;
  std::map<std::vector<std::uint8_t>, int> levels_;
  // A light of no known model speaks the split protocol: brightness frames of its own.
  SimulatedNeewerLight light_{time_.bed.host(), "A1B2C3D4E5F6", "NEEWER-Foo"};
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(Time().Clock());
  std::unique_ptr<neewer::NeewerLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Neewer, NeewerBed);

}  // namespace
}  // namespace lumora::testing
