// The light contract for Godox lights: the provider over a simulated mesh node behind the fake
// Bluetooth host, on the host's virtual clock, with the light's keys stored as pairing leaves them.
#include <fmt/format.h>

#include <cmath>

#include "engine/lights/godox/godox_light_id.h"
#include "engine/lights/godox/godox_light_provider.h"
#include "engine/lights/godox/godox_mesh_store.h"
#include "engine/lights/godox/godox_model.h"
#include "engine/lights/godox/settings_godox_light_store.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/light_contract_bluetooth.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

mesh::Bytes H(std::string_view hex) { return mesh::HexUtil::ToBytes(hex); }

// Provider and simulated light meet only at the fake Bluetooth host. Start gives both the same
// record, one through the store and the other as node keys, and Written reads brightness from the
// frames that reached the light.
class GodoxBed final : public MakerBed {
 public:
  GodoxBed() : GodoxBed(std::make_unique<BluetoothTime>()) {}

  void Start() override {
    // The provider was built over a store without this light; saving now, before StartAsync, lets
    // it start with the light paired.
    store_->Save(record_);
    node_ = std::make_unique<SimMeshNode>(
        mesh_.bed.host(), record_.DeviceId,
        SimMeshNode::Keys{record_.NetKey, std::nullopt, record_.DeviceKey, record_.Unicast, 0});
    node_->Install();
    // Works on top of the node, so it is created after it and, by member order, destroyed before
    // it.
    sim_ = std::make_unique<SimGodoxLight>(*node_);
    mesh_.Place([this] { return node_->NetworkIdAdvert(); });
    core::SpawnDetached(Time().Executor(), provider_->StartAsync(), "start");
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& received : sim_->Frames()) {
      // A new state for each frame, so the mode and brightness of an earlier frame are not counted
      // as this one's.
      SimGodoxLight::State state;
      // Skips frames that are invalid, that Apply refuses, or that leave no mode set, since these
      // say nothing of brightness.
      if (received.valid && SimGodoxLight::Apply(received.frame, state) &&
          state.mode != SimGodoxLight::Mode::kNone) {
        // Rounds to the nearest whole percent: 49.6 counts as 50, where a bare cast would give 49.
        out.push_back(static_cast<int>(std::lround(state.brightness)));
      }
    }
    return out;
  }
  std::size_t Heard() override { return mesh_.bed.host().Writes().size(); }
  void SetAway(bool away) override { mesh_.SetAway(away); }
  // Stops the node's acknowledgements while it stays in reach, unlike SetAway.
  void HoldAnswers() override { node_->SetAckMode(SimMeshNode::AckMode::kSilent); }
  core::Task<void> DisposeAsync() override {
    // The provider uses the sequence store, so it must have ended before the store is disposed.
    co_await provider_->DisposeAsync();
    co_await sequences_->DisposeAsync();
  }
  core::IRemovableLightProvider* Removal() override { return provider_.get(); }
  Exceptions DoesNotApply() const override {
    return {.no_refresh =
                "a Godox light is not polled: the provider holds its mesh link and "
                "sends only what is asked"};
  }

 private:
  // Mesh() may be called here because the base, which owns the time, is complete before any member
  // is initialised.
  explicit GodoxBed(std::unique_ptr<BluetoothTime> time)
      : MakerBed(std::move(time)), mesh_(Mesh()) {
    // One credential store serves both the light store and the mesh store, so the two see the same
    // saved credentials.
    auto credentials = std::make_shared<net::InMemoryCredentialStore>();
    store_ = std::make_shared<godox::SettingsGodoxLightStore>(*settings_, credentials,
                                                              [](std::string_view) {});
    // Kept as a member because DisposeAsync has to end it separately from the provider.
    sequences_ = std::make_shared<mesh::SettingsSequenceStore>(
        *settings_, "godox.seq.", 64, Time().Executor(), Time().Executor());
    provider_ = std::make_unique<godox::GodoxLightProvider>(
        Lights(), store_, std::make_shared<godox::GodoxMeshStore>(*settings_, credentials),
        sequences_, std::make_shared<net::BleMeshTransport>(mesh_.bed.shared_bridge()), settings_,
        nullptr, std::make_shared<RecordingSightings>(), mesh_.bed.clock, Time().Executor());
  }
  BluetoothTime& Mesh() { return static_cast<BluetoothTime&>(Time()); }

  // Static, as it runs while the members are still being initialised and must not read them.
  static godox::GodoxLightRecord Record() {
    // Kelvin range, colour support and the other limits come from the model table, so the record
    // follows the table when a row changes.
    const auto row = godox::GodoxModel::ForModel("DL150Bi");
    const std::string mac = "A4:C1:38:5A:00:02";
    return godox::GodoxLightRecord(
        godox::GodoxLightId::From(mac), "Key", "DEV-" + mac, mac,
        H("7dd7364cd842ad18c17c2b820c84c3d6"), H("63964771734fbd76e3b40519d1d94a48"),
        H("9d6dd0e96eb25dc19a40ed9914f8f03f"), row->MinKelvin(), row->MaxKelvin(), 0x0002,
        row->SupportsColour(), row->Gm().Max, row->Rgb().Display, 0x0001, row->Name().value_or(""),
        std::nullopt);
  }

  BluetoothTime& mesh_;
  const godox::GodoxLightRecord record_ = Record();
  // Declared above the stores, which are built from `*settings_`, so it is destroyed after them.
  std::shared_ptr<InMemorySettingsService> settings_ = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<godox::SettingsGodoxLightStore> store_;
  std::shared_ptr<mesh::SettingsSequenceStore> sequences_;
  std::unique_ptr<SimMeshNode> node_;
  std::unique_ptr<SimGodoxLight> sim_;
  // Last, so it goes first, while the simulated light and node still exist.
  std::unique_ptr<godox::GodoxLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Godox, GodoxBed);

}  // namespace
}  // namespace lumora::testing
