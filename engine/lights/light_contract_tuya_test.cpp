// The light contract for Tuya (Smart Life) lights: the provider over a saved light, a fake Tuya
// device speaking protocol 3.3 on its loopback TCP port.
#include <fmt/format.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/base/runtime/delay.h"
#include "engine/lights/tuya/settings_tuya_light_store.h"
#include "engine/lights/tuya/tuya_light.h"
#include "engine/lights/tuya/tuya_light_provider.h"
#include "engine/lights/tuya/tuya_tcp_session.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"
#include "testing/light_contract.h"
#include "testing/recording_sightings.h"
#include "testing/tuya/fake_tuya_device.h"

namespace lumora::testing {
namespace {

// Puts the Tuya provider through the shared light contract over real loopback TCP sessions. The
// light is known from saved settings and a stored key, never from discovery, so the record, the
// credential and the fake device must agree on id, address and key. Levels are recovered from the
// values set on the device, using the light's own schema to undo the scaling.
constexpr char kDevice[] = "bf0123456789abcdefgh";
constexpr char kKey[] = "0123456789abcdef";

// The light listens on its fixed port, so every test process takes a loopback address of its own.
std::string OwnAddress() {
  const auto pid = static_cast<unsigned>(::getpid());
  // Both last parts stay within 1 to 250, clear of 0 and 255. Pid 12345 gives 49 + 1 and 95 + 1,
  // so 127.182.50.96. Two pids share an address only when they differ by a multiple of 62500.
  return fmt::format("127.182.{}.{}", pid / 250 % 250 + 1, pid % 250 + 1);
}

class Silence final : public tuya::ITuyaDiscovery {
 public:
  explicit Silence(core::IClock& clock) : clock_(clock) {}
  core::Task<std::vector<tuya::TuyaDiscoveredDevice>> DiscoverAsync(
      core::Duration duration, core::CancellationToken token) override {
    // Waits out the whole search time before finding nothing, so a caller that searches in a loop
    // is paced by the clock and does not spin. The token lets disposal cut the wait short.
    co_await core::Delay(clock_, duration, token);
    co_return std::vector<tuya::TuyaDiscoveredDevice>{};
  }

 private:
  core::IClock& clock_;
};

class TuyaBed final : public MakerBed {
 public:
  TuyaBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    settings_.SetText("lights.tuya",
                      std::string(R"([{"devId":")") + kDevice + R"(","version":"3.3","address":")" +
                          address_ +
                          R"(","name":"Desk","family":2,)"
                          R"("mode":false,"white":true,"temperature":false,"colour":false,)"
                          R"("brightnessMax":null}])");
    // The key is stored apart from the settings record, under the same section name and the
    // device's id.
    credentials_->Store("lights.tuya", kDevice, kKey);
    activity_->NoteInteractiveLaunch();
    activity_->SetKeepConnected(true);
    // The key locator finds nothing, which leaves the stored key and address as the way to the
    // light.
    provider_ = std::make_unique<tuya::TuyaLightProvider>(
        Lights(),
        std::make_shared<tuya::SettingsTuyaLightStore>(settings_, credentials_,
                                                       [](std::string_view) {}),
        std::make_shared<Silence>(Time().Clock()), activity_, Time().Executor(), Time().Clock(),
        tuya::TuyaLightProvider::Options{
            .session_factory = tuya::TuyaTcpSession::Factory(Time().Clock()),
            .key_locator = [](tuya::TuyaLightRecord, core::CancellationToken)
                -> core::Task<std::optional<tuya::TuyaEndpoint>> { co_return std::nullopt; },
            .sightings = std::make_shared<RecordingSightings>()});
  }

  void Start() override { provider_->Start(); }
  std::vector<int> Written() override {
    // Needs the light to be listed still, since front() on an empty list is undefined. The
    // contract asks for levels only before disposal, which retires the light.
    auto light = std::dynamic_pointer_cast<tuya::TuyaLight>(Lights().Snapshot()->front());
    const auto schema = light->Schema();
    std::map<std::int64_t, int> levels;
    // Counts down so that when several levels share a wire value the lowest one, stored last, is
    // kept. If 0 and 1 had the same value, it would read back as 0.
    for (int level = 100; level >= 0; --level) levels[schema.BrightnessToWire(level)] = level;
    std::vector<int> out;
    for (const auto& set : device_.Sets()) {
      // Sets without this data point, such as plain on/off ones, carry no level.
      const auto* value = set.if_contains("22");
      if (!value || !value->is_int64()) continue;
      if (auto it = levels.find(value->as_int64()); it != levels.end()) out.push_back(it->second);
    }
    return out;
  }
  std::size_t Heard() override {
    // Connections count too, so reconnecting after disposal is noticed even if no request follows.
    return device_.Requests().size() + static_cast<std::size_t>(device_.Connections());
  }
  void SetAway(bool away) override {
    // Silence comes before the close, so a session reopened at once gets no answers either.
    device_.SetSilent(away);
    if (away) device_.CloseConnection();
  }
  void HoldAnswers() override {}
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  // The provider does the removal itself; the pointer is borrowed and valid as long as the bed.
  core::IRemovableLightProvider* Removal() override { return provider_.get(); }
  Exceptions DoesNotApply() const override {
    return {.no_refresh =
                "a Tuya light reports its changes over the session the provider holds "
                "open: the provider reads it on connecting and after writes, never on "
                "a timer",
            .retires_lights_at_disposal = "the Tuya provider retires its lights at disposal"};
  }

 private:
  InMemorySettingsService settings_;
  std::shared_ptr<net::InMemoryCredentialStore> credentials_ =
      std::make_shared<net::InMemoryCredentialStore>();
  // Declared above device_, which listens on it; the constructor writes the same address into the
  // saved record.
  const std::string address_ = OwnAddress();
  FakeTuyaDevice device_{{.address = address_,
                          .dev_id = kDevice,
                          .local_key = kKey,
                          .dps = {{"20", true}, {"22", 500}}}};
  std::shared_ptr<core::LightLinkActivity> activity_ =
      std::make_shared<core::LightLinkActivity>(Time().Clock());
  std::unique_ptr<tuya::TuyaLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Tuya, TuyaBed);

}  // namespace
}  // namespace lumora::testing
