// What the mesh makers' link, client and provider tests start from: the fake Bluetooth host on a
// virtual clock, a small runtime, the keys of the simulated mesh, and the steps that let host,
// bridge and runtime settle and move virtual time on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/net/ble/ble_advertisement.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/mesh_message_codec.h"
#include "testing/ble/ble_test_bed.h"

namespace lumora::testing {

inline mesh::Bytes H(std::string_view hex) { return mesh::HexUtil::ToBytes(hex); }

// The keys the simulated nodes are configured with.
namespace mesh_keys {
inline const mesh::Bytes kNetKey = H("7dd7364cd842ad18c17c2b820c84c3d6");
inline const mesh::Bytes kAppKey = H("63964771734fbd76e3b40519d1d94a48");
inline const mesh::Bytes kDevKey = H("9d6dd0e96eb25dc19a40ed9914f8f03f");
// This side's unicast, and the device id of a simulated node.
inline constexpr std::uint16_t kOwn = 0x0001;
inline constexpr char kDevice[] = "A4C1385A3C11";
}  // namespace mesh_keys

class MeshTestFixture : public ::testing::Test {
 protected:
  // Lets the host, the bridge and the runtime run out what they hold, three rounds deep.
  void Quiesce() {
    for (int i = 0; i < 3; ++i) {
      bed_.host().Drain();
      bed_.SettleBridge();
      core::BlockOn(rt_.GetExecutor(), Noop());
    }
  }
  // Moves virtual time in `step`s until the condition holds, advertising Adverts() while the
  // host scans; bounded in steps.
  bool DriveUntil(const std::function<bool()>& done, int max_steps = 3000,
                  core::Duration step = std::chrono::milliseconds(10)) {
    for (int i = 0; i < max_steps; ++i) {
      Quiesce();
      if (done()) return true;
      if (bed_.host().Scanning()) {
        for (auto& ad : Adverts()) bed_.host().Advertise(std::move(ad));
      }
      bed_.clock.Advance(step);
    }
    return done();
  }
  // What the simulated nodes advertise at each step of DriveUntil while the host scans.
  virtual std::vector<net::BleAdvertisement> Adverts() { return {}; }
  template <class T>
  T Block(core::Task<T> task) {
    return core::BlockOn(rt_.GetExecutor(), std::move(task));
  }
  // A proxy link to the node through the fake host; none when the connect failed.
  std::shared_ptr<net::IGattProxyLink> ConnectProxy(
      const std::string& device = mesh_keys::kDevice) {
    net::BleMeshTransport transport(bed_.shared_bridge());
    return Block(transport.ConnectProxyAsync(device));
  }
  // The session of this side of the simulated mesh, from sequence 0.
  static std::shared_ptr<mesh::MeshMessageCodec::Session> OwnSession() {
    using namespace mesh_keys;
    return std::make_shared<mesh::MeshMessageCodec::Session>(kNetKey, kAppKey, kOwn, 0);
  }

  BleTestBed bed_;
  core::Runtime rt_{1, 1};

 private:
  static core::Task<void> Noop() { co_return; }
};

}  // namespace lumora::testing
