// Neewer lights as one maker of the provider table: the factory, its settings migration (light
// ids of the older form), and the provider the facade starts once the app asks for Neewer lights.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "engine/lights/maker.h"
#include "engine/lights/neewer/neewer_light_provider.h"

namespace lumora::neewer {

inline constexpr char kMakerName[] = "Neewer";

lights::Maker NeewerMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &NeewerMaker,
    .start_function = "lm_start_neewer",
    .places = {.bluetooth = 20},
    .brand = {core::LightBrand::Neewer, "Neewer"},
};

// The maker's parts over any transport (tests give one of their own).
lights::MakerParts BuildNeewerParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::INeewerTransport> transport);

// The facade's handle on the provider; nothing starts once disposal began.
class NeewerBleProvider final : public lights::ILightProvider {
 public:
  explicit NeewerBleProvider(std::unique_ptr<NeewerLightProvider> provider);
  std::string_view Name() const override { return kMakerName; }
  void Start() override;
  core::Task<void> DisposeAsync() override;
  NeewerLightProvider& Inner() const { return *provider_; }

 private:
  const std::unique_ptr<NeewerLightProvider> provider_;
  std::mutex mu_;
  bool disposing_ = false;
};

}  // namespace lumora::neewer
