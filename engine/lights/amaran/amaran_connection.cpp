/*
 * Supplies the light-specific steps of one mesh link, while loop_ owns the cycle and calls them:
 * find a node, decide whether to go on after the scan, configure the lamp, then ask for its
 * status. Statuses that come back and failures arrive through the same interface. Writes go
 * through the inherited writer, which asks the loop for the current client and so never holds one
 * of its own choosing. foreign_mesh_ carries a finding of the scan to the decision after it, and
 * mu_ guards just the light-on probe.
 */
#include "engine/lights/amaran/amaran_connection.h"

#include <fmt/format.h>

#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"

namespace lumora::amaran {
namespace {

using core::LightAvailability;

double Ms(core::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(core::Duration d) { return std::chrono::duration<double>(d).count(); }

// The up detail ends in a comma because the loop puts more text after it. A record with source
// address 1 and unicast address 0x12 gives "src=0x0001 dst=0x0012 imported=False, ".
AmaranLinkLoop::Texts LinkTexts(const AmaranLightRecord& record, bool imported,
                                core::Duration scan_window) {
  return {.prefix = "[amaran " + record.Id + "]",
          .scanning = "scanning for the light",
          .nobody_asked = "the light",
          .nothing_found = fmt::format(
              "nothing connectable advertised in {:.0f} s (light off, out of range, or its proxy "
              "slot held elsewhere); next scan in 0 s",
              Seconds(scan_window)),
          .nothing_found_stage = core::SightingStage::Discovery,
          .up_detail = fmt::format("src=0x{:04X} dst=0x{:04X} imported={}, ", record.SourceAddress,
                                   record.Unicast, imported ? "True" : "False")};
}

}  // namespace

// The base is built first, so it reads record before the move into record_, and its client
// callback must not run until loop_ exists. A source address other than 1 marks the record as
// imported. Imported records take their sequence key from that address, so 0x0102 gives
// "amaran-src-0102" and records with the same source address share one key; the others use their
// own id. The transport is copied into transport_ for scanning before the loop takes the argument.
AmaranConnection::AmaranConnection(AmaranLightRecord record,
                                   std::shared_ptr<mesh::ISequenceStore> sequences,
                                   std::shared_ptr<net::IMeshTransport> transport,
                                   core::IClock& clock, core::Executor executor, Options options)
    : AmaranWriterConnection(
          [this]() -> AmaranLightWriter::Client { return loop_.CurrentClient(); }, record.Unicast,
          record.Id, std::move(options.activity), clock, executor),
      record_(std::move(record)),
      imported_(record_.SourceAddress != 1),
      effective_device_id_(record_.EffectiveDeviceId()),
      transport_(transport),
      clock_(clock),
      scan_window_(options.scan_window),
      sightings_(std::move(options.sightings)),
      identity_(std::make_shared<const mesh::MeshNetworkIdentity>(record_.NetKey)),
      model_name_(AmaranModel::ForCode(record_.ProductCode)->Name),
      idle_gate_(std::make_unique<core::LinkIdleGate>(
          activity_, options.policy.value_or(kDefaultReleasePolicy),
          [id = record_.Id] { return std::vector<std::string>{id}; },
          [this] { return LightIsOn(); }, [this] { return writer_->HasUnflushedIntent(); })),
      loop_(*this, LinkTexts(record_, imported_, scan_window_),
            {.keys = {record_.NetKey, record_.AppKey, record_.SourceAddress, record_.DeviceKey},
             .sequence_key =
                 imported_ ? fmt::format("amaran-src-{:04X}", record_.SourceAddress) : record_.Id,
             .sequences = std::move(sequences),
             .transport = std::move(transport),
             .executor = executor,
             .idle_gate = idle_gate_.get(),
             .per_light_tally = true},
            clock) {}

AmaranConnection::~AmaranConnection() = default;

void AmaranConnection::SetLightOnProbe(std::function<bool()> probe) {
  std::lock_guard lock(mu_);
  light_on_probe_ = std::move(probe);
}

// Copies the probe under the lock and calls it after release, so a slow probe, or one that calls
// back into this object, does not hold mu_. With no probe set, the writer's last known state
// decides.
bool AmaranConnection::LightIsOn() const {
  std::function<bool()> probe;
  {
    std::lock_guard lock(mu_);
    probe = light_on_probe_;
  }
  return probe ? probe() : writer_->LastKnownOn();
}

// The loop must end first: its steps and its idle gate still use the writer.
core::Task<void> AmaranConnection::DisposeAsync() {
  co_await loop_.DisposeAsync();
  co_await writer_->DisposeAsync();
}

// Does nothing when the connection was made without a sightings collector.
void AmaranConnection::ReportFailure(std::exception_ptr failure, core::SightingStage stage) {
  if (!sightings_) return;
  sightings_->Report(core::LightBrand::Amaran, core::SightingKind::Failed, model_name_, stage,
                     amaran::AmaranAdvertPayload::Create(record_.ProductCode), std::move(failure));
}

void AmaranConnection::OnStatus(const std::shared_ptr<AmaranProxyClient>& client,
                                std::uint16_t source, const TelinkStatus& status) {
  // Other nodes of the mesh can be heard over the same link, above all through a relay. A status
  // from another source address must not be taken for this lamp's state.
  if (source == record_.Unicast) Readback(client, status);
}

// Returns false to end the search. The flag is never cleared in this class, so a light found in
// another mesh stays given up for the life of this object.
bool AmaranConnection::GoOnAfterScan() {
  if (!foreign_mesh_.load()) return true;
  // The lamp's own node is in another mesh now.
  loop_.SetState(LightAvailability::Unavailable,
                 "the light advertises another mesh, so this record's keys no longer reach it; "
                 "stopped looking for it");
  return false;
}

core::Task<std::string> AmaranConnection::ConfigureAsync(AmaranProxyClient& client,
                                                         core::CancellationToken stop) {
  // Imported records skip the key exchange, so their link counts as configured without an answer
  // from the lamp.
  if (imported_) co_return "proxy link up and filter sent (no reply is awaited)";
  const core::TimePoint step = clock_.Now();
  const std::uint8_t status = co_await client.SendConfigAwaitingStatusAsync(
      mesh::ConfigMessages::kAppKeyAdd, mesh::ConfigMessages::AppKeyAddParams(0, 0, record_.AppKey),
      record_.Unicast, mesh::ConfigMessages::kAppKeyStatus, kAppKeyTimeout, stop);
  loop_.Log(fmt::format("AppKey Add to 0x{:04X} answered status 0x{:02X} in {:.0f} ms",
                        record_.Unicast, status, Ms(clock_.Now() - step)));
  // The answer is logged before this check, so a refusal shows up in the log with its timing too.
  // Throwing keeps a link whose node refused the key from counting as configured.
  if (status != 0) {
    throw std::runtime_error(fmt::format(
        "AppKey Add was rejected by node 0x{:04X} (status 0x{:02X}).", record_.Unicast, status));
  }
  co_return "AppKey Add acknowledged";
}

core::Task<void> AmaranConnection::UpAsync(const std::shared_ptr<AmaranProxyClient>& client,
                                           core::CancellationToken stop) {
  writer_->AbandonTransient();
  // The failure is caught as a value and only logged: a lost status request costs the read-back,
  // not the link.
  const std::exception_ptr failure = co_await core::FailureOf(client->SendAccessAsync(
      record_.Unicast, kTelinkOpcode, TelinkPayload::StatusRequest(), stop));
  if (failure) {
    loop_.Log(fmt::format("status request to 0x{:04X} failed: {}", record_.Unicast,
                          FailureText(failure)));
  }
}

// Picks in a fixed order: the light's own node, a restored link, a relay of its mesh, then the
// remembered fallback. The scan callback returns true for a node to take at once and false to keep
// listening; how receives the wording for the log.
core::Task<std::optional<std::string>> AmaranConnection::FindNodeAsync(
    std::string& how, core::CancellationToken stop) {
  struct Slots {
    std::optional<std::string> exact, relay, restored;
    int own_rssi = 0, relay_rssi = 0;
    double relay_after_ms = 0;
  };
  // Shared ownership lets the callback keep the slots and the scan window alive by itself, apart
  // from this coroutine's frame.
  auto slots = std::make_shared<Slots>();
  auto scan = std::make_shared<mesh::MeshIdentityScanWindow<std::string>>(identity_);
  const core::TimePoint start = clock_.Now();

  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, scan_window_, {stop},
      [this, slots, scan, start](const net::MeshAdvertisement& ad) {
        const bool own = ad.device_id == effective_device_id_;
        loop_.Tally().Saw(ad, own);
        // The light's own device id is judged whatever kind it advertises; other devices must look
        // like a provisioned mesh node or carry an unknown mesh service.
        if (!own && ad.kind != net::MeshNodeKind::Provisioned &&
            ad.kind != net::MeshNodeKind::UnknownMeshService) {
          return false;
        }
        if (ad.is_restored_link) {
          loop_.Log("adopting restored link '" + ad.device_id +
                    "' without an identity check: we already hold it");
          if (!slots->restored) slots->restored = ad.device_id;
          return true;
        }
        const mesh::Bytes data = ad.service_data.value_or(mesh::Bytes{});
        // A node identity advert is a hash over the node's address, so it can be matched only when
        // the address is supplied, and the address is known only for the own node.
        const mesh::MeshIdentityVerdict verdict =
            own ? identity_->Classify(data, record_.Unicast) : identity_->Classify(data);
        const mesh::FoldResult fold = scan->Fold(verdict);
        loop_.Tally().Judged(verdict);
        switch (verdict) {
          case mesh::MeshIdentityVerdict::Foreign:
            // This flag ends the search for good, so the verdict must hold without the address as
            // well; a mismatch of the address alone is not enough.
            if (own && identity_->Classify(data) == mesh::MeshIdentityVerdict::Foreign) {
              foreign_mesh_.store(true);
            }
            // The fold marks the first such verdict, which keeps repeated adverts from filling the
            // log.
            if (fold.first)
              loop_.Log("not adopted '" + ad.device_id + "': mesh identity is not ours");
            return false;
          case mesh::MeshIdentityVerdict::Ours:
            if (own) {
              if (!slots->exact) {
                slots->own_rssi = ad.rssi_dbm;
                slots->exact = ad.device_id;
              }
              return true;
            }
            // A relay serves only once the window passed without the light's own node.
            if (!slots->relay) {
              slots->relay_rssi = ad.rssi_dbm;
              slots->relay_after_ms = Ms(clock_.Now() - start);
              slots->relay = ad.device_id;
            }
            return false;
          // No verdict either way. The device is remembered and considered only when the window
          // brings no own node, restored link or relay.
          default:
            if (fold.first) loop_.LogWithoutIdentity(ad.device_id);
            scan->RememberFallback(ad.device_id, own);
            return false;
        }
      });

  if (slots->exact) {
    how = fmt::format("its own node (rssi {} dBm, after {:.0f} ms)", slots->own_rssi,
                      Ms(clock_.Now() - start));
    co_return slots->exact;
  }
  if (slots->restored) {
    how = "restored link";
    co_return slots->restored;
  }
  if (!slots->relay) {
    co_return loop_.LastResort(scan->TryTakeFallback(), "device id / node kind", how);
  }
  // Both times are given because they differ: a relay seen after 300 ms is still used only after
  // the full 20 s of a default window.
  how = fmt::format(
      "relay node of its mesh (rssi {} dBm, seen after {:.0f} ms, used after the {:.0f} s window "
      "with no exact match)",
      slots->relay_rssi, slots->relay_after_ms, Seconds(scan_window_));
  co_return slots->relay;
}

}  // namespace lumora::amaran
