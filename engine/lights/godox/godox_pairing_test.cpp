// Godox pairing against the fake Bluetooth host on virtual time: the scan's merge and order, the
// radio id a record keeps, provisioning of an unprovisioned simulated node and its failures, and
// the pairing page's flows (busy until the last one ends; the mock candidate and light).
#include "engine/lights/godox/godox_pairing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_pairing_service.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::SimMeshNode;

mesh::Bytes H(std::string_view hex) { return mesh::HexUtil::ToBytes(hex); }

const GodoxMeshCredentials kMesh{H("7dbdd94e3b0443e80dc8724fb2b00e33"),
                                 H("63964771734fbd76e3b40519d1d94a48")};

// Address bytes reversed, then the radio id little-endian, padded to ten bytes.
mesh::Bytes GodoxData(std::uint64_t address, std::uint16_t radio) {
  mesh::Bytes d;
  // Lowest byte first: 0xA4C1385A3C11 becomes 11 3C 5A 38 C1 A4, and radio id 0x00A1 then follows
  // as A1 00.
  for (int i = 0; i < 6; ++i) d.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  d.push_back(static_cast<std::uint8_t>(radio));
  d.push_back(static_cast<std::uint8_t>(radio >> 8));
  d.insert(d.end(), {0, 0});
  return d;
}

// The defaults describe an unprovisioned device without service data, so a test names only what
// differs.
net::BleAdvertisement Advert(std::string id, std::int16_t rssi, std::optional<std::string> name,
                             std::optional<mesh::Bytes> data,
                             std::int32_t kind = net::kBleKindUnprovisioned,
                             std::optional<mesh::Bytes> service = std::nullopt) {
  net::BleAdvertisement a;
  a.device_id = std::move(id);
  a.rssi_dbm = rssi;
  a.name = std::move(name);
  a.manufacturer_data = std::move(data);
  a.kind = kind;
  a.service_data = std::move(service);
  return a;
}

// A future needs a value it can make empty.
core::Task<std::optional<GodoxLightRecord>> Optional(core::Task<GodoxLightRecord> task) {
  co_return co_await std::move(task);
}

class GodoxPairingTest : public ::testing::Test {
 protected:
  static core::Task<void> Noop() { co_return; }
  // Lets work already queued in the fake host, the bridge and the runtime finish without moving
  // the clock. One stage can queue work for another, so the round is repeated three times.
  void Quiesce() {
    for (int i = 0; i < 3; ++i) {
      bed_.host().Drain();
      bed_.SettleBridge();
      core::BlockOn(rt_.GetExecutor(), Noop());
    }
  }
  // Runs a task to its end on virtual time: settle what is pending, then move the clock one step,
  // so timers fire only after earlier work is done. The defaults allow 3000 steps of 10 ms, which
  // is 30 virtual seconds. The final get() rethrows what the task threw, which the failure tests
  // rely on.
  template <class T>
  T Drive(core::Task<T> task, core::Duration step = 10ms, int max_steps = 3000) {
    auto done = core::Spawn(rt_.GetExecutor(), std::move(task), boost::asio::use_future);
    for (int i = 0; i < max_steps && done.wait_for(0ms) != std::future_status::ready; ++i) {
      Quiesce();
      bed_.clock.Advance(step);
    }
    return done.get();
  }
  // Each call makes a new transport, but they share the test bed's bridge and so the same fake
  // host.
  std::shared_ptr<net::IMeshTransport> Transport() {
    return std::make_shared<net::BleMeshTransport>(bed_.shared_bridge());
  }

  testing::BleTestBed bed_;
  core::Runtime rt_{1, 1};
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
};

TEST_F(GodoxPairingTest, TheScanMergesAdvertsLeavesAmaranOutAndPutsGodoxFirst) {
  GodoxPairingService service(Transport(), sightings_, bed_.clock, rt_.GetExecutor());
  auto scan = core::Spawn(rt_.GetExecutor(), service.ScanForUnprovisionedAsync(5s),
                          boost::asio::use_future);
  // The adverts below are sent only once the host is scanning, so that the scan is there to
  // receive them.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return bed_.host().Scanning(); }));
  mesh::Bytes amaran{0x27, 0x18, '4', '0', '0', 'Z', '5', '-', 'A', '1', 'B', '2', 'C', '3'};
  amaran.resize(20, 0);
  auto& host = bed_.host();
  // The strongest unprovisioned device that is not amaran, yet expected last, because it has
  // neither a name nor data to mark it as Godox.
  host.Advertise(Advert("PLAIN", -40, std::nullopt, std::nullopt));
  // Has only its name to identify it, and the weakest signal; it must still come before PLAIN.
  host.Advertise(Advert("GD-WEAK", -80, "GD_LED", std::nullopt));
  host.Advertise(Advert("A4:C1:38:5A:3C:11", -60, std::nullopt, GodoxData(0xA4C1385A3C11, 0x00A1)));
  // The later advert lacks the data; what was seen stays.
  host.Advertise(Advert("A4:C1:38:5A:3C:11", -55, std::nullopt, mesh::Bytes{}));
  // Carries a Godox-like name together with amaran service data; the data must win, or the light
  // would be listed.
  host.Advertise(Advert("AMARAN", -30, "GD_LED", std::nullopt, net::kBleKindUnprovisioned, amaran));
  // The same device again with shorter service data, which must not undo its recognition as
  // amaran.
  host.Advertise(Advert("AMARAN", -30, "GD_LED", std::nullopt, net::kBleKindUnprovisioned,
                        mesh::Bytes{0x27, 0x18, 1, 2, 3}));
  // The strongest signal of all, but already provisioned, so the scan must not offer it.
  host.Advertise(Advert("PROVISIONED", -20, "GD_LED", std::nullopt, net::kBleKindProvisioned));
  Quiesce();
  // At most 600 steps of 10 ms, 6 virtual seconds, which leaves room for the 5 second scan to end.
  for (int i = 0; i < 600 && scan.wait_for(0ms) != std::future_status::ready; ++i) {
    bed_.clock.Advance(10ms);
    Quiesce();
  }
  const std::vector<net::MeshAdvertisement> found = scan.get();
  std::vector<std::string> ids;
  for (const auto& a : found) ids.push_back(a.device_id);
  // The two Godox lights come first at -55 and -80 dBm, then the unknown device at -40.
  EXPECT_THAT(ids, ElementsAre("A4:C1:38:5A:3C:11", "GD-WEAK", "PLAIN"));
  // The merged entry takes the signal from the second advert and the manufacturer data from the
  // first.
  EXPECT_EQ(found[0].rssi_dbm, -55);
  EXPECT_EQ(found[0].manufacturer_data, GodoxData(0xA4C1385A3C11, 0x00A1));
  // The scan must also be stopped on the host, not just finished for its caller.
  EXPECT_FALSE(bed_.host().Scanning());
}

TEST_F(GodoxPairingTest, ARecordKeepsTheRadioIdItsModelAllows) {
  const GodoxModelPtr dl200bi = GodoxModel::ForModel("DL200Bi");  // lists 114 and 192
  // Pins the catalogue data the cases rest on, so a catalogue change fails here and not in a
  // confusing case below.
  ASSERT_THAT(std::vector<std::uint16_t>(dl200bi->RadioIds().begin(), dl200bi->RadioIds().end()),
              ElementsAre(114, 192));
  const GodoxModelPtr none = GodoxModel::Fallback();
  ASSERT_TRUE(none->RadioIds().empty());
  struct Case {
    GodoxModelPtr model;
    std::optional<std::uint16_t> advertised;
    std::optional<std::uint16_t> kept;
  };
  // With a list, a listed id is kept, and an unlisted or missing one becomes the first, 114.
  // Without a list, nothing stays nothing, the catalogued 161 becomes 0 and the uncatalogued
  // 0x7777 is kept.
  const Case cases[] = {{dl200bi, 192, 192},
                        {dl200bi, 0x9999, 114},
                        {dl200bi, std::nullopt, 114},
                        {none, std::nullopt, std::nullopt},
                        {none, 161, 0},
                        {none, 0x7777, 0x7777}};
  for (const Case& c : cases) {
    EXPECT_EQ(GodoxPairingService::RadioIdFor(*c.model, c.advertised), c.kept)
        << c.model->Label() << " " << c.advertised.value_or(0);
  }
}

TEST_F(GodoxPairingTest, ProvisioningMakesTheRecordOfThePickedModel) {
  SimMeshNode node(bed_.host(), "A4:C1:38:5A:3C:11", SimMeshNode::Unprovisioned{});
  node.Install();
  GodoxPairingService service(Transport(), sightings_, bed_.clock, rt_.GetExecutor());
  // The name has blanks on both sides to show the trimming, and 0x00C0 is 192, the second id
  // DL200Bi lists, so it must be kept rather than replaced by 114.
  const GodoxLightRecord record = *Drive(Optional(
      service.ProvisionAsync("A4:C1:38:5A:3C:11", std::string("  Key light "), 0x000A, kMesh,
                             GodoxModel::ForModel("DL200Bi"), "A4:C1:38:5A:3C:11", 0x00C0)));
  EXPECT_TRUE(node.Provisioned());
  // The node's own view of its keys is compared too, which shows that the address and network key
  // really reached it and were not merely copied into the record.
  EXPECT_EQ(node.CurrentKeys().unicast, 0x000A);
  EXPECT_EQ(node.CurrentKeys().net_key, kMesh.NetKey);
  // The id is the address without its colons, behind a fixed prefix.
  EXPECT_EQ(record.Id(), "godox-A4C1385A3C11");
  EXPECT_EQ(record.Name, "Key light");
  EXPECT_EQ(record.DeviceId, "A4:C1:38:5A:3C:11");
  EXPECT_EQ(record.DeviceKey, node.CurrentKeys().device_key);
  EXPECT_EQ(record.NetKey, kMesh.NetKey);
  EXPECT_EQ(record.AppKey, kMesh.AppKey);
  EXPECT_EQ(record.Unicast, 0x000A);
  EXPECT_EQ(record.SourceAddress, 1);
  EXPECT_EQ(record.Model, "DL200Bi");
  EXPECT_EQ(record.RadioId, std::optional<std::uint16_t>(192));
  EXPECT_EQ(record.MinKelvin, 2800);
  ASSERT_EQ(bed_.host().Connects().size(), 1u);
  EXPECT_EQ(bed_.host().Disconnects().size(), 1u) << "the link is closed again";
  // Success leaves no sighting; only failures are reported.
  EXPECT_TRUE(sightings_->All().empty());

  // A second node, provisioned with neither name nor model, takes both fallbacks: the generic
  // model and the brand-based name.
  SimMeshNode other(bed_.host(), "A4:C1:38:5A:3C:22", SimMeshNode::Unprovisioned{});
  other.Install();
  const GodoxLightRecord unnamed =
      *Drive(Optional(service.ProvisionAsync("A4:C1:38:5A:3C:22", std::nullopt, 0x000E, kMesh,
                                             nullptr, "A4:C1:38:5A:3C:22", std::nullopt)));
  EXPECT_EQ(unnamed.Name, "Godox light") << "the generic model has no name";
  EXPECT_EQ(unnamed.Model, "");
}

TEST_F(GodoxPairingTest, ProvisioningFailuresAreNamedAndReported) {
  GodoxPairingService service(Transport(), sightings_, bed_.clock, rt_.GetExecutor());
  // Returns the failure's text, or a fixed text when nothing is thrown, so a missing exception
  // shows up as a plain mismatch.
  const auto message = [&](core::Task<GodoxLightRecord> task) {
    try {
      Drive(Optional(std::move(task)));
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message(service.ProvisionAsync("GD", {}, 2, kMesh, nullptr, std::nullopt, {})),
            GodoxPairingService::kNoAddressText);
  EXPECT_TRUE(bed_.host().Connects().empty()) << "nothing is connected without an address";
  bed_.host().SetDevice("A4:C1:38:5A:3C:33",
                        {.answer = testing::FakeBleHost::ConnectAnswer::kFail});
  EXPECT_EQ(message(service.ProvisionAsync("A4:C1:38:5A:3C:33", {}, 2, kMesh, nullptr,
                                           "A4:C1:38:5A:3C:33", {})),
            GodoxPairingService::kNoLinkText);
  // A one-byte network key is refused ahead of the address check and of all reporting, so this
  // call adds nothing to the sightings counted below.
  EXPECT_THROW(
      Drive(Optional(service.ProvisionAsync("X", {}, 2, GodoxMeshCredentials{{1}, kMesh.AppKey},
                                            nullptr, "A4:C1:38:5A:3C:33", {}))),
      core::ArgumentError);
  const auto all = sightings_->All();
  // Three calls failed but two sightings exist: the missing address and the refused connection.
  ASSERT_EQ(all.size(), 2u);
  for (const auto& s : all) {
    EXPECT_EQ(s.brand, core::LightBrand::Godox);
    EXPECT_EQ(s.kind, core::SightingKind::Failed);
    EXPECT_EQ(s.stage, core::SightingStage::Pairing);
  }
  // The missing address is reported with its exception; the failed connection yields only a null
  // link, so its sighting has none.
  EXPECT_TRUE(all[0].failure);
  EXPECT_FALSE(all[1].failure);
}

TEST_F(GodoxPairingTest, BusyLastsUntilTheLastFlowEndsAndTheMockOffersItsLight) {
  core::LightManager lights;
  testing::InMemorySettingsService settings;
  core::MockPairingMode mode(lights, settings, false);
  mode.SetEnabled(true);
  // The mock flows in this test run without a provider, so null is passed.
  GodoxPairing flow(mode, nullptr, bed_.clock, rt_.GetExecutor());
  int changes = 0;
  auto sub = flow.Changed().Subscribe([&] { ++changes; });
  flow.BeginScan();
  auto first = core::Spawn(rt_.GetExecutor(), flow.ScanStepAsync(10), boost::asio::use_future);
  // Waits until the scan has set its timer; moving the clock earlier would not count towards the
  // scan's wait.
  bed_.clock.WaitForTimers(1, 1s);
  bed_.clock.Advance(1s);
  // The second flow begins one virtual second into the scan, so the two overlap and busy has to
  // span both.
  flow.BeginProvision();
  auto second = core::Spawn(
      rt_.GetExecutor(), flow.ProvisionStepAsync(kMockDeviceId, "", GodoxModel::ForModel("C30R")),
      boost::asio::use_future);
  EXPECT_TRUE(flow.Read().busy);
  EXPECT_EQ(changes, 0) << "a beginning is announced by the caller";
  for (int i = 0; i < 100 && first.wait_for(0ms) != std::future_status::ready; ++i) {
    bed_.clock.Advance(100ms);
    Quiesce();
  }
  first.get();
  EXPECT_TRUE(flow.Read().busy) << "the provisioning still runs";
  ASSERT_EQ(flow.Read().candidates.size(), 1u);
  const net::MeshAdvertisement mock = flow.Read().candidates[0];
  EXPECT_EQ(mock.device_id, "MOCK00000GODOX");
  EXPECT_EQ(mock.name, std::optional<std::string>("GD_LED"));
  EXPECT_EQ(mock.rssi_dbm, -47);
  EXPECT_EQ(GodoxPairing::CandidateModel(flow.Read(), 0),
            GodoxModel::IndexOf(GodoxModel::ForModel("C30R").get()))
      << "the mock data names radio id 0x00A1";
  // The list holds one candidate, so index 1 is just past its end.
  EXPECT_EQ(GodoxPairing::CandidateModel(flow.Read(), 1), -1);
  for (int i = 0; i < 100 && second.wait_for(0ms) != std::future_status::ready; ++i) {
    bed_.clock.Advance(100ms);
    Quiesce();
  }
  second.get();
  EXPECT_FALSE(flow.Read().busy);
  // Once the provisioning has ended, the candidate the scan found is no longer offered.
  EXPECT_TRUE(flow.Read().candidates.empty());
  // One announcement for each flow's end; the two beginnings add none.
  EXPECT_EQ(changes, 2);
  // The mock provisioning puts its light into the manager, named after the chosen model.
  ASSERT_EQ(lights.Snapshot()->size(), 1u);
  EXPECT_EQ(lights.Snapshot()->at(0)->Name(), "Mock Godox C30R");
}

}  // namespace
}  // namespace lumora::godox
