#include "engine/lights/amaran/amaran_mesh_connection.h"

#include <fmt/format.h>

#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"

namespace lumora::amaran {
namespace {

using core::LightAvailability;

constexpr core::Duration kRetryPause = std::chrono::seconds(2);

double Ms(core::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(core::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

AmaranMeshConnection::AmaranMeshConnection(Keys keys, std::string sequence_key,
                                           std::shared_ptr<mesh::ISequenceStore> sequences,
                                           std::shared_ptr<net::IMeshTransport> transport,
                                           core::IClock& clock, core::Executor executor,
                                           Options options)
    : keys_(std::move(keys)),
      sequence_key_(std::move(sequence_key)),
      tag_(fmt::format("[amaran-mesh 0x{:04X}]", keys_.source)),
      sequences_(std::move(sequences)),
      transport_(std::move(transport)),
      clock_(clock),
      executor_(executor),
      options_(std::move(options)),
      identity_(std::make_shared<const mesh::MeshNetworkIdentity>(keys_.net_key)),
      tally_(false, clock),
      scope_(executor) {}

AmaranMeshConnection::~AmaranMeshConnection() = default;

std::shared_ptr<AmaranProxyClient> AmaranMeshConnection::CurrentClient() const {
  std::lock_guard lock(mu_);
  return current_client_;
}

void AmaranMeshConnection::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || scope_.IsDisposing()) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "amaran mesh link " + tag_);
}

core::Task<void> AmaranMeshConnection::DisposeAsync() { co_await scope_.DisposeAsync(); }

void AmaranMeshConnection::Log(const std::string& text) const {
  core::Trace::WriteLine(tag_ + " " + text);
}

void AmaranMeshConnection::SetState(LightAvailability state, const std::string& reason) {
  const LightAvailability old = state_.load();
  if (old == state) return;
  Log(std::string("state ") + core::ToString(old) + " -> " + core::ToString(state) + ": " + reason);
  state_.store(state);
  state_changed_.Raise();
}

void AmaranMeshConnection::TraceFailureOnce(const std::string& text) {
  if (last_failure_ == text) return;
  last_failure_ = text;
  Log(text);
}

void AmaranMeshConnection::ReportFailure(std::exception_ptr failure) {
  if (!options_.sightings) return;
  options_.sightings->Report(core::LightBrand::Amaran, core::SightingKind::Failed, std::nullopt,
                             core::SightingStage::Connect, nullptr, std::move(failure));
}

core::Task<void> AmaranMeshConnection::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  try {
    for (;;) {
      stop.ThrowIfCancellationRequested();
      co_await CycleAsync(stop);
    }
  } catch (const core::OperationCanceled&) {
  }
}

core::Task<void> AmaranMeshConnection::CycleAsync(core::CancellationToken stop) {
  const auto& gate = options_.idle_gate;
  if (gate) {
    if (up_once_ && failed_cycles_ == 0) {
      SetState(LightAvailability::Ready, "link released; the next command reconnects it");
    }
    if (scanned_ && state_.load() != LightAvailability::Ready) {
      const std::optional<core::Duration> left = gate->TimeUntilRelease();
      if (left && *left <= core::Duration::zero()) {
        if (auto summary = tally_.TakeIfDue(true)) Log(*summary);
        Log(std::string("stopped scanning while ") + core::ToString(state_.load()) +
            ": nobody has asked for its lights within the release time; opening the flyout or a "
            "command resumes it");
        scanned_ = false;
      }
    }
    if (co_await gate->WaitForDemandAsync(stop)) {
      Log(fmt::format("new demand; reset {} failed cycles and {} empty scan windows",
                      failed_cycles_, empty_windows_));
      failed_cycles_ = 0;
      empty_windows_ = 0;
      tally_.Restart();
    }
  }
  if (failed_cycles_ == 0) {
    SetState(LightAvailability::Connecting, "scanning for a node of this mesh");
  } else {
    SetState(failed_cycles_ < 3 ? LightAvailability::Connecting : LightAvailability::Unavailable,
             fmt::format("{} connect cycles failed in a row", failed_cycles_));
  }

  connected_this_cycle_ = false;
  scan_start_ = clock_.Now();
  co_await lights::kit::RunMeshLinkCycleAsync(LinkSteps(), {transport_, &clock_, executor_}, stop);
  stop.ThrowIfCancellationRequested();
}

lights::kit::MeshLinkSteps AmaranMeshConnection::LinkSteps() {
  return {
      .scan = [this](core::CancellationToken stop) -> core::Task<std::optional<std::string>> {
        std::optional<std::string> device =
            co_await WaitForAnyProvisionedNodeAsync(options_.scan_window, stop);
        scanned_ = true;
        if (auto summary = tally_.TakeIfDue(false)) Log(*summary);
        if (device) {
          empty_before_ = empty_windows_;
          empty_windows_ = 0;
        }
        co_return device;
      },
      .nothing_found = [this](core::CancellationToken) -> core::Task<void> {
        ++empty_windows_;
        TraceFailureOnce(fmt::format(
            "no node of this mesh advertised in {:.0f} s (all off, out of range, or their proxy "
            "slots held elsewhere); next scan in 0 s",
            Seconds(options_.scan_window)));
        ReportFailure(nullptr);
        co_return;
      },
      .connect_failed = [this](const std::string& device_id,
                               core::CancellationToken stop) -> core::Task<void> {
        TraceFailureOnce("connect through '" + device_id + "' failed; retrying in 2 s");
        ReportFailure(nullptr);
        co_await core::TryDelay(clock_, kRetryPause, stop);
      },
      .keys = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<bool> {
        auto session = std::make_shared<const mesh::MeshMessageCodec::Session>(
            keys_.net_key, keys_.app_key, keys_.source, 0);
        std::optional<mesh::Bytes> device_key;
        if (!keys_.device_key.empty()) device_key = keys_.device_key;
        client_ = std::make_shared<AmaranProxyClient>(up.link, session, 0, AmaranProxyClient::kTtl,
                                                      device_key, sequences_, sequence_key_, clock_,
                                                      executor_);
        const core::TimePoint step = clock_.Now();
        co_await client_->SetProxyFilterAsync(1, stop);
        Log(fmt::format("sent proxy filter (reject list, no reply expected) in {:.0f} ms",
                        Ms(clock_.Now() - step)));

        statuses_ = client_->AccessReceived().Subscribe(
            [this, raw = client_.get()](const mesh::MeshProxyClient::IncomingAccess& a) {
              const std::shared_ptr<AmaranProxyClient> current = CurrentClient();
              if (!current || current.get() != raw || a.opcode != kTelinkOpcode) return;
              if (auto status = TelinkPayload::DecodeStatus(a.parameters)) {
                status_received_.Raise(current, a.source, *status);
              }
            });
        {
          std::lock_guard lock(mu_);
          current_client_ = client_;
        }
        connected_this_cycle_ = true;
        up_once_ = true;
        last_failure_.reset();
        tally_.Restart();
        Log(fmt::format(
            "connected through {} '{}': link in {:.0f} ms, {:.0f} ms since the scan started, "
            "after {} empty scan windows",
            how_found_, up.device_id, Ms(up.connect_time), Ms(clock_.Now() - scan_start_),
            empty_before_));
        SetState(LightAvailability::Ready, "proxy link up and filter sent (no reply is awaited)");
        connected_.Raise();
        co_return true;
      },
      .hold = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<void> {
        if (const auto& gate = options_.idle_gate) {
          co_await gate->WaitUntilReleaseDueAsync(up.dropped, stop);
        } else {
          co_await core::TryDelay(clock_, core::kInfinite, up.dropped);
        }
        stop.ThrowIfCancellationRequested();
        statuses_ = {};
        if (up.dropped.IsCancellationRequested()) {
          Log(fmt::format("link dropped after {:.0f} s", Seconds(clock_.Now() - scan_start_)));
        } else {
          Log("link released: idle for the release time");
        }
      },
      .release = [this]() -> core::Task<void> {
        statuses_ = {};
        failed_cycles_ = connected_this_cycle_ ? 0 : failed_cycles_ + 1;
        {
          std::lock_guard lock(mu_);
          current_client_.reset();
        }
        if (const auto client = std::exchange(client_, nullptr)) co_await client->DisposeAsync();
      },
      .failed = [this](std::exception_ptr failure, bool,
                       core::CancellationToken stop) -> core::Task<void> {
        TraceFailureOnce("connection error: " + FailureText(failure));
        ReportFailure(failure);
        co_await core::TryDelay(clock_, kRetryPause, stop);
      },
  };
}

core::Task<std::optional<std::string>> AmaranMeshConnection::WaitForAnyProvisionedNodeAsync(
    core::Duration window, core::CancellationToken stop) {
  struct Slot {
    std::optional<std::string> found;
    std::string how;
  };
  auto slot = std::make_shared<Slot>();
  auto scan = std::make_shared<mesh::MeshIdentityScanWindow<std::string>>(identity_);
  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, window, {stop}, [this, slot, scan](const net::MeshAdvertisement& ad) {
        tally_.Saw(ad, false);
        if (ad.kind != net::MeshNodeKind::Provisioned &&
            ad.kind != net::MeshNodeKind::UnknownMeshService) {
          return false;
        }
        if (ad.is_restored_link) {
          Log("adopting restored link '" + ad.device_id +
              "' without an identity check: we already hold it");
          if (slot->found) return false;
          slot->found = ad.device_id;
          slot->how = "restored link";
          return true;
        }
        const mesh::Bytes data = ad.service_data.value_or(mesh::Bytes{});
        const mesh::MeshIdentityVerdict verdict = identity_->Classify(data);
        const mesh::FoldResult fold = scan->Fold(verdict);
        tally_.Judged(verdict);
        if (verdict == mesh::MeshIdentityVerdict::Foreign) {
          if (fold.first) Log("not adopted '" + ad.device_id + "': it belongs to another mesh");
          return false;
        }
        if (verdict != mesh::MeshIdentityVerdict::Ours) {
          if (fold.first) {
            Log("'" + ad.device_id +
                "' published no mesh network identity; holding it as a last resort and scanning "
                "on");
          }
          scan->RememberFallback(ad.device_id, false);
          return false;
        }
        if (slot->found) return false;
        slot->found = ad.device_id;
        slot->how = fmt::format("node with this mesh's identity (rssi {} dBm)", ad.rssi_dbm);
        return true;
      });

  if (slot->found) {
    how_found_ = slot->how;
    co_return slot->found;
  }
  if (auto fallback = scan->TryTakeFallback()) {
    Log("NO node published a mesh network identity in this whole scan window; falling back to '" +
        *fallback +
        "' on node kind alone. Both mesh brands were observed publishing a Network ID on "
        "hardware, so this should not happen \u2014 see MeshNetworkIdentity.");
    how_found_ = "last-resort node without an identity";
    co_return fallback;
  }
  co_return std::nullopt;
}

// --- SharedMeshLightConnection ---

SharedMeshLightConnection::SharedMeshLightConnection(
    std::shared_ptr<AmaranMeshConnection> link, std::uint16_t unicast, std::string light_id,
    std::shared_ptr<core::LightLinkActivity> activity, core::IClock& clock,
    core::Executor executor)
    : link_(std::move(link)),
      unicast_(unicast),
      light_id_(std::move(light_id)),
      activity_(activity ? std::move(activity) : [&] {
        auto own = std::make_shared<core::LightLinkActivity>(clock);
        own->NoteInteractiveLaunch();
        return own;
      }()),
      scope_(executor) {
  writer_ = std::make_unique<AmaranLightWriter>(
      [link = link_]() -> AmaranLightWriter::Client { return link->CurrentClient(); }, unicast_,
      light_id_, clock, executor);
  subscriptions_.push_back(link_->StateChanged().Subscribe([this] { state_changed_.Raise(); }));
  subscriptions_.push_back(link_->Connected().Subscribe([this] { OnConnected(); }));
  subscriptions_.push_back(link_->StatusReceived().Subscribe(
      [this](const std::shared_ptr<AmaranProxyClient>& client, std::uint16_t source,
             const TelinkStatus& status) { OnStatus(client, source, status); }));
}

SharedMeshLightConnection::~SharedMeshLightConnection() = default;

core::Task<void> SharedMeshLightConnection::DisposeAsync() {
  subscriptions_.clear();
  co_await scope_.DisposeAsync();
  co_await writer_->DisposeAsync();
}

template <class Call>
void SharedMeshLightConnection::Command(Call call) {
  call(*writer_);
  activity_->RecordCommand(light_id_);
}

void SharedMeshLightConnection::RequestLook(std::optional<bool> power, std::optional<int> intensity,
                                            std::optional<Frame> frame) {
  Command([&](AmaranLightWriter& w) { w.QueueLook(power, intensity, std::move(frame), true); });
}
void SharedMeshLightConnection::RequestOnOff(bool on) {
  Command([&](AmaranLightWriter& w) { w.RequestOnOff(on); });
}
void SharedMeshLightConnection::RequestBrightness(int intensity) {
  Command([&](AmaranLightWriter& w) { w.RequestBrightness(intensity); });
}
void SharedMeshLightConnection::RequestCct(int kelvin, int intensity, int tint) {
  Command([&](AmaranLightWriter& w) { w.RequestCct(kelvin, intensity, tint); });
}
void SharedMeshLightConnection::RequestHsi(int hue, int saturation, int intensity) {
  Command([&](AmaranLightWriter& w) { w.RequestHsi(hue, saturation, intensity); });
}
void SharedMeshLightConnection::RequestTransientBrightness(int intensity,
                                                           std::optional<bool> power) {
  Command([&](AmaranLightWriter& w) { w.RequestTransientBrightness(intensity, power); });
}
void SharedMeshLightConnection::EndTransient(int intensity, bool on) {
  Command([&](AmaranLightWriter& w) { w.EndTransient(intensity, on); });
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

void SharedMeshLightConnection::OnStatus(const std::shared_ptr<AmaranProxyClient>& client,
                                         std::uint16_t source, const TelinkStatus& status) {
  if (source != unicast_) return;
  const std::string text = status.ToString();
  bool log_it = false;
  {
    std::lock_guard lock(mu_);
    if (last_readback_ != text) {
      last_readback_ = text;
      log_it = true;
    }
  }
  if (log_it) {
    core::Trace::WriteLine(
        fmt::format("[amaran {}] readback from 0x{:04X}: {}", light_id_, unicast_, text));
  }
  writer_->ObservePower(client, status.On);
  state_received_.Raise(status);
}

}  // namespace lumora::amaran
