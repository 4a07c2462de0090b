// The light contract for Home Assistant lights: the provider over a server it is given, a fake
// Home Assistant on a loopback WebSocket with one dimmable light entity.
#include "engine/lights/homeassistant/ha_light_provider.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/eventually.h"
#include "testing/homeassistant/fake_home_assistant.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

class HomeAssistantBed final : public MakerBed {
 public:
  HomeAssistantBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    fake_.AddEntity(FakeHomeAssistant::Light("light.desk", "Desk", {"brightness"}, 32));
    provider_ = std::make_unique<homeassistant::HaLightProvider>(
        Lights(), std::make_shared<homeassistant::SettingsHaServerStore>(settings_, credentials_),
        std::make_shared<Finds<homeassistant::IHaDiscovery, homeassistant::HaDiscoveredServer>>(),
        nullptr,
        homeassistant::HaSessionEnvironment{.executor = Time().Executor(),
                                            .clock = &Time().Clock()},
        Time().Executor(), std::make_shared<RecordingSightings>());
    removal_ = std::make_unique<RemovalOf<homeassistant::HaLightProvider>>(*provider_);
  }

  void Start() override {
    provider_->Start();
    core::SpawnDetached(Time().Executor(),
                        provider_->AddServerAsync({.ServerId = "0123456789abcdef0123456789abcdef",
                                                   .Url = fake_.Url(),
                                                   .Token = "good-token",
                                                   .Name = "Home"},
                                                  {}),
                        "add server");
  }
  std::vector<int> Written() override {
    return Percents(NumbersAfter(fake_.Received("call_service"), "brightness"), 255);
  }
  std::size_t Heard() override { return fake_.Received().size(); }
  // The server reports the light itself out of reach, as it does for a light that went away.
  void SetAway(bool away) override {
    // A change pushed before the provider subscribes would reach nobody, and one pushed before
    // the server's own change for the light's switching on would be undone by it.
    fake_.WaitForSubscribers(1);
    Eventually([&] { return fake_.Entity("light.desk")->state == "on"; });
    fake_.PushChange("light.desk", away ? "unavailable" : "on", {});
  }
  void SlowWrites(bool slow) override {
    fake_.SetBehaviour("call_service", {.kind = slow ? FakeHomeAssistant::Behaviour::kDelay
                                                     : FakeHomeAssistant::Behaviour::kAnswer,
                                        .delay = 300ms});
  }
  void HoldAnswers() override {}
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  core::IRemovableLightProvider* Removal() override { return removal_.get(); }
  Exceptions DoesNotApply() const override {
    return {.no_refresh =
                "a Home Assistant server pushes its lights' changes to the subscription "
                "the provider holds open; it reads them only on connecting",
            .retires_lights_at_disposal =
                "the Home Assistant provider retires its servers' "
                "lights at disposal"};
  }

 private:
  InMemorySettingsService settings_;
  net::InMemoryCredentialStore credentials_;
  FakeHomeAssistant fake_{"127.0.0.186"};
  std::unique_ptr<homeassistant::HaLightProvider> provider_;
  std::unique_ptr<RemovalOf<homeassistant::HaLightProvider>> removal_;
};

LUMORA_LIGHT_CONTRACT(HomeAssistant, HomeAssistantBed);

}  // namespace
}  // namespace lumora::testing
