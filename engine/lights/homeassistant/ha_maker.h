// Home Assistant as one maker of the provider table: the factory, and the provider the facade
// starts and disposes, which also forgets lights and lists the saved servers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/lights/homeassistant/ha_light_provider.h"
#include "engine/lights/maker.h"

namespace lumora::homeassistant {

inline constexpr char kMakerName[] = "Home Assistant";
// The family the pairing exports name the flow by, and the tag of its fault line.
inline constexpr char kPairingFamily[] = "HomeAssistant";
inline constexpr char kPairingFaultTag[] = "[HomeAssistant]";

// The factory of the provider table.
lights::Maker HaMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &HaMaker,
    .start_function = "lm_start_ha",
    .places = {.discovery = 70, .removal = 40, .saved_connections = 20},
    .brand = {core::LightBrand::HomeAssistant, "Home Assistant"},
};

// The facade's handle on the provider: no start once disposal began, so no loop outlives it.
class HaNetworkProvider final : public lights::ILightProvider,
                                public core::IRemovableLightProvider,
                                public core::IConnectionProvider {
 public:
  explicit HaNetworkProvider(std::shared_ptr<HaLightProvider> provider);

  std::string_view Name() const override { return kMakerName; }
  void Start() override;
  core::Task<void> DisposeAsync() override;

  core::Task<bool> TryRemoveLightAsync(std::string light_id) override;

  std::vector<core::SavedConnection> SavedConnections() const override;
  core::Event<>& SavedConnectionsChanged() override;
  core::Task<bool> ForgetAsync(std::string id) override;

  HaLightProvider& Inner() const { return *provider_; }

 private:
  const std::shared_ptr<HaLightProvider> provider_;
  // Held across the inner start, which only starts a task, so disposal cannot begin in between.
  std::mutex mu_;
  bool disposing_ = false;
};

}  // namespace lumora::homeassistant
