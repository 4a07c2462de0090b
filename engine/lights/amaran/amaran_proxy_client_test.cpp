// The writer's bursts through the preset proxy client and the fake Bluetooth host to a simulated
// Telink lamp, and the lamp's status back.
#include "engine/lights/amaran/amaran_proxy_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/amaran/amaran_light_writer.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/mesh/mesh_test_fixture.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/ble/mesh/sim_telink_lamp.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::SimMeshNode;
using testing::SimTelinkLamp;
using namespace testing::mesh_keys;

constexpr std::uint16_t kLamp = 0x0012;

class AmaranProxyClientTest : public testing::MeshTestFixture {
 protected:
  // The simulated node and its lamp are in place before ConnectProxy opens the link, and the
  // client is built on that link last.
  void SetUp() override {
    node_ = std::make_unique<SimMeshNode>(bed_.host(), kDevice,
                                          SimMeshNode::Keys{kNetKey, kAppKey, kDevKey, kLamp, 0});
    node_->Install();
    lamp_ = std::make_unique<SimTelinkLamp>(*node_);
    link_ = ConnectProxy();
    ASSERT_TRUE(link_);
    client_ = std::make_shared<AmaranProxyClient>(link_, OwnSession(), 0, AmaranProxyClient::kTtl,
                                                  kDevKey, nullptr, "amaran-lamp", bed_.clock,
                                                  rt_.GetExecutor());
    // The handler can run on a runtime thread while the test thread polls Replies(), so both sides
    // take mu_.
    received_ = client_->AccessReceived().Subscribe([this](const auto& access) {
      std::lock_guard lock(mu_);
      replies_.push_back(access);
    });
  }

  // Teardown runs from user to used: the writer sends through the client, and the client writes to
  // the link, so each is disposed before what it depends on.
  void TearDown() override {
    if (writer_) core::BlockOn(rt_.GetExecutor(), writer_->DisposeAsync());
    received_ = {};
    core::BlockOn(rt_.GetExecutor(), client_->DisposeAsync());
    link_->Dispose();
    Quiesce();
  }

  // Moves virtual time in 10 ms steps and lets pending work settle before each one, so a timer
  // armed by one step can fire in a later one. 300 ms takes 30 steps; 25 ms would round up to 30
  // ms.
  void AdvanceFor(core::Duration d) {
    for (core::Duration t{0}; t < d; t += 10ms) {
      Quiesce();
      bed_.clock.Advance(10ms);
    }
    Quiesce();
  }
  // Paced on virtual time, so the clock moves while the send waits.
  void AskStatus() {
    // Spawned with a future rather than blocked on, because this thread has to keep moving the
    // clock that the paced send waits for.
    auto done =
        core::Spawn(rt_.GetExecutor(),
                    client_->SendAccessAsync(kLamp, kTelinkOpcode, TelinkPayload::StatusRequest()),
                    boost::asio::use_future);
    // The zero wait only polls. The loop gives up after 100 rounds of 10 ms, one second of virtual
    // time.
    for (int i = 0; i < 100 && done.wait_for(0ms) != std::future_status::ready; ++i)
      AdvanceFor(10ms);
    // Rethrows whatever the send threw, so a failed request fails the test.
    done.get();
  }
  // Returns a copy, so callers can inspect it without holding the lock.
  std::vector<mesh::MeshMessageCodec::IncomingAccess> Replies() {
    std::lock_guard lock(mu_);
    return replies_;
  }
  std::vector<mesh::Bytes> LampFrames() {
    std::vector<mesh::Bytes> out;
    for (const auto& f : lamp_->Frames()) out.push_back(f.frame);
    return out;
  }

  std::unique_ptr<SimMeshNode> node_;
  std::unique_ptr<SimTelinkLamp> lamp_;
  std::shared_ptr<net::IGattProxyLink> link_;
  std::shared_ptr<AmaranProxyClient> client_;
  std::unique_ptr<AmaranLightWriter> writer_;
  core::Subscription received_;
  std::mutex mu_;
  std::vector<mesh::MeshMessageCodec::IncomingAccess> replies_;
};

TEST_F(AmaranProxyClientTest, WritesReachTheLampAsTelinkFramesAndItsStatusComesBack) {
  writer_ = std::make_unique<AmaranLightWriter>([this] { return client_; }, kLamp, "amaran-lamp",
                                                bed_.clock, rt_.GetExecutor());
  writer_->RequestOnOff(true);
  writer_->RequestBrightness(500);
  // Spans three write intervals of 100 ms, enough for both frames to go out before the next
  // request.
  AdvanceFor(300ms);
  writer_->RequestCct(3200, 800, -3);
  AdvanceFor(300ms);
  // On was requested first, yet the brightness frame is expected ahead of it, so the lamp already
  // has its level when it switches on.
  EXPECT_THAT(LampFrames(), ElementsAre(TelinkPayload::Brightness(500), TelinkPayload::OnOff(true),
                                        TelinkPayload::Cct(3200, 800, -3)));
  // The 800 comes from the Cct frame, which carries its own intensity and replaces the earlier
  // 500.
  EXPECT_EQ(lamp_->Current(), (SimTelinkLamp::State{true, 800, false, 3200, -3, 0, 0}));

  AskStatus();
  // The send finishing does not mean the reply has arrived, so the test waits for it separately.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return Replies().size() == 1; }));
  const auto reply = Replies().at(0);
  EXPECT_EQ(reply.source, kLamp);
  EXPECT_EQ(reply.opcode, kTelinkOpcode);
  // Intensity travels in tenths of a percent: 800 reads back as 80.
  EXPECT_EQ(TelinkPayload::DecodeStatus(reply.parameters),
            (TelinkStatus{true, 80, 3200.0, TelinkMode::Cct, 0, 0, -3}));
  EXPECT_EQ(node_->Replays(), 0);
  EXPECT_EQ(node_->Undecodable(), 0);
}

TEST_F(AmaranProxyClientTest, ACorruptStatusDecodesAsNothing) {
  lamp_->Set({true, 250, true, 0, 0, 240, 60});
  lamp_->SetBadReplyChecksum(true);
  AskStatus();
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return Replies().size() == 1; }));
  // The reply still arrives as an access message; it is the payload decoder that turns it down.
  EXPECT_FALSE(TelinkPayload::DecodeStatus(Replies()[0].parameters));
  lamp_->SetBadReplyChecksum(false);
  AskStatus();
  // The corrupt reply stays in the list, so the good one is the second, at index 1.
  ASSERT_TRUE(bed_.host().WaitUntil([&] { return Replies().size() == 2; }));
  EXPECT_EQ(TelinkPayload::DecodeStatus(Replies()[1].parameters),
            (TelinkStatus{true, 25, std::nullopt, TelinkMode::Hsi, 240, 60, 0}));
}

}  // namespace
}  // namespace lumora::amaran
