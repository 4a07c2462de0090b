#include "engine/lights/godox/godox_pairing_service.h"

#include <algorithm>
#include <map>
#include <utility>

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
#include "engine/net/mesh/provisioning/provisioner.h"

namespace lumora::godox {
namespace {

using mesh::MeshPairingIdentity;

bool HasAmaranCode(const std::optional<std::vector<std::uint8_t>>& service_data) {
  return service_data && MeshPairingIdentity::ReadAmaranProductCode(*service_data).has_value();
}

// The new advert over the one kept, keeping what the new one lacks; an amaran code once seen
// stays.
net::MeshAdvertisement Merge(const net::MeshAdvertisement* old, net::MeshAdvertisement ad) {
  if (!old) return ad;
  if (!ad.manufacturer_data || ad.manufacturer_data->empty()) {
    ad.manufacturer_data = old->manufacturer_data;
  }
  if (text::IsAsciiBlank(ad.name)) ad.name = old->name;
  if (!HasAmaranCode(ad.service_data)) {
    if (HasAmaranCode(old->service_data) || !ad.service_data || ad.service_data->empty()) {
      ad.service_data = old->service_data;
    }
  }
  return ad;
}

}  // namespace

GodoxPairingService::GodoxPairingService(std::shared_ptr<net::IMeshTransport> transport,
                                         std::shared_ptr<core::ILightSightings> sightings,
                                         core::IClock& clock, core::Executor executor)
    : transport_([&] {
        if (!transport) throw core::ArgumentNullError("transport");
        return std::move(transport);
      }()),
      sightings_(std::move(sightings)),
      clock_(clock),
      executor_(executor) {}

core::Task<std::vector<net::MeshAdvertisement>> GodoxPairingService::ScanForUnprovisionedAsync(
    core::Duration duration, core::CancellationToken token) {
  // Filled one advert at a time while the window runs, read once it ended.
  std::vector<net::MeshAdvertisement> adverts;  // in the order their devices were first seen
  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, duration, {token}, [&](const net::MeshAdvertisement& ad) {
        if (ad.kind == net::MeshNodeKind::Provisioned) return false;
        auto it = std::find_if(adverts.begin(), adverts.end(),
                               [&](const auto& a) { return a.device_id == ad.device_id; });
        if (it == adverts.end()) {
          adverts.push_back(Merge(nullptr, ad));
        } else {
          *it = Merge(&*it, ad);
        }
        return false;
      });
  token.ThrowIfCancellationRequested();

  struct Ranked {
    net::MeshAdvertisement ad;
    bool godox;
  };
  std::vector<Ranked> ranked;
  for (const auto& ad : adverts) {
    const mesh::MeshPairingBrand brand = MeshPairingIdentity::BrandOf(ad);
    if (brand == mesh::MeshPairingBrand::Amaran) continue;
    ranked.push_back({ad, brand == mesh::MeshPairingBrand::Godox});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.godox != b.godox) return a.godox;
    return a.ad.rssi_dbm > b.ad.rssi_dbm;
  });
  std::vector<net::MeshAdvertisement> out;
  out.reserve(ranked.size());
  for (auto& r : ranked) out.push_back(std::move(r.ad));
  co_return out;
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
  if (mesh.NetKey.size() != 16 || mesh.AppKey.size() != 16) {
    throw core::ArgumentError("mesh", "Mesh keys must each be 16 bytes.");
  }
  if (!model) model = GodoxModel::Fallback();
  const std::shared_ptr<const core::SightingPayload> payload =
      godox::GodoxAdvertPayload::Create(radio_id, {}, std::nullopt);
  if (text::IsAsciiBlank(mac_address)) {
    const GodoxInvalidOperation error(kNoAddressText);
    Report(*model, payload, std::make_exception_ptr(error));
    throw error;
  }
  const std::shared_ptr<net::IGattProxyLink> link = co_await net::ConnectMeshLinkAsync(
      transport_, device_id, net::MeshLinkRole::kProvisioning, executor_, token);
  if (!link) {
    Report(*model, payload, nullptr);
    throw GodoxInvalidOperation(kNoLinkText);
  }
  std::optional<GodoxLightRecord> record;
  std::exception_ptr failure;
  std::unique_ptr<mesh::Provisioner> provisioner;
  try {
    provisioner = std::make_unique<mesh::Provisioner>(link, clock_);
    const mesh::ProvisioningResult result =
        co_await provisioner->ProvisionAsync(mesh::ProvisioningParameters{.NetKey = mesh.NetKey,
                                                                          .NetKeyIndex = 0,
                                                                          .Flags = 0,
                                                                          .IvIndex = 0,
                                                                          .UnicastAddress = unicast,
                                                                          .AttentionDuration = 0},
                                             token);
    std::string trimmed(text::TrimAsciiSpace(name.value_or("")));
    if (trimmed.empty()) {
      trimmed = core::BrandNames::ModelName(kMaker.brand.name, model->Name());
    }
    record.emplace(GodoxLightId::From(*mac_address), std::move(trimmed), device_id, *mac_address,
                   mesh.NetKey, mesh.AppKey, result.DeviceKey, model->MinKelvin(),
                   model->MaxKelvin(), unicast, model->SupportsColour(), model->Gm().Max,
                   model->Rgb().Display, 1, model->Name().value_or(""),
                   RadioIdFor(*model, radio_id));
  } catch (const core::OperationCanceled&) {
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
    Report(*model, payload, failure);
  }
  if (provisioner) provisioner->Dispose();
  link->Dispose();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*record);
}

std::optional<std::uint16_t> GodoxPairingService::RadioIdFor(
    const GodoxModel& model, std::optional<std::uint16_t> advertised) {
  const auto ids = model.RadioIds();
  if (ids.empty()) {
    if (!advertised) return std::nullopt;
    return GodoxModel::ForRadioId(*advertised) ? std::optional<std::uint16_t>(0) : advertised;
  }
  if (advertised && std::find(ids.begin(), ids.end(), *advertised) != ids.end()) return advertised;
  return ids.front();
}

}  // namespace lumora::godox
