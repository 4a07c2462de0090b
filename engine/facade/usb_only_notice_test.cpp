/*
 * Checks the notice at two levels. The fixture drives it directly with hand-made sightings, a fake
 * light and in-memory settings; the last test builds a whole engine whose one provider reports a
 * USB-only light, so the sighting travels from provider to collector to title. Both compare
 * complete title texts, which pins down where the brand name comes from.
 */
#include "engine/facade/usb_only_notice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/facade/engine_facade.h"
#include "engine/lights/maker_table.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::facade {
namespace {

// Member order matters: settings_ comes before sightings_, whose initializer reads it, and a
// notice made in a test body goes away before the settings and lights it refers to.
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
  // The engine's makers name the brands.
  const core::BrandNames brands_ = lights::BrandNamesOf(lights::EngineMakers());
};

TEST_F(UsbOnlyNoticeTest, NamesTheLightSeenOnWiFiUntilItIsPresentOverUsbOrDismissed) {
  UsbOnlyNotice notice(*settings_, sightings_, lights_, brands_);
  int sighted = 0;
  auto counting = notice.Sighted().Subscribe([&] { ++sighted; });
  EXPECT_EQ(notice.Title(), "") << "about no light yet";

  // The first sighting has a model but is not USB-only, the second is USB-only but has no model to
  // name. Neither may raise the event or give a title.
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
  // The sighting stays in the collector; the title goes because a light of the same brand and
  // model is now present over USB, and returns once that light is removed.
  lights_.Add(usb);
  EXPECT_EQ(notice.Title(), "") << "the light is connected over USB";
  lights_.Remove("elgato-usb-1");
  EXPECT_EQ(notice.Title(), "Elgato Key Light Neo found on Wi-Fi");

  notice.Dismiss();
  EXPECT_EQ(notice.Title(), "");
  EXPECT_TRUE(settings_->Get(UsbOnlyNotice::kDismissedKey, false)) << "kept in the settings";
  // The temporary notice has its own state and shares only the settings, sightings and lights, so
  // an empty title here proves that the dismissal is read from the settings.
  EXPECT_EQ(UsbOnlyNotice(*settings_, sightings_, lights_, brands_).Title(), "")
      << "also in a new engine";

  // Dismissal does not silence the event, since the subscription looks at the sighting and not at
  // the flag. Without Stop the next sighting would take the count to 2.
  notice.Stop();
  See("Key Light Air", true);
  EXPECT_EQ(sighted, 1) << "no sighting raises the event once stopped";
}

// Reports a USB-only light of its brand when it starts.
class SightingProvider final : public lights::ILightProvider {
 public:
  explicit SightingProvider(std::shared_ptr<core::ILightSightings> sightings)
      : sightings_(std::move(sightings)) {}
  std::string_view Name() const override { return "Studio"; }
  void Start() override {
    sightings_->Add(core::LightBrand::Litra, core::SightingKind::Unsupported, "Glow Mini",
                    core::SightingStage::Discovery, nullptr, nullptr, true);
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  const std::shared_ptr<core::ILightSightings> sightings_;
};

TEST(UsbOnlyNoticeInTheEngineTest, NamesTheBrandAsItsMakerDeclaresIt) {
  // The brand name differs from the maker name on purpose: a title with "Lumen Works" can only
  // come from the brand declaration, not from "Studio".
  static constexpr lights::MakerDeclaration kDeclared[] = {{
      .name = "Studio",
      .start_function = "lm_start_studio",
      .places = {.discovery = 10},
      .brand = {core::LightBrand::Litra, "Lumen Works"},
  }};
  static constexpr std::string_view kDiscovery[] = {"Studio"};
  const lights::MakerRegistry registry{.makers = kDeclared, .discovery = kDiscovery};
  lights::Maker studio;
  studio.name = "Studio";
  studio.build = [](const lights::MakerServices& services) {
    return lights::MakerParts{.provider = std::make_shared<SightingProvider>(services.sightings)};
  };
  std::vector<lights::Maker> makers;
  makers.push_back(std::move(studio));

  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("usb-only-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, so no stored dismissal can
  // empty the title.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    // The inner block destroys the engine before the folder with its settings file is removed.
    EngineFacade::Options options;
    options.services.settings_path = folder / "settings.json";
    // Each variable reads as unset, which keeps the environment of the test machine out of the
    // result.
    options.services.environment = [](std::string_view) { return std::optional<std::string>(); };
    options.services.open_credentials = [] {
      return std::make_shared<net::InMemoryCredentialStore>();
    };
    options.services.mdns_transport = std::make_shared<net::FakeMdnsTransport>();
    options.makers = lights::MakerTable::Of(std::move(makers), registry);
    EngineFacade engine(std::move(options));
    // The provider reports its light in Start, so there is nothing to name until discovery starts.
    EXPECT_EQ(engine.UsbOnly().Title(), "");

    engine.StartDiscovery();
    EXPECT_EQ(engine.UsbOnly().Title(), "Lumen Works Glow Mini found on Wi-Fi");
    // Mock pairing names an unnamed light by the same lookup.
    engine.MockPairing().SetEnabled(true);
    // With no name given, the mock light is called "Mock " plus the declared brand name.
    const auto paired = engine.MockPairing().AddPairedLight(core::LightBrand::Litra, std::nullopt);
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->Name(), "Mock Lumen Works");
    EXPECT_TRUE(engine.Shutdown());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumora::facade
