/*
 * Turns mesh adverts into a sorted candidate list and a chosen candidate into a light record. A
 * scan filters and ranks what the shared mesh scan returns; provisioning makes keys, opens a link,
 * runs the exchange and hands the outcome to CreateRecord. The product code runs through all of
 * it: it decides the rank, the display name, the model named in a sighting and the record's kelvin
 * range. A failure is reported as a sighting before it reaches the caller.
 */
#include "engine/lights/amaran/amaran_pairing_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "engine/base/text/ascii_blank.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/mesh/mesh_advertisements.h"
#include "engine/net/mesh/provisioning/provisioning_crypto.h"

namespace lumora::amaran {
namespace {

// The device id as a hexadecimal number (white space around it allowed), when it is one.
std::optional<std::uint64_t> HexValue(std::string_view id) {
  // The trim is needed because from_chars does not skip leading white space.
  const std::string_view digits = text::TrimAsciiSpace(id);
  const char* end = digits.data() + digits.size();
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  // Parsing must use up the whole text: an id such as 6F1E2D3C-4B5A stops at the dash and is no
  // number. A value beyond 64 bits fails through the error code.
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> ModelName(const std::optional<std::string>& code) {
  if (!code) return std::nullopt;
  const auto model = AmaranModel::ForCode(*code);
  // The fallback is one shared object, so comparing pointers is enough to spot an uncatalogued
  // code. A catalogued code can still end without a name, since the model's own name may be
  // absent.
  if (model == AmaranModel::Fallback()) return std::nullopt;
  return model->Name;
}

}  // namespace

// With code 40085 the model name is T2c and the result "amaran T2c". A code without a model name
// does not end the search: the advertised name is tried next, and is returned untrimmed.
std::optional<std::string> AmaranPairingCandidate::Name() const {
  if (const auto model = ModelName(ProductCode); model && !model->empty()) {
    return "amaran " + *model;
  }
  if (!text::IsAsciiBlank(AdvertisedName)) return AdvertisedName;
  return std::nullopt;
}

AmaranPairingService::AmaranPairingService(std::shared_ptr<net::IMeshTransport> transport,
                                           core::IClock& clock,
                                           std::shared_ptr<core::ILightSightings> sightings,
                                           mesh::ProvisionerTestSeam seam)
    : transport_(std::move(transport)),
      clock_(clock),
      sightings_(std::move(sightings)),
      seam_(std::move(seam)) {}

core::Task<std::vector<AmaranPairingCandidate>> AmaranPairingService::ScanForUnprovisionedAsync(
    core::Duration duration, core::CancellationToken token) {
  const std::vector<net::MeshAdvertisement> adverts =
      co_await lights::kit::ScanUnprovisionedMeshAsync(*transport_, clock_, duration, token);
  std::vector<AmaranPairingCandidate> candidates;
  for (const net::MeshAdvertisement& a : adverts) {
    // Lights identified as Godox can turn up in the same mesh scan and are dropped before the list
    // is made.
    if (mesh::MeshPairingIdentity::BrandOf(a) == mesh::MeshPairingBrand::Godox) continue;
    // A blank name is stored as absent. An advert without service data gives no product code,
    // which leaves the candidate unconfirmed.
    candidates.push_back(
        {.DeviceId = a.device_id,
         .AdvertisedName = text::IsAsciiBlank(a.name) ? std::nullopt : a.name,
         .RssiDbm = a.rssi_dbm,
         .ProductCode = a.service_data
                            ? mesh::MeshPairingIdentity::ReadAmaranProductCode(*a.service_data)
                            : std::nullopt});
  }
  // The sort is stable, so candidates equal in both criteria keep the order in which the scan
  // returned them.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const AmaranPairingCandidate& a, const AmaranPairingCandidate& b) {
                     // Confirmation outranks signal: a light with a code at -70 comes before one
                     // without a code at -30.
                     if (a.IsConfirmed() != b.IsConfirmed()) return a.IsConfirmed();
                     // The values are negative dBm, so the greater one is the stronger: -40 goes
                     // before -70.
                     return a.RssiDbm > b.RssiDbm;
                   });
  co_return candidates;
}

// The candidate is taken by value because the coroutine suspends and reads it again afterwards; a
// reference could outlive the caller's object.
core::Task<AmaranLightRecord> AmaranPairingService::ProvisionAsync(AmaranPairingCandidate candidate,
                                                                   std::uint16_t unicast,
                                                                   core::CancellationToken token) {
  // Both keys are drawn anew on each call, so no two pairings share a network. Only the network
  // key goes into the exchange below; the application key goes straight into the record.
  const mesh::Bytes net_key = mesh::ProvisioningCrypto::RandomBytes(mesh::kKeySize);
  const mesh::Bytes app_key = mesh::ProvisioningCrypto::RandomBytes(mesh::kKeySize);
  const std::shared_ptr<net::IGattProxyLink> link =
      co_await transport_->ConnectForProvisioningAsync(candidate.DeviceId);
  const auto payload = amaran::AmaranAdvertPayload::Create(
      candidate.ProductCode ? std::optional<std::string_view>(*candidate.ProductCode)
                            : std::nullopt);
  const std::optional<std::string> model = ModelName(candidate.ProductCode);
  // The lambda refers to locals of this coroutine, which stay in its frame while the exchange
  // below is awaited. Without a sightings collector it does nothing.
  const auto report = [&](std::exception_ptr failure) {
    if (!sightings_) return;
    sightings_->Report(core::LightBrand::Amaran, core::SightingKind::Failed, model,
                       core::SightingStage::Pairing, payload, std::move(failure));
  };
  if (!link) {
    // No exception exists yet at this point, so the sighting carries none; the throw follows the
    // report.
    report(nullptr);
    throw std::runtime_error(kConnectText);
  }
  const mesh::ProvisioningResult result = co_await lights::kit::ProvisionOverLinkAsync(
      link, clock_, {.NetKey = net_key, .UnicastAddress = unicast, .AttentionDuration = 0}, token,
      report, seam_);
  // The unicast comes from the provisioning result and not from the parameter.
  co_return CreateRecord(candidate, net_key, app_key, result.DeviceKey, result.UnicastAddress);
}

AmaranLightRecord AmaranPairingService::CreateRecord(const AmaranPairingCandidate& candidate,
                                                     const mesh::Bytes& net_key,
                                                     const mesh::Bytes& app_key,
                                                     const mesh::Bytes& device_key,
                                                     std::uint16_t unicast) {
  // The model is there even for a missing or unknown code, where it is the fallback, so the range
  // below can be read without a check and becomes 2700 to 6500.
  const auto model = AmaranModel::ForCode(
      candidate.ProductCode ? std::optional<std::string_view>(*candidate.ProductCode)
                            : std::nullopt);
  const std::optional<std::uint64_t> address = HexValue(candidate.DeviceId);
  AmaranLightRecord record;
  // A numeric id is written as at least 12 upper-case digits, so 1F becomes amaran-00000000001F,
  // and the same address in lower case or with spaces around it gives the same record id. Other
  // ids are appended as they are.
  record.Id = address ? fmt::format("amaran-{:012X}", *address) : "amaran-" + candidate.DeviceId;
  const std::optional<std::string> name = candidate.Name();
  const std::string trimmed(name ? text::TrimAsciiSpace(*name) : std::string_view());
  // Trimming comes before the test for empty, so a name made only of spaces also gets the default
  // text.
  record.Name = trimmed.empty() ? std::string(kUnnamedLight) : trimmed;
  record.BluetoothAddress = address.value_or(0);
  record.NetKey = net_key;
  record.AppKey = app_key;
  record.DeviceKey = device_key;
  record.Unicast = unicast;
  record.MinKelvin = model->MinKelvin;
  record.MaxKelvin = model->MaxKelvin;
  record.SourceAddress = 1;
  // The raw id is kept just when it is not a number; the address field then holds 0.
  if (!address) record.DeviceId = candidate.DeviceId;
  record.ProductCode = candidate.ProductCode;
  return record;
}

}  // namespace lumora::amaran
