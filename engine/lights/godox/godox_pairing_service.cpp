/*
 * Turns a raw mesh scan into an ordered pick list, and a picked device into a finished light
 * record. The scan drops adverts recognised as amaran and sorts the rest. Provisioning checks its
 * inputs first, then connects, runs the mesh exchange and builds the record from the resulting
 * device key and the model's limits. The failures it detects after the key check go through one
 * reporting helper, which shares a payload built from the advertised radio id.
 */
#include "engine/lights/godox/godox_pairing_service.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/text/ascii_blank.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/godox/godox_sighting_payload.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/ble/mesh_link_connect.h"
#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::godox {

using mesh::MeshPairingIdentity;

GodoxPairingService::GodoxPairingService(std::shared_ptr<net::IMeshTransport> transport,
                                         std::shared_ptr<core::ILightSightings> sightings,
                                         core::IClock& clock, core::Executor executor)
    : transport_([&] {
        // Checked in the initializer because the member is const and is dereferenced later without
        // a test.
        if (!transport) throw core::ArgumentNullError("transport");
        return std::move(transport);
      }()),
      sightings_(std::move(sightings)),
      clock_(clock),
      executor_(executor) {}

core::Task<std::vector<net::MeshAdvertisement>> GodoxPairingService::ScanForUnprovisionedAsync(
    core::Duration duration, core::CancellationToken token) {
  std::vector<net::MeshAdvertisement> adverts =
      co_await lights::kit::ScanUnprovisionedMeshAsync(*transport_, clock_, duration, token);
  // Only a positive amaran match is dropped; adverts of no known brand stay in the list, so a
  // light that doesn't identify itself can still be picked.
  std::erase_if(adverts, [](const net::MeshAdvertisement& ad) {
    return MeshPairingIdentity::BrandOf(ad) == mesh::MeshPairingBrand::Amaran;
  });
  const auto godox = [](const net::MeshAdvertisement& ad) {
    return MeshPairingIdentity::BrandOf(ad) == mesh::MeshPairingBrand::Godox;
  };
  // Brand outranks signal: a Godox light at -80 dBm comes before an unknown device at -40. The
  // stable sort keeps scan order for full ties.
  std::stable_sort(adverts.begin(), adverts.end(), [&](const auto& a, const auto& b) {
    if (godox(a) != godox(b)) return godox(a);
    return a.rssi_dbm > b.rssi_dbm;
  });
  co_return adverts;
}

void GodoxPairingService::Report(const GodoxModel& model,
                                 std::shared_ptr<const core::SightingPayload> payload,
                                 std::exception_ptr failure) const {
  if (!sightings_) return;
  sightings_->Report(core::LightBrand::Godox, core::SightingKind::Failed, model.Name(),
                     core::SightingStage::Pairing, std::move(payload), std::move(failure));
}

core::Task<GodoxLightRecord> GodoxPairingService::ProvisionAsync(
    std::string device_id, std::optional<std::string> name, std::uint16_t unicast,
    GodoxMeshCredentials mesh, GodoxModelPtr model, std::optional<std::string> mac_address,
    std::optional<std::uint16_t> radio_id, core::CancellationToken token) {
  // Runs before the payload exists, so a bad key throws without leaving a sighting.
  if (mesh.NetKey.size() != 16 || mesh.AppKey.size() != 16) {
    throw core::ArgumentError("mesh", "Mesh keys must each be 16 bytes.");
  }
  // Must precede the first Report, which dereferences the model.
  if (!model) model = GodoxModel::Fallback();
  const std::shared_ptr<const core::SightingPayload> payload =
      godox::GodoxAdvertPayload::Create(radio_id, {}, std::nullopt);
  // The record's id is derived from the address, so a blank one is refused before any connection
  // is made.
  if (text::IsAsciiBlank(mac_address)) {
    const GodoxInvalidOperation error(kNoAddressText);
    Report(*model, payload, std::make_exception_ptr(error));
    throw error;
  }
  const std::shared_ptr<net::IGattProxyLink> link = co_await net::ConnectMeshLinkAsync(
      transport_, device_id, net::MeshLinkRole::kProvisioning, executor_, token);
  if (!link) {
    // No exception exists here, so the sighting carries a null failure.
    Report(*model, payload, nullptr);
    throw GodoxInvalidOperation(kNoLinkText);
  }
  // The callback captures the model and payload by reference; both live in this coroutine's frame
  // until the await ends.
  const mesh::ProvisioningResult result = co_await lights::kit::ProvisionOverLinkAsync(
      link, clock_, {.NetKey = mesh.NetKey, .UnicastAddress = unicast, .AttentionDuration = 0},
      token, [&](std::exception_ptr failure) { Report(*model, payload, std::move(failure)); });
  // A missing or all-blank name becomes one built from the brand and model names.
  std::string trimmed(text::TrimAsciiSpace(name.value_or("")));
  if (trimmed.empty()) trimmed = core::BrandNames::ModelName(kMaker.brand.name, model->Name());
  co_return GodoxLightRecord(GodoxLightId::From(*mac_address), std::move(trimmed), device_id,
                             *mac_address, mesh.NetKey, mesh.AppKey, result.DeviceKey,
                             model->MinKelvin(), model->MaxKelvin(), unicast,
                             model->SupportsColour(), model->Gm().Max, model->Rgb().Display, 1,
                             model->Name().value_or(""), RadioIdFor(*model, radio_id));
}

std::optional<std::uint16_t> GodoxPairingService::RadioIdFor(
    const GodoxModel& model, std::optional<std::uint16_t> advertised) {
  const auto ids = model.RadioIds();
  if (ids.empty()) {
    if (!advertised) return std::nullopt;
    // For a model that lists no ids, an id the catalogue knows is stored as 0, while an unknown
    // one is kept as advertised: 161 gives 0, 0x7777 stays 0x7777.
    return GodoxModel::ForRadioId(*advertised) ? std::optional<std::uint16_t>(0) : advertised;
  }
  if (advertised && std::find(ids.begin(), ids.end(), *advertised) != ids.end()) return advertised;
  // An id that is absent or not in the model's list falls back to the first listed: with 114 and
  // 192, an advertised 0x9999 gives 114.
  return ids.front();
}

}  // namespace lumora::godox
