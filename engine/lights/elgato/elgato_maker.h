// Elgato network lights as one maker of the provider table: the factory, the provider the facade
// starts and disposes, and the provider's options.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "engine/core/model/environment.h"
#include "engine/lights/elgato/elgato_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"

namespace lumora::elgato {

inline constexpr char kMakerName[] = "Elgato";
// Tests only: whole milliseconds (50 to 5000) that cap the provider's rediscovery and refresh
// pauses, so a test against a fake light need not wait seconds per pass.
inline constexpr char kTestIntervalVariable[] = "LUMORA_ELGATO_TEST_INTERVAL_MS";

// The factory of the provider table.
lights::Maker ElgatoMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &ElgatoMaker,
    .start_function = "lm_start_elgato",
    .places = {.discovery = 10},
    .brand = {core::LightBrand::Elgato, "Elgato"},
};

inline constexpr core::Duration kSetupHttpTimeout = std::chrono::seconds(5);

// The Wi-Fi set-up flow of new lights for the facade's pairing registry, built idle: it adds a
// joined light through the provider, and its steps end when the provider stops.
lights::PairingFlowRegistration SetupRegistration(const lights::MakerServices& services,
                                                  std::shared_ptr<ElgatoLightProvider> provider);

// The defaults, with the pauses capped by kTestIntervalVariable when it holds an accepted value;
// read once, when the maker builds its parts.
ElgatoLightProvider::Options ProviderOptions(const core::EnvironmentReader& environment);

// The facade's handle on the provider.
using ElgatoNetworkProvider = lights::kit::ProviderHandle<ElgatoLightProvider, kMakerName>;

// One subnet swept for Elgato lights, each handed to the provider under its stop signal.
class ElgatoSubnetSweep final : public lights::ISubnetSweep {
 public:
  static constexpr core::Duration kRecognitionTime = std::chrono::seconds(3);

  // The provider, the factory and the clock must outlive the sweep; each sweep makes its probes
  // HTTP client from the factory, so nothing is made while the maker is idle.
  ElgatoSubnetSweep(std::shared_ptr<ElgatoLightProvider> provider, http::IHttpClientFactory& http,
                    core::IClock& clock);

  core::Duration RecognitionTime() const override { return kRecognitionTime; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override;

 private:
  std::shared_ptr<ElgatoLightProvider> provider_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
};

}  // namespace lumora::elgato
