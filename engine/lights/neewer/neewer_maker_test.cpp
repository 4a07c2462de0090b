#include "engine/lights/neewer/neewer_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/simulated_neewer_light.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"

namespace lumora::neewer {
namespace {

using namespace std::chrono_literals;

class NeewerMakerTest : public ::testing::Test {
 protected:
  lights::MakerServices Services() {
    lights::MakerServices services = maker_.Services();
    services.bluetooth = bed_.shared_bridge();
    return services;
  }

  testing::BleTestBed bed_;
  core::Runtime runtime_{2, 1};
  // Neewer lights speak Bluetooth only.
  testing::NoHttpFactory http_{"Neewer"};
  testing::MakerTestServices maker_{runtime_, bed_.clock, http_};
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
  const auto seen = maker_.collector->All();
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
