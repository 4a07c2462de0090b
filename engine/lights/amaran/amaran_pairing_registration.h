// The amaran pairing family of the facade's pairing registry: the real flow over the maker's
// mesh transport and provider, and how to make its mock.
#pragma once

#include <memory>

#include "engine/lights/amaran/amaran_maker.h"
#include "engine/lights/maker.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::amaran {

lights::PairingFlowRegistration AmaranPairingRegistration(
    const lights::MakerServices& services, std::shared_ptr<net::IMeshTransport> transport,
    std::shared_ptr<AmaranBleProvider> provider);

}  // namespace lumora::amaran
