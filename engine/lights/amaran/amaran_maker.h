// amaran lights as one maker of the provider table: the factory builds the light store, the
// mesh sequence store and the provider, idle; the facade starts it once the app has activated
// Bluetooth. The maker is first in the removal order.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "engine/lights/amaran/amaran_light_provider.h"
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
class AmaranBleProvider final : public lights::ILightProvider,
                                public core::IRemovableLightProvider {
 public:
  AmaranBleProvider(std::unique_ptr<AmaranLightProvider> provider,
                    std::shared_ptr<mesh::SettingsSequenceStore> sequences,
                    core::Executor executor);
  ~AmaranBleProvider() override;
  std::string_view Name() const override { return kMakerName; }
  void Start() override;
  core::Task<void> DisposeAsync() override;
  core::Task<bool> TryRemoveLightAsync(std::string light_id) override;
  AmaranLightProvider& Inner() const { return *provider_; }
  // Cancelled when disposal begins; the pairing flows stop on it.
  core::CancellationToken StopToken() const { return scope_.Token(); }

 private:
  const std::unique_ptr<AmaranLightProvider> provider_;
  const std::shared_ptr<mesh::SettingsSequenceStore> sequences_;
  std::mutex mu_;
  bool disposing_ = false;
  core::TaskScope scope_;
};

}  // namespace lumora::amaran
