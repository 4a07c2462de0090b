/*
 * Puts together the amaran entry of the pairing registry. The transport and callbacks into the
 * provider go into the real flow, which is created at once, while the mock is left to a factory
 * that makes one per call.
 */
#include "engine/lights/amaran/amaran_pairing_registration.h"

#include <utility>

#include "engine/core/links/real_light_discovery.h"
#include "engine/lights/amaran/linux_pairing.h"

namespace lumora::amaran {

lights::PairingFlowRegistration AmaranPairingRegistration(
    const lights::MakerServices& services, std::shared_ptr<net::IMeshTransport> transport,
    std::shared_ptr<AmaranBleProvider> provider) {
  LinuxPairing::Parts parts;
  parts.transport = std::move(transport);
  parts.sightings = services.sightings;
  // This callback and the next each hold the provider by shared pointer, so it stays alive as long
  // as they do.
  parts.allocate_unicast = [provider] { return provider->Inner().AllocateUnicast(); };
  parts.add_paired_light = [provider](AmaranLightRecord record) {
    return provider->Inner().AddPairedLightAsync(std::move(record));
  };
  parts.real_discovery_suppressed = core::RealLightDiscovery::Suppressed(services.environment);
  const core::CancellationToken stop = provider->StopToken();
  // The mock factory captures the mode and the clock by reference, so both must outlive every call
  // of it.
  return {.family = kPairingFamily,
          .fault_tag = kPairingFaultTag,
          .real = LinuxPairing::CreateReal(std::move(parts), services.clock, stop),
          .make_mock = [&mode = services.mock_pairing,
                        &clock = services.clock]() -> std::shared_ptr<lights::IPairingFlow> {
            return LinuxPairing::CreateMock(mode, clock);
          }};
}

}  // namespace lumora::amaran
