/*
 * Runs the light provider against an in-memory store, a light list and a simulated Bluetooth host,
 * checking what it lists, links, saves and removes. Each test saves records or hands them over,
 * drives the provider's tasks to completion, then reads the result back from the light list, the
 * store or the count of shared links. Two tests also install a simulated mesh node with a lamp on
 * it, so that a command travels through the link and the lamp's state can be read. The source
 * address in a record decides its role throughout: the default 1 makes a paired light, and 0x0400
 * or 0x0401 an imported one.
 */
#include "engine/lights/amaran/amaran_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"
#include "testing/in_memory_settings.h"
#include "testing/trace_recorder.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using testing::SimMeshNode;
using testing::SimTelinkLamp;
using namespace testing::mesh_keys;

// Builds a record whose Bluetooth address follows from the unicast, so records with different
// unicasts never share an address by accident. Unicast 2 gives A4C1385A3C02, the address the
// simulated nodes below are created with, and a test that wants a link must keep the two in step.
AmaranLightRecord Record(std::string id, std::uint16_t unicast, std::optional<std::string> code,
                         double min = 2700, double max = 6500, std::uint16_t source = 1) {
  return {.Id = std::move(id),
          .Name = "Lamp " + std::to_string(unicast),
          .BluetoothAddress = 0xA4C1385A3C00u + unicast,
          .NetKey = kNetKey,
          .AppKey = kAppKey,
          .DeviceKey = kDevKey,
          .Unicast = unicast,
          .MinKelvin = min,
          .MaxKelvin = max,
          .SourceAddress = source,
          .ProductCode = std::move(code)};
}

class AmaranLightProviderTest : public testing::MeshTestFixture {
 protected:
  // Only builds the provider; lights appear once a test calls StartAsync, AddPairedLightAsync or
  // SyncImportedAsync. The activity object is kept in the fixture and passed in, so the provider
  // does not make one of its own.
  void MakeProvider() {
    activity_ = std::make_shared<core::LightLinkActivity>(bed_.clock);
    provider_ = std::make_unique<AmaranLightProvider>(
        lights_, store_, nullptr, settings_,
        std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()), nullptr, bed_.clock,
        rt_.GetExecutor(), AmaranLightProvider::Options{.activity = activity_, .scan_window = 1s});
  }
  // Disposal comes first so that the links are closed before the fixture quiesces. The provider
  // may already have been disposed by the test body, so a second DisposeAsync has to be harmless.
  void TearDown() override {
    if (provider_) core::BlockOn(rt_.GetExecutor(), provider_->DisposeAsync());
    Quiesce();
  }
  // Without a node there is nothing on the air, and a light can be listed but not reached. With
  // one, its network id advert is what a scan finds.
  std::vector<net::BleAdvertisement> Adverts() override {
    if (!node_) return {};
    return {node_->NetworkIdAdvert()};
  }
  // Looks in the current snapshot and returns null for an id that is not listed, so the tests use
  // it to check absence as well as presence.
  std::shared_ptr<core::ILight> Light(const std::string& id) {
    for (const auto& l : *lights_.Snapshot()) {
      if (l->Id() == id) return l;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the list declared here outlives provider_, as the
  // provider's constructor demands.
  core::LightManager lights_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  // The store is built on a reference to the settings object, so settings_ has to be declared
  // before it.
  std::shared_ptr<SettingsAmaranLightStore> store_ = std::make_shared<SettingsAmaranLightStore>(
      *settings_, std::make_shared<net::InMemoryCredentialStore>());
  std::shared_ptr<core::LightLinkActivity> activity_;
  std::unique_ptr<AmaranLightProvider> provider_;
  std::unique_ptr<SimMeshNode> node_;
  testing::TraceRecorder trace_;
};

TEST_F(AmaranLightProviderTest, StartListsTheSavedLightsByProductAndConnectsNothing) {
  store_->Save(Record("amaran-a", 2, "400Z5"));
  store_->Save(Record("amaran-b", 3, "400U5", 2300, 10000));
  store_->Save(Record("amaran-c", 4, "00055", 5600, 5600));
  store_->Save(Record("amaran-d", 5, "ZZZZZ"));
  MakeProvider();
  Block(provider_->StartAsync());
  // The second start must add nothing; otherwise the count below would be 8, not 4.
  Block(provider_->StartAsync());
  ASSERT_EQ(lights_.Snapshot()->size(), 4u);
  struct Case {
    const char* id;
    std::optional<std::string> model;
    core::LightIcon icon;
    bool tunable, colour;
  };
  // The range matters as much as the code. The third light has equal limits of 5600 and so is not
  // tunable, while the fourth has an unknown code and still becomes tunable because its range is
  // 2700 to 6500.
  const Case cases[] = {
      {"amaran-a", "Verge Max", core::LightIcon::AmaranVergeMax, true, false},
      {"amaran-b", "Ace 25c", core::LightIcon::Default, true, true},
      {"amaran-c", std::nullopt, core::LightIcon::Default, false, false},
      {"amaran-d", std::nullopt, core::LightIcon::Default, true, false},
  };
  for (const auto& c : cases) {
    const auto light = Light(c.id);
    ASSERT_TRUE(light) << c.id;
    EXPECT_EQ(light->Model(), c.model) << c.id;
    EXPECT_EQ(light->Icon(), c.icon) << c.id;
    EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight*>(light.get()) != nullptr, c.tunable) << c.id;
    EXPECT_EQ(dynamic_cast<core::IColourLight*>(light.get()) != nullptr, c.colour) << c.id;
    EXPECT_FALSE(light->IsOn()) << c.id;
    EXPECT_EQ(light->Brightness(), 10) << c.id;
    EXPECT_EQ(light->Availability(), core::LightAvailability::Unavailable) << c.id;
  }
  EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight&>(*Light("amaran-b")).TemperatureRange(),
            (core::KelvinRange{2300, 10000}));
  // The predicate never holds, so the drive runs to its limit and gives a stray scan the chance to
  // start before the count is read.
  DriveUntil([] { return false; }, 100);
  EXPECT_EQ(bed_.host().ScanStarts(), 0);
}

TEST_F(AmaranLightProviderTest, LightClassesAndStoredValues) {
  // Both values lie outside what the light allows and are stored before it is built, so they show
  // that loading clamps as well: 9000 comes back as the range's 6500 and 150 as 100.
  settings_->Set("light.amaran-t.temperature", 9000.0);
  settings_->Set("light.amaran-t.tint", 150.0);
  MakeProvider();
  auto connection = std::make_shared<MockAmaranLightConnection>();
  const auto make = [&](const AmaranLightRecord& r) {
    return AmaranLightProvider::CreateLight(r, connection, nullptr, bed_.clock, true,
                                            core::LightSettings(settings_, r.Id));
  };
  // A fixed range wins over the product's colour; a colour product without tint is tunable.
  EXPECT_TRUE(
      dynamic_cast<AmaranDaylightLight*>(make(Record("amaran-x", 2, "400U5", 5600, 5600)).get()));
  // The record has a wide range and a colour product code, but the result is the plain tunable
  // class; the next check rules out the colour class for the same input.
  EXPECT_TRUE(dynamic_cast<AmaranLight*>(make(Record("amaran-y", 2, "000G5", 2300, 10000)).get()));
  EXPECT_FALSE(
      dynamic_cast<AmaranColourLight*>(make(Record("amaran-y", 2, "000G5", 2300, 10000)).get()));
  const auto colour = make(Record("amaran-t", 2, "40085", 2700, 6500));
  auto* c = dynamic_cast<AmaranColourLight*>(colour.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Temperature(), 6500);
  EXPECT_EQ(c->Tint(), 100);
  EXPECT_EQ(c->Mode(), "white");
}

TEST_F(AmaranLightProviderTest, UnicastsRemovalAndDisposal) {
  MakeProvider();
  // With an empty store the first address handed out is 2. Once 2, 3 and 5 are saved the answer is
  // the gap at 4, not the next one after the highest.
  EXPECT_EQ(provider_->AllocateUnicast(), 2);
  store_->Save(Record("amaran-a", 2, "400Y5"));
  store_->Save(Record("amaran-b", 3, "400Y5"));
  // Source address 0x0400 marks this record as imported, which is why its removal is refused below
  // although it is saved and listed like the others.
  store_->Save(Record("amaran-c", 5, "400Y5", 2700, 6500, 0x0400));
  EXPECT_EQ(provider_->AllocateUnicast(), 4);
  Block(provider_->StartAsync());
  EXPECT_FALSE(Block(provider_->TryRemoveLightAsync("amaran-c")));  // imported
  EXPECT_FALSE(Block(provider_->TryRemoveLightAsync("amaran-zz")));
  EXPECT_TRUE(Block(provider_->TryRemoveLightAsync("amaran-a")));
  EXPECT_FALSE(Light("amaran-a"));
  EXPECT_EQ(store_->LoadLights().size(), 2u);
  EXPECT_FALSE(Light("amaran-a"));
  EXPECT_FALSE(Light("amaran-c")->IsUserRemovable());
  EXPECT_TRUE(Light("amaran-b")->IsUserRemovable());

  Block(provider_->DisposeAsync());
  // After disposal a paired light is neither saved nor removed: the store stays at two records,
  // and removing amaran-b returns false although it is a paired light.
  Block(provider_->AddPairedLightAsync(Record("amaran-new", 7, "400Y5")));
  EXPECT_EQ(store_->LoadLights().size(), 2u);
  EXPECT_FALSE(Block(provider_->TryRemoveLightAsync("amaran-b")));
}

TEST_F(AmaranLightProviderTest, ACommandLinksAPairedLightAndItsWritesReachTheLamp) {
  // The node starts without an app key, unlike the one in the shared link test, so the link has to
  // provide it before the lamp can obey.
  node_ = std::make_unique<SimMeshNode>(bed_.host(), "A4C1385A3C02",
                                        SimMeshNode::Keys{kNetKey, std::nullopt, kDevKey, 2, 0});
  node_->Install();
  SimTelinkLamp lamp(*node_, {false, 300, false, 4000, 0, 0, 0});
  MakeProvider();
  // Nothing is saved beforehand and the provider is never started; this one call both lists the
  // light and writes its record to the store.
  Block(provider_->AddPairedLightAsync(Record("amaran-a", 2, "400Y5")));
  const auto light = Light("amaran-a");
  ASSERT_TRUE(light);
  EXPECT_EQ(store_->LoadLights().size(), 1u);
  Block(light->SetIsOnAsync(true, {}));
  // The command's task may end before the write has reached the lamp, so the lamp's state is
  // waited for, not read at once.
  ASSERT_TRUE(DriveUntil([&] { return lamp.Current().on; }));
  EXPECT_EQ(light->Availability(), core::LightAvailability::Ready);
  EXPECT_EQ(node_->Replays(), 0);
  EXPECT_EQ(node_->Undecodable(), 0);
}

TEST_F(AmaranLightProviderTest, ImportedLightsOfOneAccountMeshShareOneLink) {
  // The node of the lamp at unicast 2 is the proxy for the account mesh.
  node_ = std::make_unique<SimMeshNode>(bed_.host(), "A4C1385A3C02",
                                        SimMeshNode::Keys{kNetKey, kAppKey, kDevKey, 2, 0});
  node_->Install();
  SimTelinkLamp lamp(*node_, {true, 700, false, 3200, 0, 0, 0});
  store_->Save(Record("amaran-imp-2", 2, "400Y5", 2700, 6500, 0x0400));
  store_->Save(Record("amaran-imp-3", 3, "400Y5", 2700, 6500, 0x0400));
  store_->Save(Record("amaran-imp-9", 9, "400Y5", 2700, 6500, 0x0401));
  store_->Save(Record("amaran-own", 4, "400Y5"));
  MakeProvider();
  Block(provider_->StartAsync());
  // Units 2 and 3 share the link for 0x0400 and unit 9 has the one for 0x0401. The paired light
  // has a link of its own that is not counted, so four lights give two shared links.
  EXPECT_EQ(provider_->SharedLinkCount(), 2u);
  EXPECT_NE(AmaranLightProvider::MeshKey(Record("a", 2, "", 0, 0, 0x0400)),
            AmaranLightProvider::MeshKey(Record("a", 2, "", 0, 0, 0x0401)));
  EXPECT_THAT(AmaranLightProvider::MeshKey(Record("a", 2, "", 0, 0, 0x0400)),
              ::testing::EndsWith(":0400"));

  const auto a = Light("amaran-imp-2");
  const auto b = Light("amaran-imp-3");
  ASSERT_TRUE(a && b);
  // Brightness 40 percent goes out as intensity 400, on a scale of 0 to 1000.
  Block(a->SetBrightnessAsync(40, {}));
  // The lamp's status reaches only the light of its unicast; both show the link's state.
  ASSERT_TRUE(DriveUntil([&] { return lamp.Current().intensity == 400; }));
  ASSERT_TRUE(DriveUntil([&] { return a->Availability() == core::LightAvailability::Ready; }));
  EXPECT_EQ(b->Availability(), core::LightAvailability::Ready);
  EXPECT_FALSE(b->IsOn());
  EXPECT_EQ(b->Brightness(), 10);
  EXPECT_THAT(trace_.Lines(),
              ::testing::Contains(::testing::StartsWith("[amaran-mesh 0x0400] connected through")));
  EXPECT_EQ(node_->AppKey(), kAppKey);  // no AppKey Add was needed
  EXPECT_EQ(node_->Replays(), 0);
  EXPECT_EQ(node_->Undecodable(), 0);
}

TEST_F(AmaranLightProviderTest, SyncBringsTheImportedLightsInLineWithTheAccount) {
  std::vector<std::pair<std::string, std::string>> replaced;
  activity_ = std::make_shared<core::LightLinkActivity>(bed_.clock);
  // Built by hand, not through MakeProvider, because this test needs the callback that reports a
  // light's change of id.
  provider_ = std::make_unique<AmaranLightProvider>(
      lights_, store_, nullptr, settings_,
      std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()), nullptr, bed_.clock,
      rt_.GetExecutor(),
      AmaranLightProvider::Options{.activity = activity_,
                                   .scan_window = 1s,
                                   .replace_light_id = [&](std::string_view o, std::string_view n) {
                                     replaced.emplace_back(std::string(o), std::string(n));
                                   }});
  const AmaranLightRecord paired = Record("amaran-own", 2, "400Y5");
  store_->Save(paired);
  Block(provider_->StartAsync());
  const auto i1 = Record("cloud-1", 5, "400Y5", 2700, 6500, 0x0400);
  auto i2 = Record("cloud-2", 6, "400Y5", 2700, 6500, 0x0400);
  // An imported light without a known address is still listed, since it can be reached through the
  // shared link.
  i2.BluetoothAddress = 0;
  Block(provider_->SyncImportedAsync({i1, i2}));
  ASSERT_TRUE(Light("cloud-1") && Light("cloud-2"));
  // Holding the old object keeps its address from being reused, so comparing pointers later tells
  // reliably whether the light was rebuilt.
  const auto before = Light("cloud-1");

  // The same list again rebuilds nothing; a changed name rebuilds only that light.
  Block(provider_->SyncImportedAsync({i1, i2}));
  EXPECT_EQ(Light("cloud-1"), before);
  auto renamed = i1;
  renamed.Name = "Renamed";
  Block(provider_->SyncImportedAsync({renamed, i2}));
  EXPECT_NE(Light("cloud-1"), before);
  EXPECT_EQ(Light("cloud-1")->Name(), "Renamed");
  // The rebuilt light joins the same shared link as cloud-2, because the name is not part of the
  // mesh key.
  EXPECT_EQ(provider_->SharedLinkCount(), 1u);

  // A record with the paired light's id and no valid address leaves the paired light alone.
  auto clash = Record("amaran-own", 2, "400Y5", 2700, 6500, 0x0400);
  clash.BluetoothAddress = 0;
  Block(provider_->SyncImportedAsync({renamed, i2, clash}));
  EXPECT_TRUE(Light("amaran-own")->IsUserRemovable());
  EXPECT_TRUE(replaced.empty());

  // A new id with the paired light's address takes its place.
  auto moved = Record("cloud-3", 2, "400Y5", 2700, 6500, 0x0400);
  moved.BluetoothAddress = paired.BluetoothAddress;
  // The shared Bluetooth address ties cloud-3 to the paired light. The callback gets the old id
  // first and exactly once, and the old light leaves the list.
  Block(provider_->SyncImportedAsync({renamed, i2, moved}));
  EXPECT_EQ(replaced,
            (std::vector<std::pair<std::string, std::string>>{{"amaran-own", "cloud-3"}}));
  EXPECT_FALSE(Light("amaran-own"));
  EXPECT_TRUE(Light("cloud-3"));

  // Signed out: every imported light goes, a paired one stays.
  store_->Save(Record("amaran-kept", 7, "400Y5"));
  Block(provider_->AddPairedLightAsync(Record("amaran-kept", 7, "400Y5")));
  // An empty list removes cloud-1, cloud-2 and cloud-3 from the store too, and with its last light
  // gone the shared link is dropped.
  Block(provider_->SyncImportedAsync({}));
  EXPECT_FALSE(Light("cloud-1"));
  EXPECT_FALSE(Light("cloud-3"));
  EXPECT_TRUE(Light("amaran-kept"));
  EXPECT_EQ(provider_->SharedLinkCount(), 0u);
  ASSERT_EQ(store_->LoadLights().size(), 1u);
}

TEST_F(AmaranLightProviderTest, ImportedLightsAreListedByName) {
  auto beta = Record("c-1", 5, "400Z5", 2700, 6500, 0x0400);
  beta.Name = "beta";
  auto alpha = Record("c-2", 6, "400Y5", 2700, 6500, 0x0400);
  alpha.Name = "Alpha";
  auto blank = Record("c-3", 7, "400Y5", 2700, 6500, 0x0400);
  blank.Name = "  ";
  store_->Save(beta);
  store_->Save(alpha);
  store_->Save(blank);
  store_->Save(Record("amaran-own", 2, "400Y5"));
  MakeProvider();
  // The provider has not been started, so the names come from the store. The blank name is
  // replaced before sorting, or it would come first; a sort that minded case would put "Unnamed
  // light" ahead of "beta". The paired light is left out.
  EXPECT_EQ(provider_->ImportedLights(),
            (std::vector<core::ImportedLight>{{"Alpha", core::LightIcon::Default},
                                              {"beta", core::LightIcon::AmaranVergeMax},
                                              {"Unnamed light", core::LightIcon::Default}}));
}

}  // namespace
}  // namespace lumora::amaran
