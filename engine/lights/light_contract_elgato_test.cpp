// The light contract for Elgato network lights: the provider over a fake light on a loopback
// HTTP server, found by a discovery that hands in the fake's address.
#include "engine/lights/elgato/elgato_key_light_client.h"
#include "engine/lights/elgato/elgato_light_provider.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

class ElgatoBed final : public MakerBed {
 public:
  ElgatoBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    // A known start at brightness 20, set before the provider exists and so not among the PUTs
    // that Written reads.
    fake_.SetState({.on = 1, .brightness = 20, .temperature = 200});
    provider_ = std::make_unique<elgato::ElgatoLightProvider>(
        Lights(),
        std::make_shared<Finds<elgato::IElgatoDiscovery, elgato::ElgatoDevice>>(std::vector{
            elgato::ElgatoDevice{.Name = "Key Light",
                                 .Address = boost::asio::ip::make_address(fake_.Address()),
                                 .Port = fake_.Port()}}),
        nullptr, Time().Executor(), Time().Clock(),
        elgato::ElgatoLightProvider::Options{
            .client_factory = [http = http_](const elgato::ElgatoDevice& device)
                -> std::shared_ptr<elgato::IElgatoLightClient> {
              // The factory holds its own share of the HTTP client, so clients made later do not
              // depend on the bed's member.
              return std::make_shared<elgato::ElgatoKeyLightClient>(http, device.BaseUri());
            },
            .is_local_gateway = [](const auto&) { return false; },
            .sightings = std::make_shared<RecordingSightings>()});
  }

  void Start() override { provider_->Start(); }
  std::vector<int> Written() override {
    // Takes PUT bodies alone, so state reads do not appear as writes.
    return Percents(NumbersAfter(BodiesOf(fake_.Puts()), "brightness"));
  }
  // Counts requests of any kind, reads included, unlike Written.
  std::size_t Heard() override { return fake_.Requests().size(); }
  // Connections are dropped while the fake stays at its address and port, so the light can come
  // back without being discovered anew.
  void SetAway(bool away) override { fake_.SetDropConnections("", away); }
  void SlowWrites(bool slow) override { fake_.SetDelay(slow ? 300ms : 0ms); }
  // Uses the same delay as SlowWrites, so the later of the two calls decides.
  void HoldAnswers() override { fake_.SetDelay(60s); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  // Explains why this bed offers no Removal override.
  Exceptions DoesNotApply() const override {
    return {.no_removal = "an Elgato light is never forgotten: it is found again on the network"};
  }

 private:
  // Declared above the provider: its address and port are read while the provider is built, and it
  // is still there when the provider is destroyed.
  FakeElgatoLight fake_{"127.0.0.181"};
  // Takes its timeout from the provider's constant, so a change there is followed here.
  std::shared_ptr<http::IHttpClient> http_ = std::make_shared<http::CurlHttpClient>(
      http::CurlHttpClient::Options{.timeout = elgato::ElgatoLightProvider::kHttpTimeout});
  std::unique_ptr<elgato::ElgatoLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Elgato, ElgatoBed);

}  // namespace
}  // namespace lumora::testing
