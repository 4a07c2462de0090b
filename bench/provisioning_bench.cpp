// Provisioning: the engine's CPU for one exchange's cryptography (key pair, ECDH, the CMACs, the
// CCM of the data), one whole exchange against the simulated device behind the fake host, and
// beside it the same number of bare write-and-notify round trips on that host.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <future>
#include <memory>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/runtime.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/provisioning/provisioner.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/mesh/sim_mesh_node.h"

namespace {

using namespace lumora;
using mesh::Bytes;
using mesh::ProvisioningCrypto;

const Bytes kNetKey = mesh::HexUtil::ToBytes("7dd7364cd842ad18c17c2b820c84c3d6");
// Invite, Public Key, Confirmation, Random and Data each wait for one answer.
constexpr int kRoundTrips = 5;

void BM_ProvisioningCryptoPerExchange(benchmark::State& state) {
  const mesh::EphemeralKeyPair device = ProvisioningCrypto::GenerateKeyPair();
  const Bytes inputs(145, 0x11);
  const Bytes auth(16, 0);
  const Bytes random_p(16, 0x22), random_d(16, 0x33);
  const Bytes data(25, 0x44);
  for (auto _ : state) {
    const mesh::EphemeralKeyPair own = ProvisioningCrypto::GenerateKeyPair();
    const Bytes secret = ProvisioningCrypto::SharedSecret(own, device.PublicKey);
    const Bytes salt = ProvisioningCrypto::S1(inputs);
    const Bytes key = ProvisioningCrypto::ConfirmationKey(secret, salt);
    benchmark::DoNotOptimize(ProvisioningCrypto::Confirmation(key, random_p, auth));
    benchmark::DoNotOptimize(ProvisioningCrypto::Confirmation(key, random_d, auth));
    const Bytes provisioning_salt = ProvisioningCrypto::ProvisioningSalt(salt, random_p, random_d);
    const Bytes session = ProvisioningCrypto::SessionKey(secret, provisioning_salt);
    const Bytes nonce = ProvisioningCrypto::SessionNonce(secret, provisioning_salt);
    benchmark::DoNotOptimize(ProvisioningCrypto::DeviceKey(secret, provisioning_salt));
    benchmark::DoNotOptimize(mesh::MeshCrypto::AesCcmEncrypt(session, nonce, data, {}, 8));
  }
}
BENCHMARK(BM_ProvisioningCryptoPerExchange)->Unit(benchmark::kMicrosecond);

// The ECDH step alone, the costliest part.
void BM_SharedSecretOnly(benchmark::State& state) {
  const mesh::EphemeralKeyPair own = ProvisioningCrypto::GenerateKeyPair();
  const mesh::EphemeralKeyPair device = ProvisioningCrypto::GenerateKeyPair();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProvisioningCrypto::SharedSecret(own, device.PublicKey));
  }
}
BENCHMARK(BM_SharedSecretOnly)->Unit(benchmark::kMicrosecond);

std::shared_ptr<net::IGattProxyLink> Connect(testing::BleTestBed& bed, core::Runtime& rt,
                                             const std::string& device) {
  net::BleMeshTransport transport(bed.shared_bridge());
  return core::BlockOn(rt.GetExecutor(), transport.ConnectForProvisioningAsync(device));
}

void BM_ProvisioningExchangeOnTheFakeHost(benchmark::State& state) {
  testing::BleTestBed bed;
  core::Runtime rt{1, 1};
  int n = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string device = "A4C1380" + std::to_string(10000 + n++);
    testing::SimMeshNode node(bed.host(), device, testing::SimMeshNode::Unprovisioned{});
    node.Install();
    auto link = Connect(bed, rt, device);
    const std::size_t before = bed.host().Writes().size();
    state.ResumeTiming();
    {
      mesh::Provisioner provisioner(link, bed.clock);
      auto result = core::BlockOn(
          rt.GetExecutor(), provisioner.ProvisionAsync({.NetKey = kNetKey, .UnicastAddress = 2}));
      benchmark::DoNotOptimize(result);
    }
    state.PauseTiming();
    writes += bed.host().Writes().size() - before;
    link->Dispose();
    bed.host().Drain();
    bed.SettleBridge();
    state.ResumeTiming();
  }
  state.counters["writes_per_exchange"] =
      benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ProvisioningExchangeOnTheFakeHost)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes as the provisioner writes them, each waiting for its echo, in one task.
core::Task<void> RoundTrips(std::shared_ptr<net::IGattProxyLink> link) {
  for (int i = 0; i < kRoundTrips; ++i) {
    core::Completion<> back;
    core::Subscription notified =
        link->Notified().Subscribe([back](const Bytes&) { back.TrySetResult(); });
    co_await link->WriteAsync(Bytes{0x03, 0x00, 0x00});
    co_await back.Wait();
  }
}

// The same number of round trips through the fake host with nothing computed: a write echoed
// back as a notification.
void BM_BareRoundTripsOnTheFakeHost(benchmark::State& state) {
  testing::BleTestBed bed;
  core::Runtime rt{1, 1};
  testing::FakeBleHost::DeviceScript echo;
  echo.mtu = 23;
  echo.on_write = [](testing::FakeBleHost& host, std::int32_t link, const Bytes& bytes) {
    host.Notify(link, bytes);
  };
  bed.host().SetDevice("A4C138ECHO01", echo);
  auto link = Connect(bed, rt, "A4C138ECHO01");
  for (auto _ : state) core::BlockOn(rt.GetExecutor(), RoundTrips(link));
  link->Dispose();
}
BENCHMARK(BM_BareRoundTripsOnTheFakeHost)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
