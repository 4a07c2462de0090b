// WLED devices as one maker of the provider table: the factory, the provider the facade starts
// and disposes, and the sweep of a subnet the user typed.
#pragma once

#include <memory>
#include <string_view>

#include "engine/core/model/environment.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/lights/wled/subnet_scan_wled_discovery.h"
#include "engine/lights/wled/wled_light_provider.h"

namespace lumora::wled {

inline constexpr char kMakerName[] = "WLED";
// Tests only: whole milliseconds (50 to 5000) that cap the provider's pauses between discovery
// passes and polls.
inline constexpr char kTestIntervalVariable[] = "LUMORA_WLED_TEST_INTERVAL_MS";

// The factory of the provider table.
lights::Maker WledMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &WledMaker,
    .start_function = "lm_start_wled",
    .places = {.discovery = 50},
    .brand = {core::LightBrand::Wled, "WLED"},
};

// The facade's handle on the provider.
using WledNetworkProvider = lights::kit::ProviderHandle<WledLightProvider, kMakerName>;

// One subnet swept for WLED devices, each handed to the provider under its stop signal.
class WledSubnetSweep final : public lights::ISubnetSweep {
 public:
  static constexpr core::Duration kRecognitionTime = std::chrono::seconds(3);

  // The provider, the factory and the clock must outlive the sweep; each sweep makes its probes
  // HTTP client from the factory, so nothing is made while the maker is idle.
  WledSubnetSweep(std::shared_ptr<WledLightProvider> provider, http::IHttpClientFactory& http,
                  core::IClock& clock, SubnetScanWledDiscovery::Options options = {});

  core::Duration RecognitionTime() const override { return kRecognitionTime; }
  core::Task<lights::SubnetSweepResult> SweepAsync(std::string subnet,
                                                   core::Duration window) override;

 private:
  std::shared_ptr<WledLightProvider> provider_;
  http::IHttpClientFactory& http_;
  core::IClock& clock_;
  SubnetScanWledDiscovery::Options options_;
};

}  // namespace lumora::wled
