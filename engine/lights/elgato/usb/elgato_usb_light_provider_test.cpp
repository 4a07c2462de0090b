#include "engine/lights/elgato/usb/elgato_usb_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lights/elgato/elgato_model.h"
#include "testing/eventually.h"
#include "testing/hid/elgato_usb_test_bed.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using core::SightingKind;
using core::SightingStage;
using ::testing::ElementsAre;
using testing::Eventually;
using testing::FakeElgatoUsbLight;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kId[] = "elgato-BW00A1B2C3";

class ElgatoUsbLightProviderTest : public ::testing::Test {
 protected:
  ElgatoUsbLightProviderTest() {
    auto devices = bed_.devices;
    provider_ = std::make_unique<ElgatoUsbLightProvider>(
        manager_, std::make_shared<HidElgatoUsbDiscovery>(bed_.devices, sightings_), nullptr,
        [devices, this](const ElgatoUsbDevice& device) {
          return std::static_pointer_cast<IElgatoUsbLink>(
              HidElgatoUsbLink::Create(devices, device.DevicePath, bed_.Executor(), bed_.clock));
        },
        bed_.Executor(), bed_.Executor(), bed_.clock,
        ElgatoUsbLightProvider::Options{.sightings = sightings_});
  }
  ~ElgatoUsbLightProviderTest() override { bed_.Run(provider_->DisposeAsync()); }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    // Held here: the list may be replaced by the provider's thread while it is read.
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) ids.push_back(light->Id());
    return ids;
  }
  std::shared_ptr<ElgatoLight> Light(const std::string& id) const {
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) {
      if (light->Id() == id) return std::dynamic_pointer_cast<ElgatoLight>(light);
    }
    return nullptr;
  }
  std::size_t Count(SightingKind kind, SightingStage stage) const {
    std::size_t n = 0;
    for (const auto& s : sightings_->All()) n += s.kind == kind && s.stage == stage ? 1 : 0;
    return n;
  }
  // Lets virtual time pass in steps of 100 ms, at most `limit`, until the condition holds.
  template <class Condition>
  bool PassUntil(Condition condition, core::Duration limit) {
    for (core::Duration passed{}; passed <= limit; passed += 100ms) {
      if (Eventually(condition, 30ms, 1ms)) return true;
      bed_.clock.Advance(100ms);
    }
    return condition();
  }

  testing::ElgatoUsbTestBed bed_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::unique_ptr<ElgatoUsbLightProvider> provider_;
  testing::TraceRecorder trace_;
};

TEST_F(ElgatoUsbLightProviderTest, AnAttachedLightIsAddedAsAUsbElgatoLight) {
  auto fake = bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetState({.on = 1, .brightness = 55, .temperature = 200});
  fake->SetInfo({.maximum_brightness = 80});
  provider_->Start();
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return Ids() == std::vector<std::string>{kId}; }));
  const auto light = Light(kId);
  EXPECT_EQ(light->Name(), "Elgato Key Light Air MK.2");
  EXPECT_EQ(light->Model(), "Key Light Air MK.2");
  EXPECT_EQ(light->Connectivity(), core::Connectivity::Usb);
  EXPECT_EQ(light->Serial(), "BW00A1B2C3");
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 55);
  EXPECT_EQ(light->Temperature(), 5000);
  EXPECT_EQ(light->MaximumBrightness(), 80);
  EXPECT_THAT(sightings_->All(), IsEmpty());
}

TEST_F(ElgatoUsbLightProviderTest, ASerialWithADashIsNeverAdded) {
  bed_.devices->Plug("/dev/hidraw3", "BW-01");
  provider_->Start();
  for (std::size_t sweep = 1; sweep <= 3; ++sweep) {
    ASSERT_TRUE(PassUntil(
        [&] { return Count(SightingKind::Unsupported, SightingStage::Discovery) == sweep; }, 3s))
        << sweep;
  }
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_THAT(trace_.Matching("[elgato-usb] /dev/hidraw3: ignored, serial \"BW-01\" is missing "
                              "or not letters and digits"),
              SizeIs(1));
}

TEST_F(ElgatoUsbLightProviderTest, AnUnpluggedLightGoesWithinASweep) {
  bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return !Ids().empty(); }));
  bed_.devices->Unplug("/dev/hidraw3");
  EXPECT_TRUE(PassUntil([&] { return Ids().empty(); }, 3s));
  EXPECT_TRUE(Eventually([&] { return bed_.devices->OpenConnections() == 0; }));
}

TEST_F(ElgatoUsbLightProviderTest, ANewPathGivesANewLightWithTheSameId) {
  bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return !Ids().empty(); }));
  const auto before = Light(kId);
  bed_.devices->Unplug("/dev/hidraw3");
  bed_.devices->Plug("/dev/hidraw9", "BW00A1B2C3");
  ASSERT_TRUE(PassUntil([&] { return Light(kId) && Light(kId) != before; }, 3s));
  EXPECT_THAT(Ids(), ElementsAre(kId));
  EXPECT_THAT(provider_->Ids(), ElementsAre(kId));
}

TEST_F(ElgatoUsbLightProviderTest, TwoDevicesWithOneSerialGiveOneLightFromTheFirst) {
  auto first = bed_.devices->Plug("/dev/hidraw1", "BW00A1B2C3");
  auto second = bed_.devices->Plug("/dev/hidraw2", "BW00A1B2C3");
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return !Ids().empty(); }));
  EXPECT_THAT(Ids(), ElementsAre(kId));
  EXPECT_THAT(first->TextRequests(), SizeIs(2));
  EXPECT_THAT(second->Messages(), IsEmpty());
}

TEST_F(ElgatoUsbLightProviderTest, AFailedFirstReadStartsFromTheDefaultsUntilTheNextRefresh) {
  auto fake = bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetState({.on = 1, .brightness = 70, .temperature = 143});
  fake->SetScript({.failing_lights_gets = 1});
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return !Ids().empty(); }));
  const auto light = Light(kId);
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 10);
  EXPECT_EQ(light->Temperature(), 5000);
  EXPECT_EQ(Count(SightingKind::Failed, SightingStage::Connect), 1u);
  ASSERT_TRUE(PassUntil([&] { return light->Brightness() == 70; }, 5s));
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Temperature(), 6993);
}

TEST_F(ElgatoUsbLightProviderTest, AFailedIdentityReadIsRetriedNextSweep) {
  auto fake = bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetScript({.status = 6});
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return Count(SightingKind::Failed, SightingStage::Connect) == 1; }));
  EXPECT_THAT(Ids(), IsEmpty());
  fake->SetScript({});
  EXPECT_TRUE(PassUntil([&] { return !Ids().empty(); }, 3s));
}

TEST_F(ElgatoUsbLightProviderTest, AnUnknownProductIsAddedAsLimited) {
  auto fake = bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetInfo({.product_name = "Elgato Prototype"});
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return !Ids().empty(); }));
  EXPECT_EQ(Light(kId)->Name(), "Elgato Prototype");
  EXPECT_EQ(Light(kId)->Model(), std::nullopt);
  EXPECT_TRUE(
      Eventually([&] { return Count(SightingKind::Limited, SightingStage::Configure) == 1; }));
}

TEST_F(ElgatoUsbLightProviderTest, DisposalDuringAnAddLeavesNoEntryAndNoOpenLink) {
  auto fake = bed_.devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetScript({.silent = true});
  provider_->Start();
  ASSERT_TRUE(Eventually([&] { return fake->TextRequests().size() == 1; }));
  bed_.Run(provider_->DisposeAsync());
  EXPECT_THAT(provider_->Ids(), IsEmpty());
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_TRUE(Eventually([&] { return bed_.devices->OpenConnections() == 0; }));
}

TEST(ElgatoUsbNamingTest, IdsAndNames) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> ids = {
      {"BW01", "elgato-BW01"}, {"bw01Ab", "elgato-bw01Ab"}, {"BW-01", std::nullopt},
      {"BW 01", std::nullopt}, {"", std::nullopt},          {std::nullopt, std::nullopt},
  };
  for (const auto& [serial, id] : ids) {
    EXPECT_EQ(ElgatoUsbLightProvider::IdFor({"/dev/hidraw1", serial}), id) << serial.value_or("-");
  }
  const auto known = ElgatoModel::ForProductName("Key Light Air MK.2");
  struct NameCase {
    std::optional<std::string> display;
    std::optional<std::string> product;
    std::optional<ElgatoModel> model;
    std::string name;
  };
  const std::vector<NameCase> names = {
      {"  Desk  ", "Key Light Air MK.2", known, "Desk"},
      {"   ", "Key Light Air MK.2", known, "Elgato Key Light Air MK.2"},
      {std::nullopt, " Prototype ", std::nullopt, "Prototype"},
      {std::nullopt, std::nullopt, std::nullopt, "Elgato USB light"},
  };
  for (const NameCase& c : names) {
    const AccessoryInfo info{.ProductName = c.product, .DisplayName = c.display};
    EXPECT_EQ(ElgatoUsbLightProvider::NameFor(info, c.model), c.name);
  }
}

}  // namespace
}  // namespace lumora::elgato
