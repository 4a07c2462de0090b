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
#include "engine/lights/godox/godox_light_record.h"
#include "engine/lights/godox/godox_mesh_store.h"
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

  static constexpr char kNoAddressText[] =
      "Couldn't read the light's Bluetooth address. Scan again and retry.";
  static constexpr char kNoLinkText[] =
      "Couldn't connect to the light. Run Bluetooth reset from the light's menu and keep it "
      "nearby.";

  // Provisions the device into the mesh at `unicast` as `model` (none: the generic model) and
  // makes its record; the link is closed again before it completes. Failures other than a
  // cancellation are reported as pairing sightings.
  core::Task<GodoxLightRecord> ProvisionAsync(
      std::string device_id, std::optional<std::string> name, std::uint16_t unicast,
      GodoxMeshCredentials mesh, GodoxModelPtr model, std::optional<std::string> mac_address,
      std::optional<std::uint16_t> radio_id, core::CancellationToken token = {});

  // The radio id a record made for `model` keeps, from the one the light advertised.
  static std::optional<std::uint16_t> RadioIdFor(const GodoxModel& model,
                                                 std::optional<std::uint16_t> advertised);

 private:
  void Report(const GodoxModel& model, std::shared_ptr<const core::SightingPayload> payload,
              std::exception_ptr failure) const;

  const std::shared_ptr<net::IMeshTransport> transport_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  core::IClock& clock_;
  const core::Executor executor_;
};

}  // namespace lumora::godox
