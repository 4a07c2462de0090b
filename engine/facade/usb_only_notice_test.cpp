#include "engine/facade/usb_only_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::facade {
namespace {

class UsbOnlyNoticeTest : public ::testing::Test {
 protected:
  void See(std::optional<std::string> model, bool usb_only) {
    sightings_->Add(core::LightBrand::Elgato, core::SightingKind::Unsupported, std::move(model),
                    core::SightingStage::Discovery, nullptr, nullptr, usb_only);
  }

  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<telemetry::LightSightings> sightings_ =
      std::make_shared<telemetry::LightSightings>(settings_, [] { return nullptr; });
  core::LightManager lights_{[](std::string_view) {}};
};

TEST_F(UsbOnlyNoticeTest, NamesTheLightSeenOnWiFiUntilItIsPresentOverUsbOrDismissed) {
  UsbOnlyNotice notice(*settings_, sightings_, lights_);
  int sighted = 0;
  auto counting = notice.Sighted().Subscribe([&] { ++sighted; });
  EXPECT_EQ(notice.Title(), "") << "about no light yet";

  See("Key Light Mini", false);
  See(std::nullopt, true);
  EXPECT_EQ(sighted, 0) << "neither is one the notice is about";
  EXPECT_EQ(notice.Title(), "");

  See("Key Light Neo", true);
  EXPECT_EQ(sighted, 1);
  EXPECT_EQ(notice.Title(), "Elgato Key Light Neo found on Wi-Fi");

  auto usb = std::make_shared<testing::FakeLight>("elgato-usb-1", "Key Light Neo");
  usb->SetBrand(core::LightBrand::Elgato);
  usb->SetModel("Key Light Neo");
  usb->SetConnectivity(core::Connectivity::Usb);
  lights_.Add(usb);
  EXPECT_EQ(notice.Title(), "") << "the light is connected over USB";
  lights_.Remove("elgato-usb-1");
  EXPECT_EQ(notice.Title(), "Elgato Key Light Neo found on Wi-Fi");

  notice.Dismiss();
  EXPECT_EQ(notice.Title(), "");
  EXPECT_TRUE(settings_->Get(UsbOnlyNotice::kDismissedKey, false)) << "kept in the settings";
  EXPECT_EQ(UsbOnlyNotice(*settings_, sightings_, lights_).Title(), "") << "also in a new engine";

  notice.Stop();
  See("Key Light Air", true);
  EXPECT_EQ(sighted, 1) << "no sighting raises the event once stopped";
}

}  // namespace
}  // namespace lumora::facade
