#include "engine/lights/godox/godox_pairing_service.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"
#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::godox {
namespace {

using mesh::MeshPairingIdentity;

bool HasAmaranCode(const std::optional<std::vector<std::uint8_t>>& service_data) {
  return service_data && MeshPairingIdentity::ReadAmaranProductCode(*service_data).has_value();
}

bool IsBlank(const std::optional<std::string>& text) {
  return !text || std::all_of(text->begin(), text->end(),
                              [](unsigned char c) { return std::isspace(c) != 0; });
}

// The new advert over the one kept, keeping what the new one lacks; an amaran code once seen
// stays.
net::MeshAdvertisement Merge(const net::MeshAdvertisement* old, net::MeshAdvertisement ad) {
  if (!old) return ad;
  if (!ad.manufacturer_data || ad.manufacturer_data->empty()) {
    ad.manufacturer_data = old->manufacturer_data;
  }
  if (IsBlank(ad.name)) ad.name = old->name;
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
  struct Table {
    std::mutex mu;
    std::vector<net::MeshAdvertisement> adverts;  // in the order their devices were first seen
  };
  auto table = std::make_shared<Table>();
  const std::shared_ptr<net::IMeshScanner> scanner = transport_->CreateScanner();
  core::Subscription found = scanner->Found().Subscribe([table](const net::MeshAdvertisement& ad) {
    if (ad.kind == net::MeshNodeKind::Provisioned) return;
    std::lock_guard lock(table->mu);
    auto it = std::find_if(table->adverts.begin(), table->adverts.end(),
                           [&](const auto& a) { return a.device_id == ad.device_id; });
    if (it == table->adverts.end()) {
      table->adverts.push_back(Merge(nullptr, ad));
    } else {
      *it = Merge(&*it, ad);
    }
  });
  std::exception_ptr failure;
  try {
    scanner->Start();
    co_await core::Delay(clock_, duration, token);
  } catch (...) {
    failure = std::current_exception();
  }
  found.Reset();
  scanner->Dispose();
  if (failure) std::rethrow_exception(failure);

  struct Ranked {
    net::MeshAdvertisement ad;
    bool godox;
  };
  std::vector<Ranked> ranked;
  {
    std::lock_guard lock(table->mu);
    for (const auto& ad : table->adverts) {
      const mesh::MeshPairingBrand brand = MeshPairingIdentity::BrandOf(ad);
      if (brand == mesh::MeshPairingBrand::Amaran) continue;
      ranked.push_back({ad, brand == mesh::MeshPairingBrand::Godox});
    }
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
