/*
 * The tests check who keeps the settings alive, which arguments are required, and the life of the
 * built parts from idle through start to disposal. The last runs the real provider over a
 * simulated Bluetooth host, with scan windows on a virtual clock but threads in real time. It
 * therefore settles the bridge or waits for a condition before it checks what the host saw.
 */
#include "engine/lights/godox/godox_maker.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/lights/godox/godox_pairing.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/in_memory_settings.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"

namespace lumora::godox {
namespace {

TEST(GodoxMakerTest, StoresOutliveTheServicesTheyWereMadeFrom) {
  GodoxStores stores;
  // A weak pointer watches the settings without keeping them alive, so after the inner block only
  // the stores can be holding them.
  std::weak_ptr<core::ISettingsService> watched;
  {
    auto settings = std::make_shared<testing::InMemorySettingsService>();
    watched = settings;
    stores = MakeGodoxStores(settings, std::make_shared<net::InMemoryCredentialStore>());
  }
  EXPECT_FALSE(watched.expired());
  // Reads through the stores' plain reference, which would dangle had the settings gone with the
  // block.
  EXPECT_TRUE(stores.lights->LoadLights().empty());
  const GodoxMeshCredentials keys = stores.mesh->Credentials();
  // A second read must return the same keys, not a newly made set.
  EXPECT_EQ(stores.mesh->Credentials(), keys);
  stores = {};
  // Clearing the stores releases the settings, so the deleters leave no lasting hold on them.
  EXPECT_TRUE(watched.expired());
}

TEST(GodoxMakerTest, NeedsSettingsAndCredentials) {
  EXPECT_THROW(MakeGodoxStores(nullptr, std::make_shared<net::InMemoryCredentialStore>()),
               core::ArgumentNullError);
  EXPECT_THROW(MakeGodoxStores(std::make_shared<testing::InMemorySettingsService>(), nullptr),
               core::ArgumentNullError);
}

class GodoxMakerPartsTest : public ::testing::Test {
 protected:
  // Puts the test bed's bridge in place of the Bluetooth service and builds the mesh transport on
  // the same bridge, so the host sees all the traffic.
  lights::MakerServices Services() {
    lights::MakerServices services = maker_.Services();
    services.bluetooth = bed_.shared_bridge();
    services.mesh = std::make_shared<net::BleMeshTransport>(bed_.shared_bridge());
    return services;
  }

  testing::BleTestBed bed_;
  core::Runtime runtime_{2, 1};
  // Godox lights speak Bluetooth only.
  testing::NoHttpFactory http_{"Godox"};
  testing::MakerTestServices maker_{runtime_, bed_.clock, http_};
};

TEST_F(GodoxMakerPartsTest, BuiltIdleStartedOnceReportingToItsSlotAndDisposedWithinTheQuitLimit) {
  const mesh::Bytes key = mesh::HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
  // Saved through a temporary store into the same settings and credentials that the maker is
  // given, so the provider finds one paired light when it starts.
  SettingsGodoxLightStore(*maker_.settings, maker_.credentials)
      .Save(GodoxLightRecord(GodoxLightId::From("A4:C1:38:5A:3C:11"), "Key", "DEV",
                             "A4:C1:38:5A:3C:11", key, key, key, 2800, 6500, 2, false, 0, 0, 1,
                             "DL150Bi", 112));
  const lights::Maker maker = GodoxMaker();
  EXPECT_EQ(maker.name, "Godox");
  lights::MakerParts parts = maker.build(Services());
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Godox");
  EXPECT_EQ(parts.removal,
            std::dynamic_pointer_cast<core::IRemovableLightProvider>(parts.provider));
  ASSERT_EQ(parts.pairing.size(), 1u);
  EXPECT_EQ(parts.pairing[0].family, "Godox");
  EXPECT_EQ(parts.pairing[0].fault_tag, "[Godox]");
  EXPECT_NE(std::dynamic_pointer_cast<GodoxPairing>(parts.pairing[0].real), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<GodoxPairing>(parts.pairing[0].make_mock()), nullptr);
  // Settling first matters: a scan wrongly begun by the build would otherwise not have reached the
  // host when the starts are counted.
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(bed_.host().ScanStarts(), 0) << "built idle";
  EXPECT_TRUE(maker_.lights.Snapshot()->empty());

  parts.provider->Start();
  // The second call must change nothing: the light is expected in the list once.
  parts.provider->Start();
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return maker_.lights.Snapshot()->size() == 1; }));
  ASSERT_TRUE(bed_.host().WaitUntil([&] {
    bed_.SettleBridge();
    return bed_.host().Scanning();
  }));
  // An empty scan window is reported to the slot the maker was handed.
  for (int i = 0; i < 100 && maker_.collector->All().empty(); ++i) {
    bed_.clock.WaitForTimers(1, std::chrono::milliseconds(20));
    bed_.clock.Advance(std::chrono::seconds(1));
  }
  ASSERT_FALSE(maker_.collector->All().empty());
  EXPECT_EQ(maker_.collector->All()[0].brand, core::LightBrand::Godox);
  EXPECT_EQ(maker_.collector->All()[0].stage, core::SightingStage::Connect);

  // Measured on the real clock, because the virtual one stands still during disposal.
  const auto before = std::chrono::steady_clock::now();
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  EXPECT_LT(std::chrono::steady_clock::now() - before, lights::ILightProvider::kQuitLimit);
  ASSERT_TRUE(bed_.SettleBridge());
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_FALSE(bed_.host().Scanning()) << "the scan stops with the provider";
  EXPECT_EQ(maker_.lights.Snapshot()->size(), 1u) << "the lights stay listed";
  // Counted after the host has drained, so a difference below can come only from the late Start.
  const int starts = bed_.host().ScanStarts();
  parts.provider->Start();
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(bed_.host().ScanStarts(), starts) << "no start once disposal began";
}

}  // namespace
}  // namespace lumora::godox
