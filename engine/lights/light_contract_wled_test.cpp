// The light contract for WLED devices: the provider over a fake device on a loopback HTTP server,
// found by a discovery that hands in the fake's address.
#include "engine/lights/wled/wled_light_provider.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"
#include "testing/wled/fake_wled_device.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// The fake is declared ahead of the provider, so it exists before the constructor body asks for
// its address and port, and it is destroyed after the provider that talks to it. The bed's own
// time drives the provider's executor and clock, while requests go to the fake over a loopback
// socket.
class WledBed final : public MakerBed {
 public:
  WledBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    provider_ = std::make_unique<wled::WledLightProvider>(
        Lights(),
        std::make_shared<Finds<wled::IWledDiscovery, wled::WledDevice>>(
            std::vector{wled::WledDevice{.Name = "Strip",
                                         .Address = boost::asio::ip::make_address(fake_.Address()),
                                         .Port = fake_.Port()}}),
        nullptr, Time().Executor(), Time().Clock(),
        wled::WledLightProvider::Options{
            .http = http_.Make({.timeout = wled::WledLightProvider::kHttpTimeout}),
            .sightings = std::make_shared<RecordingSightings>()});
  }

  void Start() override { provider_->Start(); }
  std::vector<int> Written() override {
    // WLED brightness runs from 0 to 255, so the posted numbers are scaled with 255 as full: a
    // posted 255 counts as 100 percent.
    return Percents(NumbersAfter(BodiesOf(fake_.Posts()), "bri"), 255);
  }
  // Counts requests of every kind, so reads of the device count here too, although Written looks
  // at posts alone.
  std::size_t Heard() override { return fake_.Requests().size(); }
  void SetAway(bool away) override { fake_.SetDropConnections(away); }
  void SlowWrites(bool slow) override { fake_.SetDelay(slow ? 300ms : 0ms); }
  void HoldAnswers() override { fake_.SetDelay(60s); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    return {.no_removal = "a WLED device is never forgotten: it is found again on the network"};
  }

 private:
  FakeWledDevice fake_{"127.0.0.182"};
  http::CurlHttpClientFactory http_;
  std::unique_ptr<wled::WledLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Wled, WledBed);

}  // namespace
}  // namespace lumora::testing
