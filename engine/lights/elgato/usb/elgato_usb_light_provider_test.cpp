/*
 * Runs the provider against fake USB devices and checks the resulting light list, the recorded
 * sightings and the messages the fakes received. The fixture drives one executor and a virtual
 * clock by hand: Start runs the sweep that is due at once, and Pass moves time on to a later sweep
 * or refresh. Fakes are plugged and scripted before the step that should see them, since the
 * provider looks at devices only when a loop runs. Disposal during a blocked read needs a real
 * pool and gets its own bed; the naming rules are called as plain static functions.
 */
#include "engine/lights/elgato/usb/elgato_usb_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lights/elgato/elgato_model.h"
#include "testing/eventually.h"
#include "testing/hid/elgato_usb_test_bed.h"
#include "testing/recording_sightings.h"
#include "testing/test_executor.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using core::SightingKind;
using core::SightingStage;
using ::testing::ElementsAre;
using testing::Eventually;
using testing::FakeElgatoUsbDevices;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kId[] = "elgato-BW00A1B2C3";

// The provider on the test executor, which also stands for the blocking pool: the fake lights
// answer a written report at once, so no read blocks.
class ElgatoUsbLightProviderTest : public ::testing::Test {
 protected:
  ElgatoUsbLightProviderTest() {
    provider_ = std::make_unique<ElgatoUsbLightProvider>(
        manager_, std::make_shared<HidElgatoUsbDiscovery>(devices_, sightings_),
        [this](const ElgatoUsbDevice& device) {
          return std::static_pointer_cast<IElgatoUsbLink>(
              HidElgatoUsbLink::Create(devices_, device.DevicePath, executor_.Get(), clock_));
        },
        executor_.Get(), executor_.Get(), clock_,
        ElgatoUsbLightProvider::Options{.sightings = sightings_});
  }
  // Disposal waits for both loops, so it has to be driven on the executor, and before the members
  // the provider refers to are destroyed.
  ~ElgatoUsbLightProviderTest() override { executor_.Run(provider_->DisposeAsync()); }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) ids.push_back(light->Id());
    return ids;
  }
  // Null when no light has the id, and also when the one found is not an ElgatoLight.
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
  // Starts the provider and runs its first sweep.
  void Start() {
    provider_->Start();
    executor_.RunUntilIdle();
  }
  // Nothing becomes due unless a test calls this: 3 s reaches the next sweep, 5 s passes that
  // sweep and reaches the refresh.
  void Pass(core::Duration d) { executor_.AdvanceAndRun(clock_, d); }

  testing::TestExecutor executor_;
  testing::VirtualClock clock_;
  std::shared_ptr<FakeElgatoUsbDevices> devices_ = std::make_shared<FakeElgatoUsbDevices>();
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::unique_ptr<ElgatoUsbLightProvider> provider_;
  testing::TraceRecorder trace_;
};

// Temperature travels as 1,000,000 divided by kelvin, so 200 reads as 5000 K. That equals the
// default, so it is the brightness of 55 and the limit of 80 that show the device was read.
TEST_F(ElgatoUsbLightProviderTest, AnAttachedLightIsAddedAsAUsbElgatoLight) {
  auto fake = devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetState({.on = 1, .brightness = 55, .temperature = 200});
  fake->SetInfo({.maximum_brightness = 80});
  // The fixture's Start calls this a second time, which must not start another pair of loops.
  provider_->Start();
  Start();
  EXPECT_THAT(Ids(), ElementsAre(kId));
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
  devices_->Plug("/dev/hidraw3", "BW-01");
  Start();
  // The first sweep ran in Start and each Pass brings one more, so the sighting count equals the
  // sweep number. The log line is written once however many sweeps meet the serial.
  for (std::size_t sweep = 1; sweep <= 3; ++sweep) {
    EXPECT_EQ(Count(SightingKind::Unsupported, SightingStage::Discovery), sweep);
    Pass(3s);
  }
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_THAT(trace_.Matching("[elgato-usb] /dev/hidraw3: ignored, serial \"BW-01\" is missing "
                              "or not letters and digits"),
              SizeIs(1));
}

TEST_F(ElgatoUsbLightProviderTest, AnUnpluggedLightGoesWithinASweep) {
  devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kId));
  devices_->Unplug("/dev/hidraw3");
  Pass(3s);
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_EQ(devices_->OpenConnections(), 0u);
}

TEST_F(ElgatoUsbLightProviderTest, ANewPathGivesANewLightWithTheSameId) {
  devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kId));
  // Holding the old light keeps its address from being reused, so the comparison below proves that
  // a new object was made.
  const auto before = Light(kId);
  // Both changes fall between two sweeps: the provider never sees the serial absent, only under
  // another path.
  devices_->Unplug("/dev/hidraw3");
  devices_->Plug("/dev/hidraw9", "BW00A1B2C3");
  Pass(3s);
  ASSERT_TRUE(Light(kId));
  EXPECT_NE(Light(kId), before);
  EXPECT_THAT(Ids(), ElementsAre(kId));
  EXPECT_THAT(provider_->Ids(), ElementsAre(kId));
}

TEST_F(ElgatoUsbLightProviderTest, TwoDevicesWithOneSerialGiveOneLightFromTheFirst) {
  auto first = devices_->Plug("/dev/hidraw1", "BW00A1B2C3");
  auto second = devices_->Plug("/dev/hidraw2", "BW00A1B2C3");
  Start();
  EXPECT_THAT(Ids(), ElementsAre(kId));
  EXPECT_THAT(first->TextRequests(), SizeIs(2));
  // Not even the status command was sent: the duplicate is passed over before any exchange with
  // it.
  EXPECT_THAT(second->Messages(), IsEmpty());
}

TEST_F(ElgatoUsbLightProviderTest, AFailedFirstReadStartsFromTheDefaultsUntilTheNextRefresh) {
  auto fake = devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetState({.on = 1, .brightness = 70, .temperature = 143});
  // Only the first state read fails. The identity read works, so the light is still added, off and
  // with kDefaultBrightness and kDefaultKelvin.
  fake->SetScript({.failing_lights_gets = 1});
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kId));
  const auto light = Light(kId);
  EXPECT_FALSE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 10);
  EXPECT_EQ(light->Temperature(), 5000);
  EXPECT_EQ(Count(SightingKind::Failed, SightingStage::Connect), 1u);
  Pass(5s);  // the refresh
  EXPECT_EQ(light->Brightness(), 70);
  EXPECT_TRUE(light->IsOn());
  // 1,000,000 / 143 is 6993.007, given as 6993.
  EXPECT_EQ(light->Temperature(), 6993);
}

TEST_F(ElgatoUsbLightProviderTest, AFailedIdentityReadIsRetriedNextSweep) {
  auto fake = devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  // Fails the identity read. Unlike a failed state read, this adds no light, so the next sweep
  // meets the device as new and tries again.
  fake->SetScript({.status = 6});
  Start();
  EXPECT_EQ(Count(SightingKind::Failed, SightingStage::Connect), 1u);
  EXPECT_THAT(Ids(), IsEmpty());
  fake->SetScript({});
  Pass(3s);
  EXPECT_THAT(Ids(), ElementsAre(kId));
}

TEST_F(ElgatoUsbLightProviderTest, AnUnknownProductIsAddedAsLimited) {
  auto fake = devices_->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetInfo({.product_name = "Elgato Prototype"});
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kId));
  // With no known model the name falls back to the product name the device reports.
  EXPECT_EQ(Light(kId)->Name(), "Elgato Prototype");
  EXPECT_EQ(Light(kId)->Model(), std::nullopt);
  EXPECT_EQ(Count(SightingKind::Limited, SightingStage::Configure), 1u);
}

// A light that never answers blocks its read on the blocking pool, as a hidraw node does: this
// one runs on the real pool of the Elgato USB bed.
TEST(ElgatoUsbLightProviderDisposalTest, DisposalDuringAnAddLeavesNoEntryAndNoOpenLink) {
  testing::ElgatoUsbTestBed bed;
  core::LightManager manager([](std::string_view) {});
  auto sightings = std::make_shared<testing::RecordingSightings>();
  auto devices = bed.devices;
  auto provider = std::make_unique<ElgatoUsbLightProvider>(
      manager, std::make_shared<HidElgatoUsbDiscovery>(devices, sightings),
      [devices, &bed](const ElgatoUsbDevice& device) {
        return std::static_pointer_cast<IElgatoUsbLink>(
            HidElgatoUsbLink::Create(devices, device.DevicePath, bed.Executor(), bed.clock));
      },
      bed.Executor(), bed.Executor(), bed.clock,
      ElgatoUsbLightProvider::Options{.sightings = sightings});
  auto fake = devices->Plug("/dev/hidraw3", "BW00A1B2C3");
  fake->SetScript({.silent = true});
  provider->Start();
  // Once the text request has arrived, the add is waiting for a reply that never comes. The test
  // does not advance bed.clock, so the link's 5 s limit cannot end the read; disposal has to.
  ASSERT_TRUE(Eventually([&] { return fake->TextRequests().size() == 1; }));
  bed.Run(provider->DisposeAsync());
  EXPECT_THAT(provider->Ids(), IsEmpty());
  EXPECT_TRUE(manager.Snapshot()->empty());
  // The reading thread notices the cancellation only at the end of a read slice, so the close may
  // come a little later.
  EXPECT_TRUE(Eventually([&] { return devices->OpenConnections() == 0; }));
}

TEST(ElgatoUsbNamingTest, IdsAndNames) {
  // Case is kept, and a single character outside letters and digits is enough to refuse the
  // serial, as are an empty and a missing one.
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
  // The first usable name wins: display name, known model after "Elgato ", product name, then a
  // fixed text. Names are trimmed and a blank one counts as absent, so "   " with a known model
  // gives "Elgato Key Light Air MK.2".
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
