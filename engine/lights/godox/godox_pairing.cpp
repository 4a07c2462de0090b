/*
 * Runs the scan, provision and model-change steps for Godox lights and publishes progress through
 * the shared state in flows_. A scan fills the candidate list, CandidateModel suggests a model for
 * an entry, and provisioning looks the chosen device up in that same list before handing the
 * finished record to the provider. Both the scan and provision steps finish through End. With a
 * mock set, they wait for a delay and produce made-up results without touching the transport.
 */
#include "engine/lights/godox/godox_pairing.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_light_id.h"
#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/godox/godox_pairing_service.h"
#include "engine/net/mesh/mesh_advertisements.h"

namespace lumora::godox {
namespace {

// On Linux the host names a device by its Bluetooth address.
std::optional<std::string> AddressOf(const net::MeshAdvertisement& candidate,
                                     const std::string& device_id) {
  // The MAC carried in the advertisement wins; the device id is parsed only when that gives
  // nothing.
  if (candidate.manufacturer_data) {
    if (auto mac = GodoxLightId::MacFromManufacturerData(*candidate.manufacturer_data)) return mac;
  }
  const std::optional<std::uint64_t> address =
      mesh::MeshPairingIdentity::TryParseBluetoothAddress(device_id);
  if (!address) return std::nullopt;
  const std::uint64_t a = *address;
  // Bytes are printed from the highest of the 48 bits down, each padded to two digits, so a byte
  // of 5 appears as 05.
  return fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", (a >> 40) & 0xFF,
                     (a >> 32) & 0xFF, (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                     a & 0xFF);
}

}  // namespace

GodoxPairing::GodoxPairing(std::shared_ptr<net::IMeshTransport> transport,
                           std::shared_ptr<GodoxLightProvider> provider,
                           std::shared_ptr<core::ILightSightings> sightings,
                           std::optional<core::Duration> scan_cap, core::IClock& clock,
                           core::Executor executor)
    : transport_(std::move(transport)),
      provider_(std::move(provider)),
      sightings_(std::move(sightings)),
      scan_cap_(scan_cap),
      clock_(clock),
      executor_(std::move(executor)) {}

// Leaves the transport, sightings and scan cap unset, so code that uses them must stay behind the
// mock_ checks in the steps.
GodoxPairing::GodoxPairing(core::MockPairingMode& mock,
                           std::shared_ptr<GodoxLightProvider> provider, core::IClock& clock,
                           core::Executor executor)
    : provider_(std::move(provider)), mock_(&mock), clock_(clock), executor_(std::move(executor)) {}

void GodoxPairing::BeginScan() {
  flows_.Begin(
      [](State& s) {
        s.error.clear();
        s.candidates.clear();
      },
      false);
}

// Keeps the candidates, unlike BeginScan, because ProvisionStepAsync still has to find the chosen
// device among them.
void GodoxPairing::BeginProvision() {
  flows_.Begin([](State& s) { s.error.clear(); }, false);
}

// Null candidates leave the list as it is, while an empty vector clears it. An empty error means
// success and leaves the error text untouched.
void GodoxPairing::End(std::optional<std::vector<net::MeshAdvertisement>> candidates,
                       std::string error) {
  flows_.End([&](State& s) {
    if (candidates) s.candidates = std::move(*candidates);
    if (!error.empty()) s.error = std::move(error);
  });
}

void GodoxPairing::FailStart(const std::string& message) {
  // End ignores an empty message, so a blank one is replaced here; otherwise the failed start
  // would end looking like a success.
  End(std::nullopt, message.empty() ? "Unknown error." : message);
}

// Sets the error without ending the flow or changing the candidates.
void GodoxPairing::ReportError(const std::string& message) {
  flows_.Update([&](State& s) { s.error = message.empty() ? "Unknown error." : message; });
}

core::Task<void> GodoxPairing::ChangeModelStepAsync(std::string light_id, GodoxModelPtr model) {
  if (!provider_) co_return;
  // A null model means the fallback row, so the provider receives a model either way.
  co_await provider_->ChangeModelAsync(std::move(light_id),
                                       model ? std::move(model) : GodoxModel::Fallback());
}

std::int32_t GodoxPairing::CandidateModel(const State& state, std::int32_t index) {
  // The negative test must come first: cast to size_t, -1 would turn into a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= state.candidates.size()) return -1;
  const auto& data = state.candidates[static_cast<std::size_t>(index)].manufacturer_data;
  // A candidate without manufacturer data passes an empty span, for which Detect still returns a
  // model.
  const GodoxModelPtr model = GodoxModel::Detect(data ? std::span<const std::uint8_t>(*data)
                                                      : std::span<const std::uint8_t>());
  return GodoxModel::IndexOf(model.get());
}

core::Task<void> GodoxPairing::ScanStepAsync(std::int32_t seconds) {
  const core::CancellationToken token = flows_.Stop();
  if (mock_) {
    std::exception_ptr failure;
    try {
      co_await core::Delay(clock_, mock_->StepDelay(), token);
    } catch (...) {
      failure = std::current_exception();
    }
    // End runs before the rethrow so the flow is closed even when the delay is cancelled. Unlike
    // the real scan below, the mock passes the exception to the caller and stores no error text.
    if (failure) {
      End(std::nullopt, "");
      std::rethrow_exception(failure);
    }
    net::MeshAdvertisement candidate{
        .device_id = kMockDeviceId,
        .name = std::string(kMockName),
        .manufacturer_data = core::MockPairingMode::GodoxManufacturerData(),
        .kind = net::MeshNodeKind::Unprovisioned,
        .rssi_dbm = kMockRssi};
    End(std::vector{candidate}, "");
    co_return;
  }
  std::optional<std::vector<net::MeshAdvertisement>> found;
  std::string error;
  try {
    // A negative request counts as zero seconds. When scan_cap_ is set it replaces the request
    // altogether: with a value of 2 seconds, a request for 10 runs for 2.
    core::Duration duration = std::chrono::seconds(std::max(0, seconds));
    if (scan_cap_) duration = *scan_cap_;
    GodoxPairingService service(transport_, sightings_, clock_, executor_);
    found = co_await service.ScanForUnprovisionedAsync(duration, token);
  } catch (...) {
    error = MessageOf(std::current_exception());
  }
  // After a failure found is still null, so the list stays as it was and only the error is stored.
  End(std::move(found), std::move(error));
}

core::Task<void> GodoxPairing::ProvisionStepAsync(std::string device_id, std::string name,
                                                  GodoxModelPtr model) {
  // Must precede both branches, since the mock path dereferences the model.
  if (!model) model = GodoxModel::Fallback();
  if (mock_) {
    std::exception_ptr failure;
    try {
      co_await core::Delay(clock_, mock_->StepDelay(), flows_.Stop());
      mock_->AddPairedLight(core::LightBrand::Godox,
                            core::BrandNames::ModelName(kMaker.brand.name, model->Name()));
    } catch (...) {
      failure = std::current_exception();
    }
    // Success empties the candidate list; failure passes null, so the candidates survive for
    // another attempt.
    End(failure ? std::nullopt : std::optional(std::vector<net::MeshAdvertisement>{}), "");
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  std::string error;
  try {
    net::MeshAdvertisement candidate;
    // Copies the entry out of the state, because it is needed after the callback returns. If no id
    // matches, candidate stays default: the MAC can then come only from device_id, and the radio
    // id is null.
    flows_.Apply([&](const State& s) {
      for (const auto& c : s.candidates) {
        if (c.device_id == device_id) {
          candidate = c;
          break;
        }
      }
    });
    const std::optional<std::string> mac = AddressOf(candidate, device_id);
    const std::optional<std::uint16_t> radio_id =
        candidate.manufacturer_data
            ? GodoxLightId::RadioIdFromManufacturerData(*candidate.manufacturer_data)
            : std::nullopt;
    const GodoxMeshCredentials credentials = provider_->MeshStore().Credentials();
    const std::uint16_t unicast = provider_->AllocateUnicast();
    GodoxPairingService service(transport_, sightings_, clock_, executor_);
    // Gets an empty token, so stopping the flow does not cancel provisioning on the real path,
    // whereas the mock's delay uses the flow's token.
    GodoxLightRecord record = co_await service.ProvisionAsync(
        device_id, name, unicast, credentials, model, mac, radio_id, core::CancellationToken());
    // Reached only once provisioning has returned a record; an exception skips it, and no light is
    // added. A failure while adding is reported in the same way as one while provisioning.
    co_await provider_->AddPairedLightAsync(std::move(record));
  } catch (...) {
    error = MessageOf(std::current_exception());
  }
  if (error.empty()) {
    End(std::vector<net::MeshAdvertisement>{}, "");
  } else {
    End(std::nullopt, std::move(error));
  }
}

}  // namespace lumora::godox
