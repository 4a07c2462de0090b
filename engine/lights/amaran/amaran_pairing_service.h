// Finds amaran lights that wait to be paired (a timed scan for unprovisioned mesh nodes, lights
// with a product code first, strongest signal first) and provisions the one the user picks into a
// mesh of its own: fresh random network and application keys, the unicast the provider hands
// out. The result is the light's record; the provider stores and connects it.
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
#include "engine/lights/amaran/amaran_light_record.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/provisioning/provisioner.h"

namespace lumora::amaran {

struct AmaranPairingCandidate {
  std::string DeviceId;
  std::optional<std::string> AdvertisedName;
  std::int16_t RssiDbm = 0;
  std::optional<std::string> ProductCode;

  bool IsConfirmed() const { return ProductCode.has_value(); }
  // "amaran " and the catalogue model's name; else the advertised name unless blank; else none.
  std::optional<std::string> Name() const;
};

class AmaranPairingService {
 public:
  static constexpr char kConnectText[] =
      "Couldn't connect to the light. Make sure it's reset and nearby.";
  static constexpr char kUnnamedLight[] = "amaran light";

  // The transport and the clock must outlive the service; no collector: nothing is reported.
  AmaranPairingService(std::shared_ptr<net::IMeshTransport> transport, core::IClock& clock,
                       std::shared_ptr<core::ILightSightings> sightings,
                       mesh::ProvisionerTestSeam seam = {});

  // Completes when the scan time is over.
  core::Task<std::vector<AmaranPairingCandidate>> ScanForUnprovisionedAsync(
      core::Duration duration, core::CancellationToken token = {});
  // Completes once the light is provisioned and its link closed again.
  core::Task<AmaranLightRecord> ProvisionAsync(AmaranPairingCandidate candidate,
                                               std::uint16_t unicast,
                                               core::CancellationToken token = {});

  static AmaranLightRecord CreateRecord(const AmaranPairingCandidate& candidate,
                                        const mesh::Bytes& net_key, const mesh::Bytes& app_key,
                                        const mesh::Bytes& device_key, std::uint16_t unicast);

 private:
  const std::shared_ptr<net::IMeshTransport> transport_;
  core::IClock& clock_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  const mesh::ProvisionerTestSeam seam_;
};

}  // namespace lumora::amaran
