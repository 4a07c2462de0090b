// Ten Godox lights on one mesh link: a group brightness write through the real writers, the
// Godox proxy client and the engine's Bluetooth bridge, to simulated Godox fixtures behind one
// proxy node of the fake host. The time until the last frame reached its node, beside the ideal
// of one network PDU per 0.1 s write interval for the PDUs the write took.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/godox/godox_light_record.h"
#include "engine/lights/godox/godox_mesh_connection.h"
#include "engine/net/ble/ble_bridge.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "testing/ble/fake_ble_host.h"
#include "testing/ble/mesh/sim_godox_light.h"
#include "testing/ble/mesh/sim_mesh_node.h"

namespace {

using namespace std::chrono_literals;
using lumora::core::BlockOn;
using namespace lumora::godox;
using lumora::testing::SimGodoxLight;
using lumora::testing::SimMeshNode;
using Clock = std::chrono::steady_clock;

// Measures how long a brightness change takes to reach ten simulated lights that share one mesh
// connection. The simulated side (host, nodes, fixtures) is built first, then the connection with
// one view per light; the two sides meet through the same keys and the same unicast formula. A
// request goes from a view's writer through the shared connection and the Bluetooth transport to
// the first node, which relays for the other nine. The write is sent after the wait for readiness
// and idle writers, and the result is read from the fixtures' own state. Tear-down goes from the
// views back to the bridge.
const lumora::mesh::Bytes kNetKey =
    lumora::mesh::HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
const lumora::mesh::Bytes kAppKey =
    lumora::mesh::HexUtil::ToBytes("63964771734fbd76e3b40519d1d94a48");
// One device key serves all ten nodes: the simulated node, the light record and the connection's
// node entry each get this value.
const lumora::mesh::Bytes kDevKey =
    lumora::mesh::HexUtil::ToBytes("9d6dd0e96eb25dc19a40ed9914f8f03f");

// Hands out sequence numbers from memory, starting at 0 and ignoring the name it is asked for.
// Mesh receivers drop numbers they have already seen, so the atomic increment matters when several
// threads of the executor ask at once. Starting again from 0 works because each iteration also
// creates new nodes.
class NoSequences final : public lumora::mesh::ISequenceStore {
 public:
  lumora::core::Task<std::uint32_t> Next(std::string) override { co_return next_++; }

 private:
  std::atomic<std::uint32_t> next_{0};
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The time the library reports for this benchmark spans the whole iteration, set-up and tear-down
// included. The write itself is in the last_frame_ms counter.
void BM_TenLightsGroupBrightness(benchmark::State& state) {
  constexpr int kLights = 10;
  for (auto _ : state) {
    lumora::core::Runtime runtime(2, 1);
    auto& clock = lumora::core::SystemClock::Instance();
    auto bridge = lumora::net::BleBridge::Create(runtime.GetExecutor(), clock);
    // Install() replaces the process-wide bridge and returns the one before it, which goes back in
    // after the inner block has destroyed all that used this one.
    auto previous = lumora::net::BleBridge::Install(bridge);
    {
      // Declared first in the block and so destroyed last, after the nodes, fixtures and
      // connection built on it.
      lumora::testing::FakeBleHost host(clock);
      std::vector<std::unique_ptr<SimMeshNode>> nodes;
      std::vector<std::unique_ptr<SimGodoxLight>> fixtures;
      for (int i = 0; i < kLights; ++i) {
        // Gives 2, 6, 10 up to 38. The value 0x0001 handed to the connection below is therefore
        // not a light's address. The loop that builds the views must use the same formula.
        const auto unicast = static_cast<std::uint16_t>(2 + 4 * i);
        nodes.push_back(std::make_unique<SimMeshNode>(
            host, "GODOX-" + std::to_string(i),
            SimMeshNode::Keys{kNetKey, std::nullopt, kDevKey, unicast, 0}));
        nodes.back()->Install();
        // The first node is the proxy and cannot relay through itself, so relaying starts at the
        // second.
        if (i > 0) nodes.back()->RelayThrough(*nodes.front());
        fixtures.push_back(std::make_unique<SimGodoxLight>(*nodes.back()));
      }
      auto mesh = std::make_shared<GodoxMeshConnection>(
          kNetKey, kAppKey, 0x0001, "src-0001", std::make_shared<NoSequences>(),
          std::make_shared<lumora::net::BleMeshTransport>(bridge), clock, runtime.GetExecutor(),
          GodoxMeshConnection::Options{});
      std::vector<std::unique_ptr<GodoxSharedMeshLightConnection>> views;
      for (int i = 0; i < kLights; ++i) {
        const auto unicast = static_cast<std::uint16_t>(2 + 4 * i);
        // Counting from 10 keeps the last part at two digits, 10 to 19, for both the address and
        // the record's id.
        const std::string mac = "A4:C1:38:5A:00:" + std::to_string(10 + i);
        const GodoxLightRecord record("godox-A4C1385A00" + std::to_string(10 + i), "L",
                                      "GODOX-" + std::to_string(i), mac, kNetKey, kAppKey, kDevKey,
                                      2800, 6500, unicast, false, 0, 0, 1, "DL150Bi", std::nullopt);
        mesh->AddNode({unicast, kDevKey, record.DeviceId});
        // The writers start at brightness 10, so the 55 requested later is a real change and its
        // arrival can be told from the starting state.
        views.push_back(std::make_unique<GodoxSharedMeshLightConnection>(
            mesh, record,
            GodoxLightWriter::Options{.temperature = 5600, .on = true, .brightness = 10},
            std::nullopt, clock, runtime.GetExecutor()));
      }
      mesh->Start();
      const auto all_ready = [&] {
        for (int i = 0; i < kLights; ++i) {
          if (mesh->StateFor(static_cast<std::uint16_t>(2 + 4 * i)) !=
              lumora::core::LightAvailability::Ready) {
            return false;
          }
        }
        return true;
      };
      // Up to 3000 turns of 5 ms, so at least 15 s before it gives up. The advert is repeated
      // because it is sent just while the host is scanning. Running out of turns does not stop the
      // benchmark; the ready counter shows 0 if the lights are still not ready at the end.
      for (int i = 0; i < 3000 && !all_ready(); ++i) {
        if (host.Scanning()) host.Advertise(nodes.front()->NetworkIdAdvert());
        std::this_thread::sleep_for(5ms);
      }
      // Let the first rounds of every writer settle before the measured write.
      for (auto& v : views) BlockOn(runtime.GetExecutor(), v->Writer()->WaitForIdleAsync());

      // Traffic from connecting and from the first rounds is already in this list, so its size is
      // subtracted later.
      const std::size_t pdus_before = nodes.front()->NetworkPdus().size();
      const auto start = Clock::now();
      // The requests are made back to back without waiting for one another, so they compete for
      // the one link.
      for (auto& v : views) v->Writer()->RequestBrightness(55);
      const auto arrived_all = [&] {
        for (auto& f : fixtures) {
          if (f->Now().brightness != 55.0) return false;
        }
        return true;
      };
      while (!arrived_all() && Clock::now() - start < 30s) std::this_thread::sleep_for(1ms);
      const auto elapsed = Clock::now() - start;
      // Counts what the first node saw since the request, read after the clock has stopped.
      const double pdus = static_cast<double>(nodes.front()->NetworkPdus().size() - pdus_before);
      state.counters["ready"] = all_ready() ? 1 : 0;
      state.counters["arrived"] = arrived_all() ? 1 : 0;
      state.counters["last_frame_ms"] = Ms(elapsed);
      state.counters["network_pdus"] = pdus;
      // 100 ms for each PDU: 20 PDUs give an ideal of 2000 ms to set against last_frame_ms.
      state.counters["ideal_ms"] = pdus * 100.0;

      // The views share the connection, so each is disposed before it, and the host is drained
      // once neither can send any more.
      for (auto& v : views) BlockOn(runtime.GetExecutor(), v->DisposeAsync());
      BlockOn(runtime.GetExecutor(), mesh->DisposeAsync());
      host.Drain();
    }
    lumora::net::BleBridge::Install(previous);
  }
}
BENCHMARK(BM_TenLightsGroupBrightness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
