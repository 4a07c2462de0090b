// The Godox proxy client against a simulated Godox light on a simulated mesh node behind the
// fake Bluetooth host: every frame arrives whole, under the vendor opcode, with a good check.
#include "engine/lights/godox/godox_proxy_client.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/godox/godox_payload.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"

namespace lumora::godox {
namespace {

using namespace std::chrono_literals;
using testing::SimGodoxLight;
using testing::SimMeshNode;
using namespace testing::mesh_keys;

constexpr std::uint16_t kNode = 0x0010;

class GodoxProxyClientTest : public testing::MeshTestFixture {
 protected:
  // The light attaches to the simulated node, and the node is installed on the host before the
  // link is opened, so there is something to connect to. The ttl of 10 is set here so that the
  // test can find it again in the received network PDUs.
  void SetUp() override {
    node_ = std::make_unique<SimMeshNode>(
        bed_.host(), kDevice, SimMeshNode::Keys{kNetKey, kAppKey, kDevKey, kNode, 0}, 23);
    light_ = std::make_unique<SimGodoxLight>(*node_);
    node_->Install();
    link_ = ConnectProxy();
    ASSERT_TRUE(link_);
    mesh::MeshProxyClientOptions options;
    options.ttl = 10;
    client_ = std::make_shared<GodoxProxyClient>(link_, OwnSession(), options, bed_.clock,
                                                 rt_.GetExecutor());
  }

  // The client goes first because it works over the link. Both checks for null matter, since a
  // failed assertion in SetUp leaves the client unset and TearDown still runs.
  void TearDown() override {
    if (client_) core::BlockOn(rt_.GetExecutor(), client_->DisposeAsync());
    if (link_) link_->Dispose();
    Quiesce();
  }

  // Runs the task on virtual time in steps of 10 ms, at most 2000 steps.
  void Run(core::Task<void> task) {
    // The write interval of 100 ms equals ten steps of the fake clock, so a spaced pair of writes
    // needs no real waiting. The limit amounts to 20 seconds of virtual time.
    auto done = core::Spawn(rt_.GetExecutor(), std::move(task), boost::asio::use_future);
    for (int step = 0; step < 2000; ++step) {
      Quiesce();
      if (done.wait_for(0ms) == std::future_status::ready) break;
      bed_.clock.Advance(10ms);
    }
    // Without this check, a task that never finishes would block forever in get(), which is also
    // what rethrows an exception from the task.
    ASSERT_EQ(done.wait_for(0ms), std::future_status::ready);
    done.get();
  }

  // Members are destroyed in reverse order, so the light, which was built on the node, goes before
  // it.
  std::unique_ptr<SimMeshNode> node_;
  std::unique_ptr<SimGodoxLight> light_;
  std::shared_ptr<net::IGattProxyLink> link_;
  std::shared_ptr<GodoxProxyClient> client_;
};

TEST_F(GodoxProxyClientTest, PowerGoesOutTwiceAndEveryFrameArrivesWhole) {
  Run(client_->SetPowerAsync(kNode, true, {}));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return light_->Frames().size() == 2; }));
  EXPECT_TRUE(light_->Now().power);

  // An unsegmented mesh access message has room for 11 bytes, opcode included. With a three-byte
  // vendor opcode the 8-byte frames just fit, while the 18-byte wide frame must be segmented and
  // put together again.
  const GodoxGm gm{100};
  const std::vector<Frame> frames = {GodoxPayload::Cct(3200, &gm, 37.46, 20),
                                     GodoxPayload::Hsi(300, 90, 80),
                                     GodoxPayload::RgbWide(100, 50, 0, 25, 0, 0, 0, 60)};
  // One send completes before the next starts, so the frames arrive in list order after the two
  // power frames, and index 4 is the wide one.
  for (const Frame& f : frames) Run(client_->SendAccessAsync(kNode, kGodoxOpcode, f, {}));
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return light_->Frames().size() == 5; }));
  const auto got = light_->Frames();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].valid) << i;
  EXPECT_EQ(got[4].frame, frames[2]);
  EXPECT_EQ(light_->Rejected(), 0);
  EXPECT_EQ(light_->Now().mode, SimGodoxLight::Mode::kRgbWide);
  for (const SimMeshNode::ReceivedPdu& pdu : node_->NetworkPdus()) EXPECT_EQ(pdu.ttl, 10);
}

}  // namespace
}  // namespace lumora::godox
