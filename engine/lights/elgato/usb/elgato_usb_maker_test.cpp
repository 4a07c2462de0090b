/*
 * Takes the USB maker's parts through build, start and disposal over fake devices and checks what
 * reaches the test services. Devices are plugged in before the parts are built, so an open count
 * of zero means the provider held back, not that there was nothing to open.
 */
#include "engine/lights/elgato/usb/elgato_usb_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/eventually.h"
#include "testing/hid/fake_elgato_usb_light.h"
#include "testing/maker_test_services.h"
#include "testing/no_http_factory.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ElgatoUsbMakerTest : public ::testing::Test {
 protected:
  lights::MakerServices Services() { return maker_.Services(); }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  // USB lights speak HID only.
  testing::NoHttpFactory http_{"Elgato USB"};
  // Built from the three members above, so it has to stay declared after them: members are
  // constructed in declaration order and destroyed in reverse.
  testing::MakerTestServices maker_{runtime_, clock_, http_};
  std::shared_ptr<testing::FakeElgatoUsbDevices> devices_ =
      std::make_shared<testing::FakeElgatoUsbDevices>();
};

TEST_F(ElgatoUsbMakerTest, ItIsBuiltIdleAndFindsItsLightsOnceStarted) {
  const lights::Maker maker = ElgatoUsbMaker();
  EXPECT_EQ(maker.name, "Elgato USB");
  EXPECT_FALSE(maker.migrate_settings);
  devices_->Plug("/dev/hidraw2", "BW00A1B2C3");
  devices_->Plug("/dev/hidraw3", "BW-02");  // no usable serial: a sighting through the slot
  const lights::MakerParts parts = BuildElgatoUsbParts(Services(), devices_);
  ASSERT_NE(parts.provider, nullptr);
  EXPECT_EQ(parts.provider->Name(), "Elgato USB");
  EXPECT_EQ(parts.removal, nullptr);
  EXPECT_EQ(parts.connections, nullptr);
  EXPECT_TRUE(parts.pairing.empty());
  EXPECT_EQ(devices_->OpensAt("/dev/hidraw2"), 0u) << "nothing is contacted before the start";

  parts.provider->Start();
  // The id may appear only after Start has returned, hence the wait. The exact match that follows
  // also requires that the device without a usable serial added no id.
  ASSERT_TRUE(testing::Eventually([&] { return !maker_.Ids().empty(); }));
  EXPECT_THAT(maker_.Ids(), ElementsAre("elgato-BW00A1B2C3"));
  EXPECT_TRUE(testing::Eventually([&] { return !maker_.collector->All().empty(); }));
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  EXPECT_EQ(devices_->OpenConnections(), 0u) << "disposal closed the light's link";
}

TEST_F(ElgatoUsbMakerTest, NoLoopStartsOnceDisposalBegan) {
  devices_->Plug("/dev/hidraw2", "BW00A1B2C3");
  const lights::MakerParts parts = BuildElgatoUsbParts(Services(), devices_);
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  parts.provider->Start();
  // A timer on the virtual clock would betray a running loop; the 200 ms give one time to show up
  // before the counts below are read.
  EXPECT_FALSE(clock_.WaitForTimers(1, 200ms));
  EXPECT_EQ(devices_->OpensAt("/dev/hidraw2"), 0u);
  EXPECT_THAT(maker_.Ids(), IsEmpty());
}

}  // namespace
}  // namespace lumora::elgato
