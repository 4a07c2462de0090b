#include "engine/lights/neewer/neewer_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/simulated_neewer_light.h"
#include "testing/in_memory_settings.h"
#include "testing/no_http_factory.h"
#include "testing/recording_sightings.h"

namespace lumora::neewer {
namespace {

using namespace std::chrono_literals;

class NeewerMakerTest : public ::testing::Test {
 protected:
  NeewerMakerTest() { sightings_->Set(collector_); }

  lights::MakerServices Services() {
    return {
        .runtime = runtime_,
        .clock = bed_.clock,
        .http = http_,
        .settings = settings_,
        .credentials = std::make_shared<net::InMemoryCredentialStore>(),
        .lights = lights_,
        .sightings = sightings_,
        .bluetooth = bed_.shared_bridge(),
        .link_activity = std::make_shared<core::LightLinkActivity>(bed_.clock),
        .mock_pairing = mock_pairing_,
        .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }};
  }

  testing::BleTestBed bed_;
  core::Runtime runtime_{2, 1};
  // Neewer lights speak Bluetooth only.
  testing::NoHttpFactory http_{"Neewer"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights_{[](std::string_view) {}};
  core::MockPairingMode mock_pairing_{lights_, *settings_, true};
  std::shared_ptr<core::LightSightingsSlot> sightings_ =
      std::make_shared<core::LightSightingsSlot>();
  std::shared_ptr<testing::RecordingSightings> collector_ =
      std::make_shared<testing::RecordingSightings>();
};

TEST_F(NeewerMakerTest, ScansOnlyOnceStartedAndReportsToTheSlotItIsHanded) {
  const lights::Maker maker = NeewerMaker();
  EXPECT_EQ(maker.name, "Neewer");
  ASSERT_TRUE(maker.migrate_settings);
  EXPECT_EQ(maker.migrate_settings("light.neewer-A1:B2:C3:D4:E5:F6.isOn"),
            "light.neewer-A1B2C3D4E5F6.isOn");

  lights::MakerParts parts = maker.build(Services());
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Neewer");
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_EQ(bed_.host().ScanStarts(), 0) << "built idle";

  parts.provider->Start();
  ASSERT_TRUE(bed_.SettleBridge());
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_TRUE(bed_.host().Scanning());

  testing::SimulatedNeewerLight excluded(bed_.host(), "A1B2C3D4E5F6", "NEEWER-ZK-RY");
  excluded.Advertise();
  excluded.Advertise();
  ASSERT_TRUE(bed_.host().Drain());
  ASSERT_TRUE(bed_.SettleBridge());
  const auto seen = collector_->All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].brand, core::LightBrand::Neewer);
  EXPECT_EQ(seen[0].kind, core::SightingKind::Unsupported);

  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  ASSERT_TRUE(bed_.SettleBridge());
  ASSERT_TRUE(bed_.host().Drain());
  EXPECT_FALSE(bed_.host().Scanning()) << "the scan stops with the provider";
  parts.provider->Start();
  ASSERT_TRUE(bed_.SettleBridge());
  EXPECT_FALSE(bed_.host().Scanning()) << "no start once disposal began";
}

}  // namespace
}  // namespace lumora::neewer
