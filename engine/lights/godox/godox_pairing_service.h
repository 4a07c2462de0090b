// Finds Godox lights in pairing state and provisions the one the user picks into the engine's
// Godox mesh as the catalogue model the user chose. One service object per flow.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/godox/godox_model.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::godox {

class GodoxPairingService {
 public:
  // The clock must outlive the service; null sightings report nothing.
  GodoxPairingService(std::shared_ptr<net::IMeshTransport> transport,
                      std::shared_ptr<core::ILightSightings> sightings, core::IClock& clock,
                      core::Executor executor);

  // Every unprovisioned mesh device seen within `duration`, amaran lights left out: Godox lights
  // first, then by signal strength, equals in the order first seen.
  core::Task<std::vector<net::MeshAdvertisement>> ScanForUnprovisionedAsync(
      core::Duration duration, core::CancellationToken token = {});

  // The radio id a record made for `model` keeps, from the one the light advertised.
  static std::optional<std::uint16_t> RadioIdFor(const GodoxModel& model,
                                                 std::optional<std::uint16_t> advertised);

 protected:
  const std::shared_ptr<net::IMeshTransport> transport_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  core::IClock& clock_;
  const core::Executor executor_;
};

}  // namespace lumora::godox
