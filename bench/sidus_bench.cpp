// amaran vendor-cloud import: an account of 200 fixtures on 20 meshes, from the pack reply in
// hand to the provider's tables settled (reading, mapping, logging, records, the provider's sync
// with its store and light list), and a second, identical refresh, which must rebuild nothing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <boost/json.hpp>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/amaran/sidus_import_service.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"

namespace {

using lumora::core::BlockOn;
using namespace lumora::amaran;

constexpr int kMeshes = 20;
constexpr int kFixtures = 200;

std::string Key(int seed) {
  std::string out;
  for (int i = 0; i < 16; ++i) out += fmt::format("{:02x}", (seed * 31 + i * 7) & 0xFF);
  return out;
}

std::string PackBody() {
  boost::json::array meshes;
  for (int m = 0; m < kMeshes; ++m) {
    meshes.push_back({{"mesh_uuid", "mesh-" + std::to_string(m)},
                      {"net_key", Key(m)},
                      {"app_key", Key(m + 100)}});
  }
  boost::json::array fixtures;
  for (int f = 0; f < kFixtures; ++f) {
    fixtures.push_back({{"mesh_uuid", "mesh-" + std::to_string(f % kMeshes)},
                        {"node_address", 2 + f / kMeshes},
                        {"mac_address", fmt::format("a4:c1:38:00:{:02x}:{:02x}", f / 256, f % 256)},
                        {"code", f % 2 == 0 ? "40085" : "400Z5"},
                        {"node_name", "node"},
                        {"name", "Lamp " + std::to_string(f)},
                        {"device_key", Key(f + 200)}});
  }
  return boost::json::serialize(boost::json::object{
      {"code", 20000},
      {"msg", "success"},
      {"data", {{"meshs", {{"existing", meshes}}}, {"fixtures", {{"existing", fixtures}}}}}});
}

// The vendor cloud's reply already in hand: the figures leave the network out.
class CannedPack final : public lumora::http::IHttpClient {
 public:
  explicit CannedPack(std::string body) : body_(std::move(body)) {}
  lumora::core::Task<lumora::http::HttpResponse> SendAsync(
      lumora::http::HttpRequest, lumora::core::CancellationToken) override {
    co_return lumora::http::HttpResponse{.status = 200, .body = body_};
  }

 private:
  const std::string body_;
};

class NoTransport final : public lumora::net::IMeshTransport {
 public:
  std::shared_ptr<lumora::net::IMeshScanner> CreateScanner() override { return nullptr; }
  lumora::core::Task<std::shared_ptr<lumora::net::IGattProxyLink>> ConnectForProvisioningAsync(
      std::string) override {
    co_return nullptr;
  }
  lumora::core::Task<std::shared_ptr<lumora::net::IGattProxyLink>> ConnectProxyAsync(
      std::string) override {
    co_return nullptr;
  }
};

// One installation: settings, keyring, light list, provider and importer, signed in.
struct Bed {
  explicit Bed(lumora::core::Runtime& runtime)
      : settings(std::make_shared<lumora::testing::InMemorySettingsService>()),
        keyring(std::make_shared<lumora::net::InMemoryCredentialStore>()),
        provider(lights, std::make_shared<SettingsAmaranLightStore>(*settings, keyring), nullptr,
                 settings, std::make_shared<NoTransport>(), nullptr,
                 lumora::core::SystemClock::Instance(), runtime.GetExecutor(),
                 {.activity = std::make_shared<lumora::core::LightLinkActivity>(
                      lumora::core::SystemClock::Instance())}) {
    auto tokens = std::make_shared<SettingsSidusTokenProvider>(settings, keyring);
    tokens->Save({.Token = "bench-token"}, std::string("bench@example.com"));
    import = std::make_shared<SidusImportService>(
        std::make_shared<const SidusClient>(std::make_shared<CannedPack>(PackBody()),
                                            SidusHosts({"a", "b", "c", "d"}), nullptr),
        tokens, ImportTargetOf(nullptr, provider), [] { return std::uint16_t{0x0400};
  });
} std::shared_ptr<lumora::testing::InMemorySettingsService> settings;
std::shared_ptr<lumora::net::InMemoryCredentialStore> keyring;
lumora::core::LightManager lights;
AmaranLightProvider provider;
std::shared_ptr<SidusImportService> import;
};  // namespace

void BM_ImportTwoHundredFixtures(benchmark::State& state) {
  lumora::core::Runtime runtime(2, 1);
  for (auto _ : state) {
    state.PauseTiming();
    auto bed = std::make_unique<Bed>(runtime);
    state.ResumeTiming();
    const std::int32_t count = BlockOn(runtime.GetExecutor(), bed->import->ImportAsync());
    state.PauseTiming();
    if (count != kFixtures || bed->lights.Snapshot()->size() != kFixtures) {
      state.SkipWithError("not every fixture was imported");
    }
    if (bed->provider.SharedLinkCount() != kMeshes) state.SkipWithError("not one link per mesh");
    BlockOn(runtime.GetExecutor(), bed->provider.DisposeAsync());
    bed.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportTwoHundredFixtures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdenticalRefreshRebuildsNothing(benchmark::State& state) {
  lumora::core::Runtime runtime(2, 1);
  Bed bed(runtime);
  BlockOn(runtime.GetExecutor(), bed.import->ImportAsync());
  const auto before = bed.lights.Snapshot();
  for (auto _ : state) {
    BlockOn(runtime.GetExecutor(), bed.import->ImportAsync());
  }
  const auto after = bed.lights.Snapshot();
  // The same light objects: nothing was removed and built again.
  if (after->size() != before->size()) state.SkipWithError("the light list changed");
  for (std::size_t i = 0; i < before->size() && i < after->size(); ++i) {
    if ((*before)[i] != (*after)[i]) {
      state.SkipWithError("a light was rebuilt");
      break;
    }
  }
  BlockOn(runtime.GetExecutor(), bed.provider.DisposeAsync());
}
BENCHMARK(BM_IdenticalRefreshRebuildsNothing)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
