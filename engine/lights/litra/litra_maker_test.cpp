/*
 * Takes the Litra maker's parts through build, start, sweep and disposal, and checks that nothing
 * happens outside the started period. The device list is scripted, empty or this computer's own,
 * depending on how a test builds the parts, while mock pairing supplies a fake light. Sweeps run
 * on real threads but wait on the virtual clock, so tests advance that clock and poll until the
 * result shows.
 */
#include "engine/lights/litra/litra_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/eventually.h"
#include "testing/hid/scripted_hid_device_list.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"
#include "testing/virtual_clock.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kMock[] = "litra-c903-MOCKBEAMLX01";
// The one fake device is listed as two lights, and the backlight has its own id.
constexpr char kMockBacklight[] = "litra-c903-MOCKBEAMLX01-backlight";

class LitraMakerTest : public ::testing::Test {
 protected:
  // Replaces the environment lookup, so a variable set on the computer cannot change which device
  // list is built. By default the variable reads as unset, which selects the udev list.
  lights::MakerServices Services(std::optional<std::string> no_hid = std::nullopt) {
    lights::MakerServices services = maker_.Services();
    services.environment = [no_hid](std::string_view name) -> std::optional<std::string> {
      if (name == kTestNoHidVariable) return no_hid;
      return std::nullopt;
    };
    return services;
  }

  // The services below are built from the runtime, the clock and the HTTP factory, so these must
  // be declared first.
  core::Runtime runtime_{2, 1};
  testing::VirtualClock clock_;
  // Litra lights speak HID only.
  testing::NoHttpFactory http_{"Litra"};
  testing::MakerTestServices maker_{runtime_, clock_, http_};
  std::shared_ptr<testing::ScriptedHidDeviceList> devices_ =
      std::make_shared<testing::ScriptedHidDeviceList>();
};

TEST_F(LitraMakerTest, BuiltIdleItFindsTheFakeAndReportsToTheSlotHandedIn) {
  const lights::Maker maker = LitraMaker();
  EXPECT_EQ(maker.name, "Litra");
  EXPECT_FALSE(maker.migrate_settings) << "nothing to migrate";

  maker_.mock_pairing.SetEnabled(true);
  // A product the driver does not support: it must yield a sighting and no light.
  devices_->Plug({.VendorId = 0x046D, .ProductId = 0xC9FF, .Path = "/fake/c9ff"}, {});
  const lights::MakerParts parts = BuildLitraParts(Services(), devices_);
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Litra");
  EXPECT_EQ(parts.removal, nullptr);
  EXPECT_EQ(parts.connections, nullptr);
  EXPECT_TRUE(parts.pairing.empty());
  // Nothing is listed, opened or scheduled before the start.
  EXPECT_FALSE(clock_.WaitForTimers(1, 100ms));
  // Building alone must not touch the list; the first listing belongs to the sweep after Start.
  EXPECT_EQ(devices_->Listings(), 0);
  EXPECT_THAT(maker_.Ids(), IsEmpty());

  parts.provider->Start();
  ASSERT_TRUE(testing::Eventually([&] { return maker_.Ids().size() == 2; }));
  EXPECT_THAT(maker_.Ids(), ElementsAre(kMock, kMockBacklight));
  ASSERT_TRUE(testing::Eventually([&] { return maker_.collector->All().size() == 1; }));
  const testing::RecordedSighting unsupported = maker_.collector->All()[0];
  EXPECT_EQ(unsupported.brand, core::LightBrand::Litra);
  EXPECT_EQ(unsupported.kind, core::SightingKind::Unsupported);
  EXPECT_EQ(unsupported.PayloadAs<LitraHidPayload>(), *LitraHidPayload::Create(0x046D, 0xC9FF, 0));

  // The provider's own failures reach the slot too: a listing that fails fails the sweep.
  devices_->FailListings(-1);
  // The next sweep waits on the virtual clock, so each poll moves it a second. Waiting for two
  // sightings also ensures that index 1 exists when it is read below.
  ASSERT_TRUE(testing::Eventually([&] {
    clock_.Advance(1s);
    return maker_.collector->Count(core::SightingStage::Discovery) >= 2;
  }));
  EXPECT_EQ(maker_.collector->All()[1].kind, core::SightingKind::Failed);
  EXPECT_THAT(maker_.Ids(), ElementsAre(kMock, kMockBacklight))
      << "a failed listing removes nothing";

  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  EXPECT_THAT(maker_.Ids(), ElementsAre(kMock, kMockBacklight))
      << "disposal leaves the lights listed";
  // Counted after disposal, so any further listing in the next ten virtual seconds would show as a
  // difference.
  const int listings = devices_->Listings();
  parts.provider->Start();
  EXPECT_FALSE(clock_.WaitForTimers(1, 100ms)) << "no loop starts once disposal began";
  clock_.Advance(10s);
  EXPECT_EQ(devices_->Listings(), listings);
}

TEST_F(LitraMakerTest, WithoutTheComputersDevicesOnlyTheFakeIsFound) {
  maker_.mock_pairing.SetEnabled(true);
  // Exactly "1" selects an empty device list, so both lights found here come from mock pairing.
  const lights::MakerParts parts = LitraMaker().build(Services("1"));
  parts.provider->Start();
  parts.provider->Start();  // a second start changes nothing
  ASSERT_TRUE(testing::Eventually([&] { return maker_.Ids().size() == 2; }));
  EXPECT_THAT(maker_.Ids(), ElementsAre(kMock, kMockBacklight));

  // Mock pairing off: the next sweep takes both lights away.
  maker_.mock_pairing.SetEnabled(false);
  // The cast reaches the mock and the inner provider, which the general provider interface does
  // not give; a different type would throw here.
  auto& provider = dynamic_cast<LitraHidProvider&>(*parts.provider);
  // Removal happens in a sweep, not when the switch is turned off, so the clock has to move until
  // one has run.
  ASSERT_TRUE(testing::Eventually([&] {
    clock_.Advance(500ms);
    return provider.Inner().DeviceIds().empty();
  }));
  EXPECT_THAT(maker_.Ids(), IsEmpty());
  EXPECT_FALSE(provider.Mock().PluggedIn());
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
}

TEST_F(LitraMakerTest, AStartAfterDisposalStartsNoMonitorAndNoLoop) {
  // This computer's device list: never started, so neither listed nor watched, and a monitor
  // started after disposal would outlive it.
  const lights::MakerParts parts = LitraMaker().build(Services());
  // Disposal must work on a provider that was never started, and it has to block the later Start
  // for good.
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  parts.provider->Start();
  EXPECT_FALSE(clock_.WaitForTimers(1, 100ms));
}

}  // namespace
}  // namespace lumora::litra
