// The light contract for Razer Key Lights: the provider over a fake light on its loopback TCP
// port, handed in as discovery finds it.
#include <fmt/format.h>
#include <unistd.h>

#include <map>
#include <string>

#include "engine/lights/razer/razer_light_provider.h"
#include "engine/lights/razer/razer_protocol.h"
#include "testing/light_contract.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// The light listens on its fixed port, so every test process takes a loopback address of its own.
std::string OwnAddress() {
  const auto pid = static_cast<unsigned>(::getpid());
  return fmt::format("127.181.{}.{}", pid / 250 % 250 + 1, pid % 250 + 1);
}

class RazerBed final : public MakerBed {
 public:
  RazerBed() : MakerBed(std::make_unique<PoolContractTime>()) {
    // A light in white mode carries its level on the white channel (the colour one stays 0).
    for (int level = 0; level <= 100; ++level) {
      levels_[razer::RazerProtocol::Brightness(level)] = level;
    }
    razer::RazerLightProvider::Options options;
    options.sightings = std::make_shared<RecordingSightings>();
    provider_ = std::make_unique<razer::RazerLightProvider>(Lights(), nullptr, Time().Executor(),
                                                            Time().Clock(), std::move(options));
  }

  void Start() override {
    provider_->TryAddDiscovered(
        razer::RazerDiscoveredDevice{"Desk", boost::asio::ip::make_address(address_), 10003,
                                     "0A:1B:2C:3D:4E:5F", std::nullopt},
        "mDNS");
  }
  std::vector<int> Written() override {
    std::vector<int> out;
    for (const auto& frame : fake_.Frames()) {
      if (auto it = levels_.find(frame); it != levels_.end()) out.push_back(it->second);
    }
    return out;
  }
  std::size_t Heard() override {
    return fake_.Frames().size() + static_cast<std::size_t>(fake_.Connections());
  }
  void SetAway(bool away) override { fake_.SetSilent(away); }
  // Short: the client gives up on a reply after 2 s, which the bed's fast clock reaches soon.
  void SlowWrites(bool slow) override { fake_.SetAckDelay(slow ? 30ms : 0ms); }
  void HoldAnswers() override { fake_.SetSilent(true); }
  core::Task<void> DisposeAsync() override { return provider_->DisposeAsync(); }
  Exceptions DoesNotApply() const override {
    return {.no_removal = "a Razer light is never forgotten: it is found again on the network",
            .retires_lights_at_disposal = "the Razer provider retires its lights at disposal"};
  }

 private:
  std::map<std::vector<std::uint8_t>, int> levels_;
  const std::string address_ = OwnAddress();
  FakeRazerLight fake_{FakeRazerLight::Options{.address = address_}};
  std::unique_ptr<razer::RazerLightProvider> provider_;
};

LUMORA_LIGHT_CONTRACT(Razer, RazerBed);

}  // namespace
}  // namespace lumora::testing
