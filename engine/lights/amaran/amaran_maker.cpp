#include "engine/lights/amaran/amaran_maker.h"

#include <utility>

#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/lights/amaran/amaran_pairing_registration.h"
#include "engine/lights/amaran/sidus_parts.h"

namespace lumora::amaran {

lights::Maker AmaranMaker() {
  return {.name = kMakerName, .build = [](const lights::MakerServices& services) {
            return BuildAmaranParts(services, services.mesh);
          }};
}

lights::MakerParts BuildAmaranParts(const lights::MakerServices& services,
                                    std::shared_ptr<net::IMeshTransport> transport) {
  auto store = std::make_shared<SettingsAmaranLightStore>(*services.settings, services.credentials);
  auto sequences = std::make_shared<mesh::SettingsSequenceStore>(
      *services.settings, kSequencePrefix, kSequenceBlock, services.runtime.GetExecutor(),
      services.runtime.BlockingExecutor());
  std::shared_ptr<net::IMeshTransport> pairing_transport = transport;
  // No dispatch: light list changes and read-backs are applied at once on the caller's thread.
  auto provider = std::make_unique<AmaranLightProvider>(
      services.lights, std::move(store), sequences, services.settings, std::move(transport),
      nullptr, services.clock, services.runtime.GetExecutor(),
      AmaranLightProvider::Options{.activity = services.link_activity,
                                   .sightings = services.sightings,
                                   .replace_light_id = services.replace_light_id});
  auto handle = std::make_shared<AmaranBleProvider>(
      std::move(provider), std::move(sequences), services.runtime.GetExecutor(),
      lights::kit::MeshStartNames{
          .task = "amaran start", .failed = "[amaran] start failed: ", .text = &FailureText});
  lights::MakerParts parts{.provider = handle, .removal = handle};
  parts.pairing.push_back(
      AmaranPairingRegistration(services, std::move(pairing_transport), handle));
  parts.pairing.push_back(BuildSidusRegistration(services, handle, handle->Inner()));
  return parts;
}

}  // namespace lumora::amaran
