// A light's own link against a simulated Telink lamp behind the fake Bluetooth host, on virtual
// time: scan, connect, proxy filter, AppKey Add, status read-back, writes, drops and releases.
#include "engine/lights/amaran/amaran_connection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"
#include "testing/trace_recorder.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using core::LightAvailability;
using ::testing::Contains;
using testing::H;
using ::testing::HasSubstr;
using testing::SimMeshNode;
using testing::SimTelinkLamp;
using namespace testing::mesh_keys;

const mesh::Bytes kOtherNetKey = H("00112233445566778899aabbccddeeff");
// Serves as the unicast address in both the simulated node and the record. Statuses from another
// address would be ignored by the connection.
constexpr std::uint16_t kLamp = 0x0012;
constexpr const char* kDevice = "A4C1385A3C11";

// Tests set advertise_ to make the lamp visible and then drive virtual time. Statuses arrive on
// the runtime and are collected under mu_, while the test body polls them through Received.
class AmaranConnectionTest : public testing::MeshTestFixture {
 protected:
  void MakeLamp(const mesh::Bytes& net_key = kNetKey, const char* device = kDevice) {
    // The node starts without an application key, so a key found on it later must have come from
    // the connection's AppKey Add.
    node_ = std::make_unique<SimMeshNode>(
        bed_.host(), device, SimMeshNode::Keys{net_key, std::nullopt, kDevKey, kLamp, 0});
    node_->Install();
    lamp_ = std::make_unique<SimTelinkLamp>(*node_,
                                            SimTelinkLamp::State{true, 420, false, 4300, 2, 0, 0});
  }

  // The Bluetooth address has the same digits as kDevice, which makes the lamp's adverts count as
  // the light's own node. The source address is left at its default, so the record is not treated
  // as imported and the key exchange runs.
  void MakeConnection(core::Duration window = 1s) {
    AmaranLightRecord record{.Id = "amaran-A4C1385A3C11",
                             .Name = "Key",
                             .BluetoothAddress = 0xA4C1385A3C11,
                             .NetKey = kNetKey,
                             .AppKey = kAppKey,
                             .DeviceKey = kDevKey,
                             .Unicast = kLamp,
                             .MinKelvin = 2700,
                             .MaxKelvin = 6500,
                             .ProductCode = "400Y5"};
    activity_ = std::make_shared<core::LightLinkActivity>(bed_.clock);
    // Creates the demand the loop waits for; without it no scan would start.
    activity_->NoteInteractiveLaunch();
    connection_ = std::make_unique<AmaranConnection>(
        record, nullptr, std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()), bed_.clock,
        rt_.GetExecutor(), AmaranConnection::Options{.scan_window = window, .activity = activity_});
    statuses_ = connection_->StateReceived().Subscribe([this](const TelinkStatus& s) {
      std::lock_guard lock(mu_);
      received_.push_back(s);
    });
  }

  // Disposal comes first, while the subscription and the runtime still exist. A test that has
  // already reset connection_ skips it.
  void TearDown() override {
    if (connection_) core::BlockOn(rt_.GetExecutor(), connection_->DisposeAsync());
    statuses_ = {};
    Quiesce();
  }

  std::vector<net::BleAdvertisement> Adverts() override {
    // An unset advertise_ means an empty air, which is how a light that is switched off is
    // simulated.
    if (!advertise_) return {};
    return {advertise_()};
  }
  std::vector<TelinkStatus> Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

  std::unique_ptr<SimMeshNode> node_;
  std::unique_ptr<SimTelinkLamp> lamp_;
  std::shared_ptr<core::LightLinkActivity> activity_;
  std::unique_ptr<AmaranConnection> connection_;
  std::function<net::BleAdvertisement()> advertise_;
  core::Subscription statuses_;
  std::mutex mu_;
  std::vector<TelinkStatus> received_;
  testing::TraceRecorder trace_;
};

TEST_F(AmaranConnectionTest, ConnectsThroughItsOwnNodeAddsTheKeyAndReadsTheStatusBack) {
  MakeLamp();
  MakeConnection();
  advertise_ = [this] { return node_->NetworkIdAdvert(); };
  connection_->Start();
  connection_->Start();  // a second start runs no second loop
  // A status is the last step of bringing the link up, so its arrival shows that scan, connect,
  // filter and key exchange are done.
  ASSERT_TRUE(DriveUntil([&] { return !Received().empty(); }));
  EXPECT_EQ(connection_->State(), LightAvailability::Ready);
  EXPECT_EQ(node_->AppKey(), kAppKey);
  // The lamp holds intensity in tenths of a percent: its 420 is read back as 42, while 4300 kelvin
  // comes through unchanged.
  EXPECT_EQ(Received().at(0), (TelinkStatus{true, 42, 4300.0, TelinkMode::Cct, 0, 0, 2}));
  EXPECT_THAT(trace_.Lines(),
              Contains(HasSubstr("[amaran amaran-A4C1385A3C11] connected through its own node")));
  EXPECT_THAT(
      trace_.Lines(),
      Contains("[amaran amaran-A4C1385A3C11] state Connecting -> Ready: AppKey Add acknowledged"));
  // One scan is enough because the own node ends the window early, and it also shows that the
  // second Start began no loop.
  EXPECT_EQ(bed_.host().ScanStarts(), 1);

  connection_->RequestCct(5600, 800, 0);
  ASSERT_TRUE(DriveUntil([&] { return lamp_->Current().kelvin == 5600; }));
  EXPECT_EQ(lamp_->Current().intensity, 800);
  EXPECT_EQ(node_->Replays(), 0);
  EXPECT_EQ(node_->Undecodable(), 0);

  // Disposed here rather than left to TearDown, so that the log can be checked for what disposal
  // writes. TearDown then calls DisposeAsync once more.
  core::BlockOn(rt_.GetExecutor(), connection_->DisposeAsync());
  EXPECT_TRUE(trace_.Matching("link released").empty()) << "disposal is not an idle release";
  EXPECT_TRUE(trace_.Matching("connection error").empty());
}

TEST_F(AmaranConnectionTest, EmptyWindowsMakeTheLightUnavailableAfterThreeCycles) {
  MakeLamp();
  // advertise_ stays unset, so each window of one second ends empty and counts as a failed cycle.
  MakeConnection(1s);
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return connection_->State() == LightAvailability::Unavailable; }));
  EXPECT_THAT(trace_.Lines(),
              Contains("[amaran amaran-A4C1385A3C11] state Connecting -> Unavailable: 3 connect "
                       "cycles failed in a row"));
  // Three windows were empty but the line appears once: the repeats are not logged again.
  EXPECT_EQ(trace_.Matching("nothing connectable advertised in 1 s").size(), 1u);
}

TEST_F(AmaranConnectionTest, ItsOwnNodeInAnotherMeshStopsTheLink) {
  // Same device, different network key: the advert matches the light's device id but not the
  // record's mesh.
  MakeLamp(kOtherNetKey);
  MakeConnection();
  advertise_ = [this] { return node_->NetworkIdAdvert(); };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return connection_->ForeignMesh(); }));
  // Waited for separately, because the scan sets the flag before the step after it changes the
  // state.
  ASSERT_TRUE(DriveUntil([&] { return connection_->State() == LightAvailability::Unavailable; }));
  EXPECT_THAT(trace_.Lines(), Contains(HasSubstr("the light advertises another mesh")));
}

TEST_F(AmaranConnectionTest, ADroppedLinkIsScannedForAgainAtOnce) {
  MakeLamp();
  MakeConnection();
  advertise_ = [this] { return node_->NetworkIdAdvert(); };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return !Received().empty(); }));
  const auto link = node_->Link();
  ASSERT_TRUE(link);
  // The drop is reported by the host, as when a lamp loses power, and not asked for by the
  // connection.
  bed_.host().ReportDisconnected(*link);
  ASSERT_TRUE(DriveUntil([&] { return !trace_.Matching("link dropped after").empty(); }));
  // A second scan alone would not prove recovery; the second status shows that the new link was
  // configured and read back too.
  ASSERT_TRUE(DriveUntil([&] { return bed_.host().ScanStarts() >= 2 && Received().size() >= 2; }));
  EXPECT_EQ(connection_->State(), LightAvailability::Ready);
}

TEST_F(AmaranConnectionTest, DisposingWhileWaitingForDemandLogsNothing) {
  MakeLamp();
  AmaranLightRecord record{
      .Id = "amaran-x", .NetKey = kNetKey, .AppKey = kAppKey, .Unicast = kLamp};
  // A keeper without a noted launch leaves the loop waiting, so the connection never gets as far
  // as a scan.
  auto activity = std::make_shared<core::LightLinkActivity>(bed_.clock);  // no demand at all
  AmaranConnection connection(record, nullptr,
                              std::make_shared<net::BleMeshTransport>(bed_.shared_bridge()),
                              bed_.clock, rt_.GetExecutor(), {.activity = activity});
  connection.Start();
  // The condition never holds, so this just gives the loop 50 rounds in which it could wrongly log
  // something.
  DriveUntil([] { return false; }, 50);
  core::BlockOn(rt_.GetExecutor(), connection.DisposeAsync());
  EXPECT_TRUE(trace_.Matching("[amaran amaran-x]").empty());
  EXPECT_EQ(connection.State(), LightAvailability::Unavailable);
}

TEST_F(AmaranConnectionTest, DisposalDoesNotWaitForAConnectThatIsNeverAnswered) {
  MakeLamp();
  // The host accepts the connect but never answers it, so the loop is stuck in the middle of a
  // connect when disposal begins.
  bed_.host().SetDevice(kDevice, {.answer = testing::FakeBleHost::ConnectAnswer::kSilent});
  MakeConnection();
  advertise_ = [this] { return node_->NetworkIdAdvert(); };
  connection_->Start();
  ASSERT_TRUE(DriveUntil([&] { return !bed_.host().Connects().empty(); }));
  // Run as a future instead of blocking on it, so a disposal that hangs fails the expectation
  // below rather than freezing the test.
  auto done = core::Spawn(rt_.GetExecutor(), connection_->DisposeAsync(), boost::asio::use_future);
  bool ended = false;
  // Waits up to 500 times 10 ms of real time without advancing the virtual clock, so disposal
  // cannot owe its end to a time-out that this loop let expire.
  for (int i = 0; i < 500 && !ended; ++i) {
    Quiesce();
    ended = done.wait_for(10ms) == std::future_status::ready;
  }
  EXPECT_TRUE(ended);
  // The bridge's own time-out ends the abandoned connect.
  for (int i = 0; i < 60; ++i) {
    bed_.clock.Advance(1s);
    Quiesce();
  }
  done.get();
  // With the connection gone, TearDown does not dispose it a second time.
  connection_.reset();
}

}  // namespace
}  // namespace lumora::amaran
