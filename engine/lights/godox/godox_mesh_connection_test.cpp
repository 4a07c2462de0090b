// The shared Godox link against simulated mesh nodes behind the fake Bluetooth host, on virtual
// time: which advert it takes, configuration of every node, the pauses between empty scans, the
// 15 s tick of a held link, node reset and disposal.
#include "engine/lights/godox/godox_mesh_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_payload.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/trace_recorder.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using mesh::ConfigMessages;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::H;
using ::testing::HasSubstr;
using testing::SimGodoxLight;
using testing::SimMeshNode;
using namespace testing::mesh_keys;

// Nodes built with this key belong to another mesh than kNetKey, so their adverts are judged
// foreign.
const mesh::Bytes kOtherNetKey = H("00112233445566778899aabbccddeeff");
const mesh::Bytes kDevKeyA = H("9d6dd0e96eb25dc19a40ed9914f8f03f");
const mesh::Bytes kDevKeyB = H("1d6dd0e96eb25dc19a40ed9914f8f03a");

// Hands out 0, 1, 2 and so on from one counter, whatever the key, and records the key of each call
// so that a test can check which one the link used.
class CountingSequences final : public mesh::ISequenceStore {
 public:
  core::Task<std::uint32_t> Next(std::string key) override {
    std::lock_guard lock(mu_);
    keys.push_back(key);
    co_return next_++;
  }
  std::vector<std::string> keys;

 private:
  std::mutex mu_;
  std::uint32_t next_ = 0;
};

// The light refers to the mesh node, which lives on the heap so that its address survives moving a
// Node into the vector. Being declared second, the light is destroyed first.
struct Node {
  std::unique_ptr<SimMeshNode> mesh;
  std::unique_ptr<SimGodoxLight> light;
};

class GodoxMeshConnectionTest : public testing::MeshTestFixture {
 protected:
  // Returns a reference into sims_, so a test that keeps one while adding more must reserve room
  // first; a growing vector would move its elements and leave the reference dangling.
  Node& AddSim(const char* device, std::uint16_t unicast, const mesh::Bytes& dev_key,
               const mesh::Bytes& net_key = kNetKey) {
    Node n;
    n.mesh = std::make_unique<SimMeshNode>(
        bed_.host(), device, SimMeshNode::Keys{net_key, std::nullopt, dev_key, unicast, 0});
    n.mesh->Install();
    n.light = std::make_unique<SimGodoxLight>(*n.mesh);
    sims_.push_back(std::move(n));
    return sims_.back();
  }

  // The recorded states may repeat, because the event is also raised when a single node is
  // configured or fails while the link's state stays the same.
  void MakeConnection(core::Duration window = 20s) {
    connection_ = std::make_shared<GodoxMeshConnection>(
        kNetKey, kAppKey, 0x0001, "src-0001", sequences_,
        std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()), bed_.clock,
        rt_.GetExecutor(), GodoxMeshConnection::Options{.scan_window = window});
    states_ = connection_->StateChanged().Subscribe([this] {
      std::lock_guard lock(mu_);
      seen_.push_back(connection_->LinkState());
    });
  }

  void TearDown() override {
    // The run loop uses the clock and host of the test bed, so it has to end before the fixture
    // goes on to take things down.
    if (connection_) core::BlockOn(rt_.GetExecutor(), connection_->DisposeAsync());
    states_ = {};
    Quiesce();
  }

  // Asked again as time is driven on, so a test changes what is on the air by assigning
  // advertise_. Left unset, nothing advertises.
  std::vector<net::BleAdvertisement> Adverts() override {
    if (!advertise_) return {};
    return advertise_();
  }
  std::vector<std::uint32_t> OpcodesAt(const SimMeshNode& node) const {
    std::vector<std::uint32_t> out;
    for (const auto& a : node.Received()) out.push_back(a.opcode);
    return out;
  }

  std::shared_ptr<CountingSequences> sequences_ = std::make_shared<CountingSequences>();
  std::vector<Node> sims_;
  std::shared_ptr<GodoxMeshConnection> connection_;
  std::function<std::vector<net::BleAdvertisement>()> advertise_;
  core::Subscription states_;
  std::mutex mu_;
  std::vector<LightAvailability> seen_;
  testing::TraceRecorder trace_;
};

// An advert of a provisioned node whose service data carries no network identity, which the scan
// judges as None and not as Foreign.
net::BleAdvertisement NoIdentity(const std::string& device) {
  net::BleAdvertisement a;
  a.device_id = device;
  a.kind = net::kBleKindProvisioned;
  a.service_data = std::vector<std::uint8_t>{0x28, 0x18};
  return a;
}

// DEV-A comes first in the list and in the adverts but shows no identity, so the link must go to
// DEV-B. This covers both the choice of proxy and the move of that proxy's node to the front of
// the pending list.
TEST_F(GodoxMeshConnectionTest, TheAdvertisingNodeIsTakenAndConfiguredFirst) {
  sims_.reserve(4);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  Node& b = AddSim("DEV-B", 0x0006, kDevKeyB);
  // Only DEV-B gets a connection, so DEV-A can be configured only by way of it.
  a.mesh->RelayThrough(*b.mesh);
  MakeConnection();
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->AddNode({0x0006, kDevKeyB, "DEV-B"});
  EXPECT_EQ(connection_->ClientFor(0x0002), nullptr);
  std::vector<std::uint16_t> ready;
  auto sub = connection_->NodeReady().Subscribe([&](std::uint16_t u) {
    std::lock_guard lock(mu_);
    ready.push_back(u);
  });
  // Only the node added last advertises this mesh's identity.
  advertise_ = [&] { return std::vector{NoIdentity("DEV-A"), b.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  // The second call must do nothing; the single connect checked below would be two if it started
  // another loop.
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] {
    std::lock_guard lock(mu_);
    return ready.size() == 2;
  }));
  // The proxy's own node is configured first although it was added last.
  EXPECT_THAT(ready, ElementsAre(0x0006, 0x0002));
  ASSERT_EQ(bed_.host().Connects().size(), 1u);
  EXPECT_EQ(bed_.host().Connects()[0].device_id, "DEV-B");
  EXPECT_EQ(connection_->LinkState(), LightAvailability::Ready);
  EXPECT_EQ(connection_->StateFor(0x0002), LightAvailability::Ready);
  // DEV-A was never connected to, yet it has the client of the shared link, because it was
  // configured over it.
  EXPECT_NE(connection_->ClientFor(0x0002), nullptr);
  EXPECT_EQ(connection_->ClientFor(0x0002), connection_->ClientFor(0x0006));
  EXPECT_EQ(connection_->ClientFor(0x0042), nullptr) << "not a node of ours";
  // Both nodes got the key and the vendor model bound, through the one proxy.
  for (Node* n : {&a, &b}) {
    EXPECT_EQ(n->mesh->AppKey(), kAppKey);
    // The add has to come before the bind, so the first two messages are checked by position.
    const auto got = n->mesh->Received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].opcode, ConfigMessages::kAppKeyAdd);
    EXPECT_EQ(got[0].params, ConfigMessages::AppKeyAddParams(0, 0, kAppKey));
    EXPECT_EQ(got[1].opcode, ConfigMessages::kModelAppBind);
    EXPECT_EQ(got[1].params,
              ConfigMessages::ModelAppBindParams(n->mesh->Unicast(), 0, 0x0211, 0x0000));
    EXPECT_TRUE(got[0].device_key);
  }
  EXPECT_EQ(b.mesh->FilterTypes(), std::vector<std::uint8_t>{1});
  EXPECT_THAT(trace_.Lines(), Contains("[godox-mesh src=0x0001] connected via 'DEV-B'"));
  EXPECT_THAT(trace_.Lines(), Contains("[godox-mesh src=0x0001] state -> Ready"));
  EXPECT_THAT(sequences_->keys, Contains("src-0001"));
  EXPECT_TRUE(trace_.Matching("falling back").empty());
}

// The stranger is on the air but is never added to the connection. Its identity alone must keep
// DEV-A from being taken on its device id.
TEST_F(GodoxMeshConnectionTest, FallsBackOnlyWhenNoAdvertOfTheWindowCarriedAnIdentity) {
  sims_.reserve(4);
  AddSim("DEV-A", 0x0002, kDevKeyA);
  Node& stranger = AddSim("STRANGER", 0x0030, kDevKeyB, kOtherNetKey);
  MakeConnection(5s);
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  // A foreign identity of any device in the window refuses the fallback.
  advertise_ = [&] { return std::vector{NoIdentity("DEV-A"), stranger.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return !trace_.Matching("empty window 1").empty(); }));
  EXPECT_TRUE(bed_.host().Connects().empty());
  int warnings_in_first_scan = 0;
  // Counts only the lines before the end of the first window, since the next scan starts with
  // fresh flags and may warn again.
  for (const auto& line : trace_.Lines()) {
    if (line.find("(empty window 1)") != std::string::npos) break;
    if (line.find("published no mesh network identity") != std::string::npos) {
      ++warnings_in_first_scan;
    }
  }
  EXPECT_EQ(warnings_in_first_scan, 1) << "warned once per scan";

  // With the stranger gone, a whole window passes without any identity, and only then is DEV-A
  // taken as the fallback.
  advertise_ = [&] { return std::vector{NoIdentity("DEV-A")}; };
  ASSERT_TRUE(DriveUntil([&] { return connection_->LinkState() == LightAvailability::Ready; }));
  EXPECT_THAT(trace_.Lines(),
              Contains(HasSubstr("[godox-mesh src=0x0001] NO node published a mesh network "
                                 "identity in this whole scan window; falling back to 'DEV-A'")));
  EXPECT_EQ(bed_.host().Connects().at(0).device_id, "DEV-A");
}

// Both nodes are known by device id. DEV-B shows the identity of another mesh and is refused,
// while DEV-A has no service data at all and is accepted because its link is already held.
TEST_F(GodoxMeshConnectionTest, ARestoredLinkIsAdoptedWithoutAnIdentityCheckAndAForeignOneSkipped) {
  sims_.reserve(4);
  AddSim("DEV-A", 0x0002, kDevKeyA);
  Node& other = AddSim("DEV-B", 0x0006, kDevKeyB, kOtherNetKey);
  MakeConnection(2s);
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->AddNode({0x0006, kDevKeyB, "DEV-B"});
  advertise_ = [&] {
    net::BleAdvertisement restored = NoIdentity("DEV-A");
    restored.service_data.reset();
    restored.restored = true;
    // DEV-B is listed first so that it is judged, and its skip logged, before the restored link
    // ends the scan.
    return std::vector{other.mesh->NetworkIdAdvert(), restored};
  };
  connection_->Start();
  ASSERT_TRUE(
      DriveUntil([&] { return connection_->StateFor(0x0002) == LightAvailability::Ready; }));
  EXPECT_THAT(trace_.Lines(), Contains(HasSubstr("adopting restored link 'DEV-A'")));
  EXPECT_THAT(trace_.Lines(),
              Contains("[godox-mesh src=0x0001] skipping 'DEV-B': mesh identity is not ours "
                       "(stale record?)"));
  EXPECT_EQ(bed_.host().Connects().at(0).device_id, "DEV-A");
}

TEST_F(GodoxMeshConnectionTest, RescanPausesGrowToThirtySeconds) {
  // Covers both ends of the doubling: one scan has no pause, five give 16 s, and six jump to the
  // cap of 30 s, not 32 s. The count of 40 shows that the cap holds far beyond that.
  const std::vector<std::pair<std::uint32_t, core::Duration>> cases{
      {1, 0s}, {2, 2s}, {3, 4s}, {4, 8s}, {5, 16s}, {6, 30s}, {7, 30s}, {40, 30s}};
  for (const auto& [scans, pause] : cases) {
    EXPECT_EQ(GodoxMeshConnection::RescanPause(scans), pause) << scans;
  }
}

// Six windows of 1 s with pauses of 0, 2, 4, 8 and 16 s between them put the sixth line at about
// 36 s of virtual time, followed by the 30 s pause that the new node must end.
TEST_F(GodoxMeshConnectionTest, EmptyScansPauseGoUnavailableAndANewNodeEndsThePause) {
  MakeConnection(1s);
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return !trace_.Matching("(empty window 6)").empty(); }, 8000));
  std::vector<std::string> pauses;
  for (const auto& line : trace_.Matching("no node of ours advertised in 1s")) {
    pauses.push_back(line.substr(line.rfind("next scan in ")));
  }
  EXPECT_THAT(pauses, ElementsAre("next scan in 0s", "next scan in 2s", "next scan in 4s",
                                  "next scan in 8s", "next scan in 16s", "next scan in 30s"));
  EXPECT_THAT(trace_.Lines(),
              Contains("[godox-mesh src=0x0001] no node of ours advertised in 1s (empty window 1) "
                       "\u2014 light off, out of range, or its proxy slot held elsewhere; next "
                       "scan in 0s"));
  // After three cycles without a configured node every node shows the link's state.
  EXPECT_EQ(connection_->LinkState(), LightAvailability::Unavailable);
  EXPECT_EQ(connection_->StateFor(0x0002), LightAvailability::Unavailable);
  // 0x0099 was never added: while the link is not Ready, its state answers for any unicast.
  EXPECT_EQ(connection_->StateFor(0x0099), LightAvailability::Unavailable);

  // Within the 30 s pause, a new node starts a scan at once and the count starts over.
  bed_.clock.Advance(3s);
  Quiesce();
  // The count was 6 and goes back to 0 when the pause is cut short, so the next empty window is
  // logged as number 1 for the second time. Without the reset it would be number 7.
  connection_->AddNode({0x0006, kDevKeyB, "DEV-B"});
  ASSERT_TRUE(DriveUntil(
      [&] {
        return !trace_.Matching("(empty window 1)").empty() &&
               trace_.Matching("(empty window 1)").size() == 2;
      },
      300));

  // The first configured node makes the link Ready.
  sims_.reserve(2);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  advertise_ = [&] { return std::vector{a.mesh->NetworkIdAdvert()}; };
  ASSERT_TRUE(
      DriveUntil([&] { return connection_->LinkState() == LightAvailability::Ready; }, 8000));
  EXPECT_EQ(connection_->StateFor(0x0002), LightAvailability::Ready);
  // The count of DEV-B's failures begins only once a link is up, since empty scans do not add to
  // it.
  EXPECT_EQ(connection_->StateFor(0x0006), LightAvailability::Connecting)
      << "DEV-B is not there: not configured, not failed three times yet";
}

// One refused node leads to two log lines: the first names the node and its status, the second
// says that the link had no configured node at all and so counts as failed.
TEST_F(GodoxMeshConnectionTest, ARejectedAppKeyAddIsNamedAndNoBindFollows) {
  sims_.reserve(4);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  a.mesh->SetConfigStatus(ConfigMessages::kAppKeyAdd, 0x05);
  MakeConnection();
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  advertise_ = [&] { return std::vector{a.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return !trace_.Matching("connection error").empty(); }));
  EXPECT_THAT(trace_.Lines(),
              Contains("[godox-mesh src=0x0001] node 0x0002 configuration failed: AppKey Add was "
                       "rejected by node 0x0002 (status 0x05)."));
  EXPECT_THAT(trace_.Lines(),
              Contains("[godox-mesh src=0x0001] connection error: No node answered our "
                       "configuration over the link to 'DEV-A'."));
  EXPECT_THAT(OpcodesAt(*a.mesh), Contains(ConfigMessages::kAppKeyAdd));
  // The refusal of the key must end the node's turn, so the bind is never sent.
  EXPECT_THAT(OpcodesAt(*a.mesh), ::testing::Not(Contains(ConfigMessages::kModelAppBind)));
  EXPECT_EQ(connection_->ClientFor(0x0002), nullptr);
}

// DEV-B accepts the key but refuses the bind, so it fails again on each attempt while the link
// stays up for DEV-A. Its state follows the count: Connecting after one and two failures,
// Unavailable after the third.
TEST_F(GodoxMeshConnectionTest, AFailingNodeIsRetriedEveryTickAndANewNodeAtOnce) {
  sims_.reserve(4);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  Node& b = AddSim("DEV-B", 0x0006, kDevKeyB);
  Node& c = AddSim("DEV-C", 0x000A, kDevKeyA);
  // The link goes to DEV-A, the only node on the air; the other two are reached through it.
  b.mesh->RelayThrough(*a.mesh);
  c.mesh->RelayThrough(*a.mesh);
  b.mesh->SetConfigStatus(ConfigMessages::kModelAppBind, 0x02);
  MakeConnection();
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->AddNode({0x0006, kDevKeyB, "DEV-B"});
  advertise_ = [&] { return std::vector{a.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  ASSERT_TRUE(
      DriveUntil([&] { return connection_->StateFor(0x0002) == LightAvailability::Ready; }));
  const auto failures = [&] { return trace_.Matching("node 0x0006 configuration failed").size(); };
  ASSERT_TRUE(DriveUntil([&] { return failures() == 1; }));
  EXPECT_EQ(connection_->StateFor(0x0006), LightAvailability::Connecting);
  const core::TimePoint first = bed_.clock.Now();
  // Driven in steps of 100 ms, so the time measured between the two failures stays close to the
  // real tick.
  ASSERT_TRUE(DriveUntil([&] { return failures() == 2; }, 3000, 100ms));
  EXPECT_GE(bed_.clock.Now() - first, 15s) << "retried at the hold tick";
  EXPECT_EQ(connection_->StateFor(0x0006), LightAvailability::Connecting);

  // A node added while the link holds does not wait for the tick (the failing one is tried
  // with it).
  const core::TimePoint added = bed_.clock.Now();
  connection_->AddNode({0x000A, kDevKeyA, "DEV-C"});
  ASSERT_TRUE(
      DriveUntil([&] { return connection_->StateFor(0x000A) == LightAvailability::Ready; }, 300));
  EXPECT_LT(bed_.clock.Now() - added, 5s);
  EXPECT_EQ(c.mesh->AppKey(), kAppKey);
  // The pass that configures DEV-C also tries DEV-B again, as both are pending, and that makes the
  // third failure.
  ASSERT_TRUE(DriveUntil([&] { return failures() == 3; }, 3000, 100ms));
  EXPECT_EQ(connection_->StateFor(0x0006), LightAvailability::Unavailable);
  EXPECT_EQ(connection_->StateFor(0x0002), LightAvailability::Ready);

  // With the bind accepted, the next tick configures DEV-B. That clears its failures, so it goes
  // from Unavailable to Ready without a new link.
  b.mesh->SetConfigStatus(ConfigMessages::kModelAppBind, 0x00);
  ASSERT_TRUE(DriveUntil([&] { return connection_->StateFor(0x0006) == LightAvailability::Ready; },
                         3000, 100ms));
  EXPECT_EQ(bed_.host().Connects().size(), 1u) << "one link all along";
}

// Covers a request made before there is any link: ClientFor returns none until the node is
// configured, and the request must still reach the light afterwards.
TEST_F(GodoxMeshConnectionTest, TheViewsWriterSendsThroughTheLinkOnceItsNodeIsConfigured) {
  sims_.reserve(2);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  MakeConnection();
  const GodoxLightRecord record("godox-A4C1385A3C11", "Key", "DEV-A", "A4:C1:38:5A:3C:11", kNetKey,
                                kAppKey, kDevKeyA, 2800, 6500, 0x0002, false, 0, 0, 0x0001,
                                "SL60IIBi", std::nullopt);
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  GodoxSharedMeshLightConnection view(connection_, record, {.temperature = 4000, .brightness = 50},
                                      std::nullopt, bed_.clock, rt_.GetExecutor());
  int changes = 0;
  auto sub = view.StateChanged().Subscribe([&] { ++changes; });
  // Asked for before Start, so the writer has no client to send through at this point.
  view.Writer()->RequestOnOff(true);
  advertise_ = [&] { return std::vector{a.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return a.light->Now().power; }));
  // The 4000 K comes from the state given to the view, as the test itself only asks for power.
  EXPECT_EQ(a.light->Now().kelvin, 4000);
  EXPECT_EQ(a.light->Rejected(), 0);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(a.mesh->Replays(), 0);
  // Disposing the view ends its subscriptions and its writer; the link has to stay Ready for the
  // other lights that share it.
  core::BlockOn(rt_.GetExecutor(), view.DisposeAsync());
  EXPECT_EQ(connection_->LinkState(), LightAvailability::Ready) << "the view never owns the mesh";
}

TEST_F(GodoxMeshConnectionTest, ResetSendsNothingForAnUnconfiguredNodeAndNodeResetOtherwise) {
  sims_.reserve(2);
  Node& a = AddSim("DEV-A", 0x0002, kDevKeyA);
  MakeConnection();
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->AddNode({0x0006, kDevKeyB, "DEV-B"});
  // There is no link yet, so the call returns without waiting for anything and can be blocked on.
  core::BlockOn(rt_.GetExecutor(), connection_->TryResetNodeAsync(0x0002));
  EXPECT_TRUE(bed_.host().Writes().empty());
  advertise_ = [&] { return std::vector{a.mesh->NetworkIdAdvert()}; };
  connection_->Start();
  ASSERT_TRUE(
      DriveUntil([&] { return connection_->StateFor(0x0002) == LightAvailability::Ready; }));
  const std::size_t writes = bed_.host().Writes().size();
  // The link is up now, but only for DEV-A. A configured link is not enough: the node itself must
  // be configured over it.
  core::BlockOn(rt_.GetExecutor(), connection_->TryResetNodeAsync(0x0006));
  EXPECT_EQ(bed_.host().Writes().size(), writes) << "DEV-B was never configured";

  // Spawned instead of blocked on, because this call waits for a status that arrives only while
  // DriveUntil moves the virtual time on.
  auto reset = core::Spawn(rt_.GetExecutor(), connection_->TryResetNodeAsync(0x0002),
                           boost::asio::use_future);
  ASSERT_TRUE(DriveUntil([&] { return reset.wait_for(0ms) == std::future_status::ready; }, 500));
  EXPECT_THAT(OpcodesAt(*a.mesh), Contains(ConfigMessages::kNodeReset));
  EXPECT_TRUE(trace_.Matching("reset not confirmed").empty());
}

// The stop reaches the loop in the middle of a window. It must end there as a cancellation,
// neither logged as a connection error nor counted as an empty window.
TEST_F(GodoxMeshConnectionTest, DisposalDuringAScanUnregistersTheScannerQuietly) {
  MakeConnection();
  connection_->AddNode({0x0002, kDevKeyA, "DEV-A"});
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return bed_.host().Scanning(); }));
  core::BlockOn(rt_.GetExecutor(), connection_->DisposeAsync());
  Quiesce();
  EXPECT_FALSE(bed_.host().Scanning());
  EXPECT_TRUE(trace_.Matching("connection error").empty());
  EXPECT_TRUE(trace_.Matching("no node of ours").empty());
}

TEST_F(GodoxMeshConnectionTest, RequiredValuesAreCheckedInOrder) {
  auto transport = std::make_shared<net::BleMeshTransport>(bed_.shared_bridge());
  // Gives the name of the argument that was refused, or an empty string when construction
  // succeeds.
  const auto make = [&](mesh::Bytes net, mesh::Bytes app, std::string key,
                        std::shared_ptr<mesh::ISequenceStore> store,
                        std::shared_ptr<net::IMeshTransport> t) {
    try {
      GodoxMeshConnection c(net, app, 1, key, store, t, bed_.clock, rt_.GetExecutor(), {});
    } catch (const core::ArgumentError& e) {
      return e.ParamName();
    }
    return std::string();
  };
  // Each call corrects one more argument and leaves all later ones wrong, so the name that comes
  // back proves the order of the checks and not just that each exists. The two-byte key in the
  // next call shows that a wrong length is refused as well as an empty key.
  EXPECT_EQ(make({}, {}, "", nullptr, nullptr), "netKey");
  EXPECT_EQ(make(kNetKey, {1, 2}, "", nullptr, nullptr), "appKey");
  EXPECT_EQ(make(kNetKey, kAppKey, "", nullptr, nullptr), "sequenceKey");
  EXPECT_EQ(make(kNetKey, kAppKey, "k", nullptr, nullptr), "sequenceStore");
  EXPECT_EQ(make(kNetKey, kAppKey, "k", sequences_, nullptr), "transport");
  // With every argument valid nothing is thrown. The connection is never started, so it can be
  // destroyed without being disposed first.
  EXPECT_EQ(make(kNetKey, kAppKey, "k", sequences_, transport), "");
}

}  // namespace
}  // namespace lumora::godox
