// The light contract for amaran lights: the provider over a simulated Telink lamp on a mesh node
// behind the fake Bluetooth host, on the host's virtual clock, with the light's keys saved as
// pairing leaves them.
#include <map>

#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/amaran/settings_amaran_light_store.h"
#include "engine/lights/amaran/telink_payload.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/light_contract_bluetooth.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

mesh::Bytes H(std::string_view hex) { return mesh::HexUtil::ToBytes(hex); }

// Both ends are built from this record: the provider reads it from the store, and the simulated
// node takes its keys and unicast address. The Bluetooth address must match the text given to the
// node in Start.
amaran::AmaranLightRecord Record() {
  return {.Id = "amaran-contract",
          .Name = "Lamp",
          .BluetoothAddress = 0xA4C1385A3C02u,
          .NetKey = H("7dd7364cd842ad18c17c2b820c84c3d6"),
          .AppKey = H("6351a8f2f6682d87a87fec9357e0a69f"),
          .DeviceKey = H("9d6dd0e96eb25dc19a40ed9914f8f03f"),
          .Unicast = 2,
          .MinKelvin = 2700,
          .MaxKelvin = 6500,
          .SourceAddress = 1,
          .ProductCode = "400Z5"};
}

class AmaranBed final : public MakerBed {
 public:
  // Delegates so that the time object is made as a BluetoothTime, which the private constructor
  // relies on when it casts the base's time back.
  AmaranBed() : AmaranBed(std::make_unique<BluetoothTime>()) {}

  void Start() override {
    // Saved before the provider starts, so the light is already known when StartAsync runs.
    store_->Save(record_);
    node_ = std::make_unique<SimMeshNode>(
        mesh_.bed.host(), "A4C1385A3C02",
        SimMeshNode::Keys{record_.NetKey, std::nullopt, record_.DeviceKey, record_.Unicast, 0});
    node_->Install();
    // The lamp is attached to the node, so the node has to exist first.
    lamp_ = std::make_unique<SimTelinkLamp>(*node_, SimTelinkLamp::State{.intensity = 200});
    mesh_.Place([this] { return node_->NetworkIdAdvert(); });
    // StartAsync is a task; detaching it lets Start return without waiting for the provider to
    // come up.
    core::SpawnDetached(Time().Executor(), provider_->StartAsync(), "start");
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& received : lamp_->Frames()) {
      // Counts a frame if its checksum holds and its bytes equal one of the table's brightness
      // frames. Anything else the lamp received is passed over.
      if (auto it = levels_.find(received.frame); received.checksum_ok && it != levels_.end()) {
        out.push_back(it->second);
      }
    }
    return out;
  }
  // Counts writes at the Bluetooth host, so it includes traffic that never becomes a lamp frame.
  std::size_t Heard() override { return mesh_.bed.host().Writes().size(); }
  void SetAway(bool away) override {
    // The lamp falls silent as well as the mesh going away; HoldAnswers does just the first and
    // leaves the node in place.
    lamp_->SetSilent(away);
    mesh_.SetAway(away);
  }
  void HoldAnswers() override { lamp_->SetSilent(true); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  core::IRemovableLightProvider* Removal() override { return provider_.get(); }

 private:
  // The base is initialised before the members, so Time() is ready when `mesh_` binds to it.
  explicit AmaranBed(std::unique_ptr<BluetoothTime> time)
      : MakerBed(std::move(time)), mesh_(static_cast<BluetoothTime&>(Time())) {
    for (int level = 0; level <= 100; ++level) {
      // Maps the exact frame back to its percentage, so Written needs no decoder. The payload
      // takes ten times the level: 20 is found under the frame built for 200.
      levels_[amaran::TelinkPayload::Brightness(level * 10)] = level;
    }
    activity_ = std::make_shared<core::LightLinkActivity>(mesh_.bed.clock);
    activity_->NoteInteractiveLaunch();
    activity_->SetKeepConnected(true);
    provider_ = std::make_unique<amaran::AmaranLightProvider>(
        Lights(), store_, nullptr, settings_,
        std::make_shared<net::BleMeshTransport>(mesh_.bed.shared_bridge()), nullptr,
        mesh_.bed.clock, Time().Executor(),
        amaran::AmaranLightProvider::Options{.activity = activity_,
                                             .sightings = std::make_shared<RecordingSightings>(),
                                             .scan_window = 1s});
  }

  BluetoothTime& mesh_;
  const amaran::AmaranLightRecord record_ = Record();
  std::map<std::vector<std::uint8_t>, int> levels_;
  std::shared_ptr<InMemorySettingsService> settings_ = std::make_shared<InMemorySettingsService>();
  // Built from `*settings_`, so it must stay declared below it.
  std::shared_ptr<amaran::SettingsAmaranLightStore> store_ =
      std::make_shared<amaran::SettingsAmaranLightStore>(
          *settings_, std::make_shared<net::InMemoryCredentialStore>());
  std::shared_ptr<core::LightLinkActivity> activity_;
  std::unique_ptr<SimMeshNode> node_;
  std::unique_ptr<SimTelinkLamp> lamp_;
  // Last, so it is destroyed before the lamp, the node and the stores.
  std::unique_ptr<amaran::AmaranLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Amaran, AmaranBed);

}  // namespace
}  // namespace lumora::testing
