#include "engine/lights/elgato/usb/elgato_usb_maker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/eventually.h"
#include "testing/hid/fake_elgato_usb_light.h"
#include "testing/in_memory_settings.h"
#include "testing/no_http_factory.h"
#include "testing/recording_sightings.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ElgatoUsbMakerTest : public ::testing::Test {
 protected:
  ElgatoUsbMakerTest() { sightings_->Set(collector_); }

  lights::MakerServices Services() {
    return {
        .runtime = runtime_,
        .clock = clock_,
        .http = http_,
        .settings = settings_,
        .credentials = std::make_shared<net::InMemoryCredentialStore>(),
        .lights = lights_,
        .sightings = sightings_,
        .bluetooth = nullptr,
        .link_activity = std::make_shared<core::LightLinkActivity>(clock_),
        .mock_pairing = mock_pairing_,
        .environment = [](std::string_view) -> std::optional<std::string> { return std::nullopt; }};
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    const auto snapshot = lights_.Snapshot();
    for (const auto& light : *snapshot) ids.push_back(light->Id());
    return ids;
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  // USB lights speak HID only.
  testing::NoHttpFactory http_{"Elgato USB"};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  core::LightManager lights_;
  core::MockPairingMode mock_pairing_{lights_, *settings_, true};
  std::shared_ptr<core::LightSightingsSlot> sightings_ =
      std::make_shared<core::LightSightingsSlot>();
  std::shared_ptr<testing::RecordingSightings> collector_ =
      std::make_shared<testing::RecordingSightings>();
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
  ASSERT_TRUE(testing::Eventually([&] { return !Ids().empty(); }));
  EXPECT_THAT(Ids(), ElementsAre("elgato-BW00A1B2C3"));
  EXPECT_TRUE(testing::Eventually([&] { return !collector_->All().empty(); }));
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  EXPECT_EQ(devices_->OpenConnections(), 0u) << "disposal closed the light's link";
}

TEST_F(ElgatoUsbMakerTest, NoLoopStartsOnceDisposalBegan) {
  devices_->Plug("/dev/hidraw2", "BW00A1B2C3");
  const lights::MakerParts parts = BuildElgatoUsbParts(Services(), devices_);
  core::BlockOn(runtime_.GetExecutor(), parts.provider->DisposeAsync());
  parts.provider->Start();
  EXPECT_FALSE(clock_.WaitForTimers(1, 200ms));
  EXPECT_EQ(devices_->OpensAt("/dev/hidraw2"), 0u);
  EXPECT_THAT(Ids(), IsEmpty());
}

}  // namespace
}  // namespace lumora::elgato
