// The Godox provider over the settings-backed stores and simulated nodes behind the fake
// Bluetooth host, on virtual time: unicast blocks, the light classes, rebuilds that keep the
// link, removals with node reset, model changes and their names, and fill-ins from adverts.
#include "engine/lights/godox/godox_light_provider.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using mesh::ConfigMessages;
using ::testing::Contains;
using testing::H;
using ::testing::HasSubstr;
using testing::SimGodoxLight;
using testing::SimMeshNode;
using namespace testing::mesh_keys;

// Differs from kDevKey, so a record can be given a new device key while its mesh keys and
// addresses stay the same.
const mesh::Bytes kOtherDevKey = H("0d6dd0e96eb25dc19a40ed9914f8f03e");

// Puts the two bytes of the unicast in the last two octets, so records with different unicasts
// also get different ids: 0x0002 gives A4:C1:38:5A:00:02 and from that the id godox-A4C1385A0002.
std::string MacOf(std::uint16_t unicast) {
  return fmt::format("A4:C1:38:5A:{:02X}:{:02X}", unicast >> 8, unicast & 0xFF);
}

// Fills a record from the catalogue row of `model`. The id has to come from the same MAC that is
// passed along, or the record's constructor throws. Every record gets the same network and
// application key, which puts all the lights of a test in one mesh; without `radio`, the
// capabilities are found by model name.
GodoxLightRecord Record(std::uint16_t unicast, const std::string& model,
                        std::optional<std::uint16_t> radio = std::nullopt, std::string name = "Key",
                        const mesh::Bytes& dev_key = kDevKey) {
  const GodoxModelPtr row = GodoxModel::ForModel(model);
  const std::string mac = MacOf(unicast);
  return GodoxLightRecord(GodoxLightId::From(mac), std::move(name), "DEV-" + mac, mac, kNetKey,
                          kAppKey, dev_key, row->MinKelvin(), row->MaxKelvin(), unicast,
                          row->SupportsColour(), row->Gm().Max, row->Rgb().Display, 0x0001,
                          row->Name().value_or(""), radio);
}

// Each test calls MakeProvider itself, so that it can first swap what the provider is given, such
// as sightings_. The settings and the light list belong to the fixture and outlive a provider,
// which lets one test run several providers in turn but also means that it has to clear away what
// each one leaves behind.
class GodoxLightProviderTest : public testing::MeshTestFixture {
 protected:
  // Both stores share one credential store, made anew on each call, while the settings stay the
  // same from call to call. The null dispatcher makes the provider run its light list actions at
  // once, so a test can look at the list as soon as an operation has finished.
  void MakeProvider() {
    auto credentials = std::make_shared<net::InMemoryCredentialStore>();
    store_ =
        std::make_shared<SettingsGodoxLightStore>(*settings_, credentials, [](std::string_view) {});
    mesh_store_ = std::make_shared<GodoxMeshStore>(*settings_, credentials);
    sequences_ = std::make_shared<mesh::SettingsSequenceStore>(
        *settings_, "godox.seq.", 64, rt_.GetExecutor(), rt_.BlockingExecutor());
    provider_ = std::make_unique<GodoxLightProvider>(
        lights_, store_, mesh_store_, sequences_,
        std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()), settings_, nullptr,
        sightings_, bed_.clock, rt_.GetExecutor());
  }
  // The provider is disposed before the sequence store it was given. A test that has already
  // disposed and reset both leaves null pointers, hence the checks; one that only disposed the
  // provider has it disposed a second time here, which has to be harmless.
  void TearDown() override {
    if (provider_) Block(provider_->DisposeAsync());
    if (sequences_) Block(sequences_->DisposeAsync());
    Quiesce();
  }
  // Asks advertise_ anew on each call, so the adverts follow the present state of the nodes. Until
  // a test sets it, no node is heard.
  std::vector<net::BleAdvertisement> Adverts() override {
    if (!advertise_) return {};
    return advertise_();
  }
  // Looks the light up by id on each call, because a re-add or a model change puts a new object in
  // the list under the same id; a pointer kept from before would go on showing the old light.
  std::shared_ptr<core::ILight> Light(const std::string& id) {
    for (const auto& l : *lights_.Snapshot()) {
      if (l->Id() == id) return l;
    }
    return nullptr;
  }
  // Puts a simulated node behind the record's device id, with the record's device key and unicast,
  // so that messages meant for this light reach it. The nodes are held by pointer, so the returned
  // reference stays valid when later nodes make the vector grow. fixtures_ is declared after
  // nodes_ and is therefore destroyed first, before the nodes its lights were built on.
  SimMeshNode& AddSim(const GodoxLightRecord& r) {
    nodes_.push_back(std::make_unique<SimMeshNode>(
        bed_.host(), r.DeviceId,
        SimMeshNode::Keys{kNetKey, std::nullopt, r.DeviceKey, r.Unicast, 0}));
    nodes_.back()->Install();
    fixtures_.push_back(std::make_unique<SimGodoxLight>(*nodes_.back()));
    return *nodes_.back();
  }
  // Reads from the store and not from the light list, so a test can tell what was saved apart from
  // what is shown.
  std::optional<GodoxLightRecord> Stored(const std::string& id) {
    for (auto& r : store_->LoadLights()) {
      if (r.Id() == id) return r;
    }
    return std::nullopt;
  }

  core::LightManager lights_;
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  std::shared_ptr<SettingsGodoxLightStore> store_;
  std::shared_ptr<GodoxMeshStore> mesh_store_;
  std::shared_ptr<mesh::SettingsSequenceStore> sequences_;
  std::unique_ptr<GodoxLightProvider> provider_;
  std::vector<std::unique_ptr<SimMeshNode>> nodes_;
  std::vector<std::unique_ptr<SimGodoxLight>> fixtures_;
  std::function<std::vector<net::BleAdvertisement>()> advertise_;
  testing::TraceRecorder trace_;
};

// Covers the first address, a counter that lags behind the stored lights, and the upper end of the
// range.
TEST_F(GodoxLightProviderTest, UnicastsComeInBlocksOfFourUpToAFullMesh) {
  MakeProvider();
  EXPECT_EQ(provider_->AllocateUnicast(), 0x0002);
  EXPECT_EQ(settings_->Get(GodoxMeshStore::kNextUnicast, std::int64_t{0}), 6);

  // With the counter back at 0, the stored records alone must keep their addresses from being
  // handed out again: they own 0x0002-0x0005 and 0x0006-0x0009, so the next block starts at 0x000A
  // and the counter moves to 14.
  settings_->Set(GodoxMeshStore::kNextUnicast, std::int32_t{0});
  store_->Save(Record(0x0002, "DL150Bi"));
  store_->Save(Record(0x0006, "DL150Bi"));
  EXPECT_EQ(provider_->AllocateUnicast(), 0x000A);
  EXPECT_EQ(settings_->Get(GodoxMeshStore::kNextUnicast, std::int64_t{0}), 14);

  struct Case {
    std::int32_t stored;
    std::optional<std::uint16_t> first;
  };
  // A block must fit as a whole. From 0x7FFC it covers 0x7FFC-0x7FFF and just fits, leaving the
  // counter at 0x8000, so the next call throws. From 0x7FFD it would end at 0x8000, one past
  // kLastUnicast, so the very first call throws.
  for (const Case& c : {Case{0x7FFC, 0x7FFC}, Case{0x7FFD, std::nullopt}}) {
    settings_->Set(GodoxMeshStore::kNextUnicast, c.stored);
    if (c.first) {
      EXPECT_EQ(provider_->AllocateUnicast(), *c.first);
      EXPECT_EQ(settings_->Get(GodoxMeshStore::kNextUnicast, std::int64_t{0}), 0x8000);
    }
    try {
      provider_->AllocateUnicast();
      ADD_FAILURE() << "the mesh is full after " << c.stored;
    } catch (const GodoxInvalidOperation& e) {
      EXPECT_STREQ(e.what(), "No unicast address is free for a new Godox light.");
    }
  }
}

// Shape 3, colour without tint, has no row among the cases. The interfaces are checked both ways,
// so a light that offers more than its model can do fails just like one that offers less.
TEST_F(GodoxLightProviderTest, EachModelShapeGetsItsClass) {
  struct Case {
    const char* model;
    int shape;
    bool tunable, tint, colour, rgbw;
  };
  const Case cases[] = {
      {"DL150D", 0, false, false, false, false}, {"DL150Bi", 1, true, false, false, false},
      {"SL200Bi", 2, true, true, false, false},  {"C30R", 4, true, true, true, false},
      {"C5R", 5, true, false, true, true},       {"C10R", 6, true, true, true, true}};
  MakeProvider();
  std::uint16_t u = 0x0002;
  for (const Case& c : cases) {
    const GodoxLightRecord r = Record(u, c.model);
    // Steps by four because each light owns four addresses from its unicast on.
    u += 4;
    EXPECT_EQ(GodoxLightProvider::ShapeOf(*r.Capabilities()), c.shape) << c.model;
    store_->Save(r);
  }
  Block(provider_->StartAsync());
  Block(provider_->StartAsync());  // a second start builds nothing twice
  ASSERT_EQ(lights_.Snapshot()->size(), std::size(cases));
  EXPECT_EQ(provider_->MeshCount(), 1u) << "one link for every light of the mesh";
  u = 0x0002;
  for (const Case& c : cases) {
    const auto light = Light(GodoxLightId::From(MacOf(u)));
    u += 4;
    ASSERT_NE(light, nullptr) << c.model;
    EXPECT_EQ(dynamic_cast<core::ITunableWhiteLight*>(light.get()) != nullptr, c.tunable)
        << c.model;
    EXPECT_EQ(dynamic_cast<core::ITintableWhiteLight*>(light.get()) != nullptr, c.tint) << c.model;
    EXPECT_EQ(dynamic_cast<core::IColourLight*>(light.get()) != nullptr, c.colour) << c.model;
    EXPECT_EQ(dynamic_cast<core::IRgbwLight*>(light.get()) != nullptr, c.rgbw) << c.model;
    EXPECT_EQ(light->Model(), std::optional<std::string>(c.model));
    // Nothing was saved in the settings for these lights, so this is the state a new light begins
    // with: off, at brightness 10.
    EXPECT_EQ(light->Brightness(), 10);
    EXPECT_FALSE(light->IsOn());
  }
  const auto first = Light(GodoxLightId::From(MacOf(0x0002)));
  // The serial is the last three octets of the MAC, here 5A:00:02.
  EXPECT_EQ(first->Serial(), std::optional<std::string>("5A0002"));
  EXPECT_THAT(trace_.Lines(), Contains(HasSubstr("[godox] added godox-A4C1385A0002 (Key) at "
                                                 "0x0002, colour=False, rgbw=False, gm=\u00B10")));
}

TEST_F(GodoxLightProviderTest, AReAddWithTheSameKeysKeepsTheLinkAndAChangedOneDoesNot) {
  MakeProvider();
  const GodoxLightRecord r = Record(0x0002, "DL150Bi");
  SimMeshNode& node = AddSim(r);
  advertise_ = [&] { return std::vector{node.NetworkIdAdvert()}; };
  Block(provider_->AddPairedLightAsync(r));
  // Holding this pointer keeps the first connection alive to the end of the test, so a later one
  // cannot get the same address and pass for it in the comparisons.
  const auto mesh = provider_->MeshOf(r.Id());
  ASSERT_TRUE(
      DriveUntil([&] { return Light(r.Id())->Availability() == LightAvailability::Ready; }));
  // Counted once the light is ready. The same count after the rename shows that the new light took
  // over the open link and did not connect again.
  const std::size_t connects = bed_.host().Connects().size();

  GodoxLightRecord renamed = r;
  renamed.Name = "Fill";
  Block(provider_->AddPairedLightAsync(renamed));
  EXPECT_EQ(provider_->MeshOf(r.Id()), mesh) << "the same connection, the same link";
  EXPECT_EQ(Light(r.Id())->Name(), "Fill");
  ASSERT_TRUE(
      DriveUntil([&] { return Light(r.Id())->Availability() == LightAvailability::Ready; }));
  EXPECT_EQ(bed_.host().Connects().size(), connects);

  // Only the device key changes here. The old connection loses its one user and is replaced, so
  // there is still one mesh, and the light list still holds one light.
  GodoxLightRecord rekeyed = renamed;
  rekeyed.DeviceKey = kOtherDevKey;
  Block(provider_->AddPairedLightAsync(rekeyed));
  EXPECT_NE(provider_->MeshOf(r.Id()), mesh) << "a new device key builds a fresh connection";
  EXPECT_EQ(provider_->MeshCount(), 1u);
  EXPECT_EQ(lights_.Snapshot()->size(), 1u);
}

TEST_F(GodoxLightProviderTest, RemovingResetsTheNodeAndTheLastLightTakesTheLinkAlong) {
  MakeProvider();
  const GodoxLightRecord a = Record(0x0002, "DL150Bi");
  const GodoxLightRecord b = Record(0x0006, "C30R");
  SimMeshNode& node_a = AddSim(a);
  SimMeshNode& node_b = AddSim(b);
  // Only node a advertises, and b is reached through it, so both lights depend on one link.
  node_b.RelayThrough(node_a);
  advertise_ = [&] { return std::vector{node_a.NetworkIdAdvert()}; };
  Block(provider_->AddPairedLightAsync(a));
  Block(provider_->AddPairedLightAsync(b));
  ASSERT_TRUE(DriveUntil([&] {
    return Light(a.Id())->Availability() == LightAvailability::Ready &&
           Light(b.Id())->Availability() == LightAvailability::Ready;
  }));
  const auto mesh = provider_->MeshOf(a.Id());

  // The removal exchanges messages with the node, which takes virtual time. It is therefore
  // started as a future and polled while the clock is driven.
  auto removed = core::Spawn(rt_.GetExecutor(), provider_->TryRemoveLightAsync(a.Id()),
                             boost::asio::use_future);
  ASSERT_TRUE(DriveUntil([&] { return removed.wait_for(0ms) == std::future_status::ready; }, 500));
  EXPECT_TRUE(removed.get());
  const auto opcodes = [](const SimMeshNode& n) {
    std::vector<std::uint32_t> out;
    for (const auto& m : n.Received()) out.push_back(m.opcode);
    return out;
  };
  EXPECT_THAT(opcodes(node_a), Contains(ConfigMessages::kNodeReset));
  EXPECT_EQ(Light(a.Id()), nullptr);
  EXPECT_FALSE(Stored(a.Id()));
  // The mesh had two users and now has one, so it must stay open, and b must not even lose its
  // ready state.
  EXPECT_EQ(provider_->MeshOf(b.Id()), mesh) << "the other light keeps the link";
  EXPECT_EQ(Light(b.Id())->Availability(), LightAvailability::Ready);

  auto last = core::Spawn(rt_.GetExecutor(), provider_->TryRemoveLightAsync(b.Id()),
                          boost::asio::use_future);
  ASSERT_TRUE(DriveUntil([&] { return last.wait_for(0ms) == std::future_status::ready; }, 500));
  EXPECT_TRUE(last.get());
  EXPECT_THAT(opcodes(node_b), Contains(ConfigMessages::kNodeReset));
  EXPECT_EQ(provider_->MeshCount(), 0u);
  // The scan may end a little after the last link is gone, so time is driven until it has stopped.
  ASSERT_TRUE(DriveUntil([&] { return !bed_.host().Scanning(); }, 50));

  // An unknown id must give false without sending anything over the air.
  const std::size_t writes = bed_.host().Writes().size();
  EXPECT_FALSE(Block(provider_->TryRemoveLightAsync("godox-NOTHERE")));
  EXPECT_EQ(bed_.host().Writes().size(), writes);
}

// A name counts as default when it is "Godox " and the old model, as in "Godox DL150Bi"; that one
// and a blank one follow the new model, while "Desk" is kept. No node is simulated, so the change
// must work without an answer from the light.
TEST_F(GodoxLightProviderTest, AModelChangeRenamesOnlyDefaultAndBlankNames) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {{"Godox DL150Bi", "Godox C30R"}, {"  ", "Godox C30R"}, {"Desk", "Desk"}};
  MakeProvider();
  Block(provider_->StartAsync());
  std::uint16_t u = 0x0002;
  for (const Case& c : cases) {
    const GodoxLightRecord r = Record(u, "DL150Bi", std::nullopt, c.name);
    u += 4;
    Block(provider_->AddPairedLightAsync(r));
    EXPECT_TRUE(Block(provider_->ChangeModelAsync(r.Id(), GodoxModel::ForModel("C30R"))));
    const auto stored = Stored(r.Id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Name, c.expected) << "'" << c.name << "'";
    EXPECT_EQ(stored->Model, "C30R");
    EXPECT_TRUE(stored->SupportsColour);
    EXPECT_EQ(stored->GmMax, 50);
    // The record had no radio id, and the change stores the one of the new row. This matters
    // because Capabilities looks at the radio id before the model name.
    EXPECT_EQ(stored->RadioId, std::optional<std::uint16_t>(161));
    const auto light = Light(r.Id());
    ASSERT_NE(light, nullptr);
    EXPECT_NE(dynamic_cast<core::IColourLight*>(light.get()), nullptr);
    EXPECT_EQ(light->Name(), c.expected);
  }
  // An id that is merely unknown gives false, whereas a blank id or a null product is a caller's
  // mistake and throws.
  EXPECT_FALSE(Block(provider_->ChangeModelAsync("godox-NOTHERE", GodoxModel::ForModel("C30R"))));
  EXPECT_THROW(Block(provider_->ChangeModelAsync(" ", GodoxModel::ForModel("C30R"))),
               core::ArgumentError);
  EXPECT_THROW(Block(provider_->ChangeModelAsync("godox-X", nullptr)), core::ArgumentNullError);
}

// Every case runs its own provider, node and sightings over the shared settings and light list.
TEST_F(GodoxLightProviderTest, AdvertisedRadioIdsFillInTheModel) {
  struct Case {
    const char* stored_model;
    std::uint16_t advertised;
    const char* model_after;
    bool rebuilt;
    bool limited;
  };
  const Case cases[] = {
      {"DL150Bi", 112, "DL150Bi", false, false},    // its own model's id: stored only
      {"DL150Bi", 161, "C30R", true, false},        // another row's id: switched and rebuilt
      {"DL150Bi", 0x7777, "DL150Bi", false, true},  // unknown: stored, reported and logged
  };
  std::uint16_t u = 0x0002;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advertised);
    // Replaced before MakeProvider, since the provider takes the pointer when it is built; a
    // report from an earlier case can then not count for this one.
    sightings_ = std::make_shared<testing::RecordingSightings>();
    MakeProvider();
    const GodoxLightRecord r = Record(u, c.stored_model);
    u += 4;
    SimMeshNode& node = AddSim(r);
    store_->Save(r);
    Block(provider_->StartAsync());
    const auto before = Light(r.Id());
    mesh::Bytes data(10, 0);
    // The radio id travels in bytes 6 and 7, low byte first: 161 is sent as 0xA1, 0x00.
    data[6] = static_cast<std::uint8_t>(c.advertised);
    data[7] = static_cast<std::uint8_t>(c.advertised >> 8);
    advertise_ = [&] {
      net::BleAdvertisement ad = node.NetworkIdAdvert();
      ad.manufacturer_data = data;
      return std::vector{ad};
    };
    ASSERT_TRUE(DriveUntil([&] {
      const auto s = Stored(r.Id());
      return s && s->RadioId == c.advertised;
    }));
    // The stored id shows that a fill-in has saved its result, not that it has ended. Waiting
    // makes sure that the rebuild, the report and the log line are there to be checked.
    Block(provider_->WaitForFillInsAsync());
    EXPECT_EQ(Stored(r.Id())->Model, c.model_after);
    EXPECT_EQ(Light(r.Id()) != before, c.rebuilt);
    const auto all = sightings_->All();
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(),
                      [](const auto& s) { return s.kind == core::SightingKind::Limited; }) > 0,
        c.limited);
    if (c.limited) {
      EXPECT_THAT(trace_.Lines(),
                  Contains(HasSubstr("advertises 0x7777 (unknown); was 'DL150Bi'")));
    }
    // Disposal leaves the lights in the list and the records in the store, so both are removed by
    // hand before the next case. The resets keep TearDown from disposing the last pair again.
    Block(provider_->DisposeAsync());
    Block(sequences_->DisposeAsync());
    Quiesce();
    provider_.reset();
    sequences_.reset();
    store_->Remove(r.Id());
    lights_.Remove(r.Id());
  }
}

TEST_F(GodoxLightProviderTest, AfterDisposalNothingIsAddedChangedOrRemoved) {
  MakeProvider();
  const GodoxLightRecord r = Record(0x0002, "DL150Bi");
  // Saved so that the later calls have a real target: Start has a light it could build, and the
  // two false results come from the disposal, not from a missing record.
  store_->Save(r);
  Block(provider_->DisposeAsync());
  Block(provider_->AddPairedLightAsync(Record(0x0006, "DL150Bi")));
  Block(provider_->StartAsync());
  EXPECT_TRUE(lights_.Snapshot()->empty());
  EXPECT_FALSE(Block(provider_->ChangeModelAsync(r.Id(), GodoxModel::ForModel("C30R"))));
  EXPECT_FALSE(Block(provider_->TryRemoveLightAsync(r.Id())));
  EXPECT_TRUE(Stored(r.Id()));
}

}  // namespace
}  // namespace lumora::godox
