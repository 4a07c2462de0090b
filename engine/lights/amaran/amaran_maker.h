// amaran lights as one maker of the provider table: the factory builds the light store, the
// mesh sequence store and the provider, idle; the facade starts it once the app has activated
// Bluetooth. The maker is first in the removal order.
#pragma once

#include <memory>
#include <string_view>

#include "engine/lights/amaran/amaran_light_provider.h"
#include "engine/lights/kit/provider_handle.h"
#include "engine/lights/maker.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

inline constexpr char kMakerName[] = "amaran";
inline constexpr char kSequencePrefix[] = "amaran.seq.";
inline constexpr int kSequenceBlock = 64;

lights::Maker AmaranMaker();

// This folder's place in the engine: the tables and the start orders are made from it.
inline constexpr lights::MakerDeclaration kMaker{
    .name = kMakerName,
    .factory = &AmaranMaker,
    .start_function = "lm_start_amaran",
    .places = {.bluetooth = 10, .removal = 10},
    .brand = {core::LightBrand::Amaran, "amaran"},
};

// The maker's parts over any transport (tests give one of their own).
lights::MakerParts BuildAmaranParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::IMeshTransport> transport);

// The facade's handle on the provider: nothing starts once disposal began, and the sequence
// store's writes in flight end before disposal completes.
class AmaranBleProvider final
    : public lights::kit::RemovableProviderHandle<AmaranLightProvider, kMakerName,
                                                  lights::kit::InnerStart::kAfterCheck> {
 public:
  AmaranBleProvider(std::unique_ptr<AmaranLightProvider> provider,
                    std::shared_ptr<mesh::SettingsSequenceStore> sequences,
                    core::Executor executor);
  ~AmaranBleProvider() override;
  // Cancelled when disposal begins; the pairing flows stop on it.
  core::CancellationToken StopToken() const { return scope_.Token(); }

 private:
  void StartInner() override;
  core::Task<void> DisposeInnerAsync() override;

  const std::shared_ptr<mesh::SettingsSequenceStore> sequences_;
  core::TaskScope scope_;
};

}  // namespace lumora::amaran
