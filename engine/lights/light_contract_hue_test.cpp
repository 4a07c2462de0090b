// The light contract for Hue lights: the provider over a saved bridge, a fake Hue bridge on a
// loopback HTTPS server with one dimmable light, its certificate pinned as pairing leaves it.
#include <cmath>
#include <mutex>

#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_certificate_validator.h"
#include "engine/lights/hue/hue_light_provider.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/hue/fake_hue_bridge.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// Puts the Hue provider through the shared light contract, with its HTTPS client talking to a fake
// bridge. The bed's constructor seeds the bridge's resources and gives the provider a saved record
// that matches them, so no pairing takes place. Once the contract calls Start, levels travel from
// the provider through the client into the bridge's PUT bodies, where the bed reads them back as
// percentages.
constexpr char kBridge[] = "001788fffe123456";

// Load hands out a copy under the lock, so changes the caller makes to its list reach the store
// only through Save.
class OneBridge final : public hue::IHueBridgeStore {
 public:
  explicit OneBridge(hue::HueBridgeRecord record) : records_{std::move(record)} {}
  std::vector<hue::HueBridgeRecord> Load() override {
    std::lock_guard lock(mu_);
    return records_;
  }
  void Save(std::vector<hue::HueBridgeRecord>& records) override {
    std::lock_guard lock(mu_);
    records_ = records;
  }
  bool Retry(hue::HueBridgeRecord&) override { return false; }

 private:
  std::mutex mu_;
  std::vector<hue::HueBridgeRecord> records_;
};

class HueBed final : public MakerBed {
 public:
  HueBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    // The three resources refer to each other by id: light l3 is owned by device d3, which lists
    // l3 and z3 as its services, and z3 names d3 as its owner. Change an id in one and the others
    // must follow. The light starts switched off; the contract's SetUp turns it on before any test
    // body runs.
    bridge_.SetResources("light", R"([{"id":"l3","type":"light",)"
                                  R"("owner":{"rid":"d3","rtype":"device"},)"
                                  R"("metadata":{"name":"Hall"},"on":{"on":false},)"
                                  R"("dimming":{"brightness":5}}])");
    bridge_.SetResources("device", R"([{"id":"d3","product_data":{"product_name":"Hue white )"
                                   R"(lamp"},"services":[{"rid":"l3","rtype":"light"},)"
                                   R"({"rid":"z3","rtype":"zigbee_connectivity"}]}])");
    bridge_.SetResources("zigbee_connectivity",
                         R"([{"id":"z3","owner":{"rid":"d3","rtype":"device"},)"
                         R"("status":"connected","mac_address":"00:17:88:01:00:00:00:03"}])");
    // The pin is taken from the very certificate the fake bridge serves, so a new certificate for
    // each bed still matches its record.
    const std::string pin = hue::HueCertificateValidator::Thumbprint(
        *hue::HueCertificateValidator::ParsePem(certificate_.certificate_pem));
    provider_ = std::make_unique<hue::HueLightProvider>(
        Lights(),
        std::make_shared<OneBridge>(hue::HueBridgeRecord{.BridgeId = kBridge,
                                                         .Address = bridge_.Address(),
                                                         .AppKey = "test-app-key",
                                                         .PinnedThumbprint = pin}),
        std::make_shared<Finds<hue::IHueDiscovery, hue::HueDiscoveredBridge>>(), nullptr,
        hue::HueProviderEnvironment{Time().Executor(), Time().Executor(), &Time().Clock()},
        [this](const hue::HueBridgeRecord& r) {
          // Each client borrows http_ and the bed's clock, so both must outlive the provider and
          // its clients.
          return std::make_shared<hue::HueBridgeClient>(http_, Time().Clock(), r.Address, r.AppKey,
                                                        r.BridgeId, r.PinnedThumbprint);
        },
        std::make_shared<RecordingSightings>());
    removal_ = std::make_unique<RemovalOf<hue::HueLightProvider>>(*provider_);
  }

  void Start() override { provider_->Start(); }
  std::vector<int> Written() override {
    // No scale is given here, as Hue states brightness in percent already.
    return Percents(NumbersAfter(BodiesOf(bridge_.Puts()), "brightness"));
  }
  std::size_t Heard() override { return bridge_.Server().RequestCount(); }
  void SetAway(bool away) override {
    // Reads start failing before the stream is dropped; the other way round, the provider could
    // reconnect and read the light successfully in between. Coming back only restores the status,
    // and reconnecting is left to the provider.
    bridge_.SetReadStatus(away ? 503 : 200);
    if (away) bridge_.DropStream();
  }
  void SlowWrites(bool slow) override { bridge_.SetPutDelay(slow ? 300ms : 0ms); }
  // Nothing to hold: the contract calls this only for makers that leave no_refresh unset.
  void HoldAnswers() override {}
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  core::IRemovableLightProvider* Removal() override { return removal_.get(); }
  Exceptions DoesNotApply() const override {
    return {.no_refresh =
                "a Hue bridge pushes its lights' changes over the event stream the "
                "provider holds open; it reads the lights only on connecting",
            .retires_lights_at_disposal =
                "the Hue provider retires its bridges' lights at "
                "disposal"};
  }

 private:
  TestKeyPair certificate_ = TestCertificateAuthority::SelfSigned({kBridge});
  // Built from certificate_, which must therefore stay declared above it.
  FakeHueBridge bridge_{"127.0.0.185", certificate_};
  http::CurlHttpClientFactory http_;
  std::unique_ptr<hue::HueLightProvider> provider_;
  std::unique_ptr<RemovalOf<hue::HueLightProvider>> removal_;
};

LUMORA_LIGHT_CONTRACT(Hue, HueBed);

}  // namespace
}  // namespace lumora::testing
