#include "engine/lights/amaran/amaran_mesh_connection.h"

#include <fmt/format.h>

#include <utility>

#include "engine/core/log/trace.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"

namespace lumora::amaran {

AmaranMeshConnection::AmaranMeshConnection(Keys keys, std::string sequence_key,
                                           std::shared_ptr<mesh::ISequenceStore> sequences,
                                           std::shared_ptr<net::IMeshTransport> transport,
                                           core::IClock& clock, core::Executor executor,
                                           Options options)
    : tag_(fmt::format("[amaran-mesh 0x{:04X}]", keys.source)),
      transport_(transport),
      clock_(clock),
      options_(std::move(options)),
      identity_(std::make_shared<const mesh::MeshNetworkIdentity>(keys.net_key)),
      loop_(*this,
            {.prefix = tag_,
             .scanning = "scanning for a node of this mesh",
             .nobody_asked = "its lights",
             .nothing_found = fmt::format(
                 "no node of this mesh advertised in {:.0f} s (all off, out of range, or their "
                 "proxy slots held elsewhere); next scan in 0 s",
                 std::chrono::duration<double>(options_.scan_window).count())},
            {.keys = std::move(keys),
             .sequence_key = std::move(sequence_key),
             .sequences = std::move(sequences),
             .transport = std::move(transport),
             .executor = executor,
             .idle_gate = options_.idle_gate.get()},
            clock) {}

AmaranMeshConnection::~AmaranMeshConnection() = default;

void AmaranMeshConnection::ReportFailure(std::exception_ptr failure, core::SightingStage stage) {
  if (!options_.sightings) return;
  options_.sightings->Report(core::LightBrand::Amaran, core::SightingKind::Failed, std::nullopt,
                             stage, nullptr, std::move(failure));
}

core::Task<std::optional<std::string>> AmaranMeshConnection::FindNodeAsync(
    std::string& how, core::CancellationToken stop) {
  struct Slot {
    std::optional<std::string> found;
    std::string how;
  };
  auto slot = std::make_shared<Slot>();
  auto scan = std::make_shared<mesh::MeshIdentityScanWindow<std::string>>(identity_);
  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, options_.scan_window, {stop},
      [this, slot, scan](const net::MeshAdvertisement& ad) {
        loop_.Tally().Saw(ad, false);
        if (ad.kind != net::MeshNodeKind::Provisioned &&
            ad.kind != net::MeshNodeKind::UnknownMeshService) {
          return false;
        }
        if (ad.is_restored_link) {
          loop_.Log("adopting restored link '" + ad.device_id +
                    "' without an identity check: we already hold it");
          if (slot->found) return false;
          slot->found = ad.device_id;
          slot->how = "restored link";
          return true;
        }
        const mesh::Bytes data = ad.service_data.value_or(mesh::Bytes{});
        const mesh::MeshIdentityVerdict verdict = identity_->Classify(data);
        const mesh::FoldResult fold = scan->Fold(verdict);
        loop_.Tally().Judged(verdict);
        if (verdict == mesh::MeshIdentityVerdict::Foreign) {
          if (fold.first)
            loop_.Log("not adopted '" + ad.device_id + "': it belongs to another mesh");
          return false;
        }
        if (verdict != mesh::MeshIdentityVerdict::Ours) {
          if (fold.first) loop_.LogWithoutIdentity(ad.device_id);
          scan->RememberFallback(ad.device_id, false);
          return false;
        }
        if (slot->found) return false;
        slot->found = ad.device_id;
        slot->how = fmt::format("node with this mesh's identity (rssi {} dBm)", ad.rssi_dbm);
        return true;
      });

  if (slot->found) {
    how = slot->how;
    co_return slot->found;
  }
  co_return loop_.LastResort(scan->TryTakeFallback(), "node kind", how);
}

// --- SharedMeshLightConnection ---

SharedMeshLightConnection::SharedMeshLightConnection(
    std::shared_ptr<AmaranMeshConnection> link, std::uint16_t unicast, std::string light_id,
    std::shared_ptr<core::LightLinkActivity> activity, core::IClock& clock, core::Executor executor)
    : AmaranWriterConnection(
          [link]() -> AmaranLightWriter::Client { return link->CurrentClient(); }, unicast,
          std::move(light_id), std::move(activity), clock, executor),
      link_(std::move(link)),
      scope_(executor) {
  subscriptions_.push_back(link_->StateChanged().Subscribe([this] { state_changed_.Raise(); }));
  subscriptions_.push_back(link_->Connected().Subscribe([this] { OnConnected(); }));
  subscriptions_.push_back(
      link_->StatusReceived().Subscribe([this](const std::shared_ptr<AmaranProxyClient>& client,
                                               std::uint16_t source, const TelinkStatus& status) {
        if (source == unicast_) Readback(client, status);
      }));
}

SharedMeshLightConnection::~SharedMeshLightConnection() = default;

core::Task<void> SharedMeshLightConnection::DisposeAsync() {
  subscriptions_.clear();
  co_await scope_.DisposeAsync();
  co_await writer_->DisposeAsync();
}

void SharedMeshLightConnection::OnConnected() {
  writer_->AbandonTransient();
  if (auto client = link_->CurrentClient()) scope_.Start(AskStatus(client), "amaran status ask");
}

core::Task<void> SharedMeshLightConnection::AskStatus(std::shared_ptr<AmaranProxyClient> client) {
  try {
    co_await client->SendAccessAsync(unicast_, kTelinkOpcode, TelinkPayload::StatusRequest(),
                                     scope_.Token());
  } catch (const core::OperationCanceled&) {
  } catch (...) {
    core::Trace::WriteLine(fmt::format("[amaran {}] status request to 0x{:04X} failed: {}",
                                       light_id_, unicast_, FailureText(std::current_exception())));
  }
}

}  // namespace lumora::amaran
