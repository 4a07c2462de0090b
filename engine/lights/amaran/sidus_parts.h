// The vendor-cloud half of the amaran maker: one HTTP client for the vendor cloud, the session
// store, the clients, the importer, the sign-in service and the host the exports drive,
// registered as the pairing family SidusHost::kFamily.
#pragma once

#include <memory>

#include "engine/lights/amaran/sidus_host.h"
#include "engine/lights/maker.h"

namespace lumora::amaran {

inline constexpr auto kSidusTimeout = std::chrono::seconds(100);

// `owner` keeps `provider` alive as long as the host.
lights::PairingFlowRegistration BuildSidusRegistration(const lights::MakerServices& services,
                                                       std::shared_ptr<void> owner,
                                                       AmaranLightProvider& provider);

}  // namespace lumora::amaran
