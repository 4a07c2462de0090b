// Razer lights as one maker of the provider table: the provider the facade starts with the
// discovering makers, fed by the app's browse of the shared WLED web service.
#pragma once

#include <functional>
#include <memory>

#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/lights/razer/razer_discovery.h"
#include "engine/lights/razer/razer_light_provider.h"
#include "engine/lights/subnet_sweep.h"
#include "engine/net/discovery/native_razer_discovery.h"

namespace lumora::razer {

inline constexpr char kMakerName[] = "Razer";

lights::Maker RazerMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &RazerMaker,
    .start_function = "lm_start_razer",
    .places = {.discovery = 40},
    .brand = {core::LightBrand::Razer, "Razer"},
};

// The engine's own browse, made on first use, that stands in until the app engages its feed.
using RazerDiscoveryFallback = std::function<std::shared_ptr<IRazerDiscovery>()>;

// The maker's parts over any browse feed (tests give one of their own).
lights::MakerParts BuildRazerParts(const lights::MakerServices& services,
                                   std::shared_ptr<net::NativeRazerDiscovery> feed,
                                   RazerDiscoveryFallback fallback = {});

// The Wi-Fi set-up flow of new lights over Bluetooth LE for the facade's pairing registry; the
// light that joined is added through the provider.
lights::PairingFlowRegistration PairingRegistration(const lights::MakerServices& services,
                                                    std::shared_ptr<RazerLightProvider> provider);

// The user's subnet scan: every light found is handed to the running provider.
class RazerSubnetSweep final : public lights::ISubnetSweep {
 public:
  // The opening exchange: two acknowledgements of at most 2 s each.
  static constexpr core::Duration kRecognitionTime = std::chrono::seconds(4);

  // The provider and the clock must outlive the sweep.
  RazerSubnetSweep(std::shared_ptr<RazerLightProvider> provider, core::IClock& clock)
      : provider_(std::move(provider)), clock_(clock) {}
  core::Duration RecognitionTime() const override { return kRecognitionTime; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override;

 private:
  std::shared_ptr<RazerLightProvider> provider_;
  core::IClock& clock_;
};

// The facade's handle on the provider.
using RazerNetworkProvider = lights::kit::ProviderHandle<RazerLightProvider, kMakerName,
                                                         lights::kit::InnerStart::kAfterCheck>;

}  // namespace lumora::razer
