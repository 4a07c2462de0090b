#include "engine/lights/amaran/amaran_connection.h"

#include <fmt/format.h>

#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/net/mesh/config_messages.h"
#include "engine/net/mesh/mesh_identity_scan_window.h"

namespace lumora::amaran {
namespace {

using core::LightAvailability;
using namespace std::chrono_literals;

constexpr core::IdleReleasePolicy kDefaultPolicy{std::chrono::seconds(120),
                                                 std::chrono::seconds(600)};

double Ms(core::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(core::Duration d) { return std::chrono::duration<double>(d).count(); }

std::shared_ptr<core::LightLinkActivity> OwnActivity(core::IClock& clock) {
  auto activity = std::make_shared<core::LightLinkActivity>(clock);
  activity->NoteInteractiveLaunch();
  return activity;
}

// Pauses, ending quietly when the run is cancelled.
core::Task<void> Pause(core::IClock& clock, core::Duration d, core::CancellationToken stop) {
  co_await core::TryDelay(clock, d, stop);
}

}  // namespace

AmaranConnection::AmaranConnection(AmaranLightRecord record,
                                   std::shared_ptr<mesh::ISequenceStore> sequences,
                                   std::shared_ptr<net::IMeshTransport> transport,
                                   core::IClock& clock, core::Executor executor, Options options)
    : record_(std::move(record)),
      effective_device_id_(record_.EffectiveDeviceId()),
      sequences_(std::move(sequences)),
      transport_(std::move(transport)),
      clock_(clock),
      executor_(executor),
      scan_window_(options.scan_window),
      activity_(options.activity ? std::move(options.activity) : OwnActivity(clock)),
      sightings_(std::move(options.sightings)),
      identity_(std::make_shared<const mesh::MeshNetworkIdentity>(record_.NetKey)),
      model_name_(AmaranModel::ForCode(record_.ProductCode)->Name),
      tally_(true, clock),
      scope_(executor) {
  writer_ = std::make_unique<AmaranLightWriter>(
      [this]() -> AmaranLightWriter::Client { return CurrentClient(); }, record_.Unicast,
      record_.Id, clock_, executor_);
  idle_gate_ = std::make_unique<core::LinkIdleGate>(
      activity_, options.policy.value_or(kDefaultPolicy),
      [id = record_.Id] { return std::vector<std::string>{id}; }, [this] { return LightIsOn(); },
      [this] { return writer_->HasUnflushedIntent(); });
}

AmaranConnection::~AmaranConnection() = default;

void AmaranConnection::SetLightOnProbe(std::function<bool()> probe) {
  std::lock_guard lock(mu_);
  light_on_probe_ = std::move(probe);
}

bool AmaranConnection::LightIsOn() const {
  std::function<bool()> probe;
  {
    std::lock_guard lock(mu_);
    probe = light_on_probe_;
  }
  return probe ? probe() : writer_->LastKnownOn();
}

std::shared_ptr<AmaranProxyClient> AmaranConnection::CurrentClient() const {
  std::lock_guard lock(mu_);
  return current_client_;
}

void AmaranConnection::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || scope_.IsDisposing()) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "amaran link " + record_.Id);
}

core::Task<void> AmaranConnection::DisposeAsync() {
  co_await scope_.DisposeAsync();
  co_await writer_->DisposeAsync();
}

template <class Call>
void AmaranConnection::Command(Call call) {
  call(*writer_);
  activity_->RecordCommand(record_.Id);
}

void AmaranConnection::RequestLook(std::optional<bool> power, std::optional<int> intensity,
                                   std::optional<Frame> frame) {
  Command([&](AmaranLightWriter& w) { w.QueueLook(power, intensity, std::move(frame), true); });
}
void AmaranConnection::RequestOnOff(bool on) {
  Command([&](AmaranLightWriter& w) { w.RequestOnOff(on); });
}
void AmaranConnection::RequestBrightness(int intensity) {
  Command([&](AmaranLightWriter& w) { w.RequestBrightness(intensity); });
}
void AmaranConnection::RequestCct(int kelvin, int intensity, int tint) {
  Command([&](AmaranLightWriter& w) { w.RequestCct(kelvin, intensity, tint); });
}
void AmaranConnection::RequestHsi(int hue, int saturation, int intensity) {
  Command([&](AmaranLightWriter& w) { w.RequestHsi(hue, saturation, intensity); });
}
void AmaranConnection::RequestTransientBrightness(int intensity, std::optional<bool> power) {
  Command([&](AmaranLightWriter& w) { w.RequestTransientBrightness(intensity, power); });
}
void AmaranConnection::EndTransient(int intensity, bool on) {
  Command([&](AmaranLightWriter& w) { w.EndTransient(intensity, on); });
}

void AmaranConnection::Log(const std::string& text) const {
  core::Trace::WriteLine("[amaran " + record_.Id + "] " + text);
}

void AmaranConnection::SetState(LightAvailability state, const std::string& reason) {
  const LightAvailability old = state_.load();
  if (old == state) return;
  Log(std::string("state ") + core::ToString(old) + " -> " + core::ToString(state) + ": " + reason);
  state_.store(state);
  state_changed_.Raise();
}

void AmaranConnection::TraceFailureOnce(const std::string& text) {
  if (last_failure_ == text) return;
  last_failure_ = text;
  Log(text);
}

void AmaranConnection::ReportFailure(std::exception_ptr failure, core::SightingStage stage) {
  if (!sightings_) return;
  sightings_->Report(core::LightBrand::Amaran, core::SightingKind::Failed, model_name_, stage,
                     amaran::AmaranAdvertPayload::Create(record_.ProductCode), std::move(failure));
}

void AmaranConnection::OnStatusAccess(const AmaranProxyClient* from,
                                      const mesh::MeshProxyClient::IncomingAccess& a) {
  const std::shared_ptr<AmaranProxyClient> current = CurrentClient();
  if (!current || current.get() != from || a.source != record_.Unicast ||
      a.opcode != kTelinkOpcode) {
    return;
  }
  const std::optional<TelinkStatus> status = TelinkPayload::DecodeStatus(a.parameters);
  if (!status) return;
  const std::string text = status->ToString();
  bool log_it = false;
  {
    std::lock_guard lock(mu_);
    if (last_readback_ != text) {
      last_readback_ = text;
      log_it = true;
    }
  }
  if (log_it) Log(fmt::format("readback from 0x{:04X}: {}", record_.Unicast, text));
  writer_->ObservePower(current, status->On);
  state_received_.Raise(*status);
}

core::Task<void> AmaranConnection::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  try {
    for (;;) {
      stop.ThrowIfCancellationRequested();
      if (!co_await CycleAsync(stop)) co_return;
    }
  } catch (const core::OperationCanceled&) {
  }
}

core::Task<bool> AmaranConnection::CycleAsync(core::CancellationToken stop) {
  // 1. Top of the cycle.
  if (up_once_ && failed_cycles_ == 0) {
    SetState(LightAvailability::Ready, "link released; the next command reconnects it");
  }
  if (scanned_ && state_.load() != LightAvailability::Ready) {
    const std::optional<core::Duration> left = idle_gate_->TimeUntilRelease();
    if (left && *left <= core::Duration::zero()) {
      if (auto summary = tally_.TakeIfDue(true)) Log(*summary);
      Log(std::string("stopped scanning while ") + core::ToString(state_.load()) +
          ": nobody has asked for the light within the release time; opening the flyout or a "
          "command resumes it");
      scanned_ = false;
    }
  }
  // 2. Demand.
  if (co_await idle_gate_->WaitForDemandAsync(stop)) {
    Log(fmt::format("new demand; reset {} failed cycles and {} empty scan windows", failed_cycles_,
                    empty_windows_));
    failed_cycles_ = 0;
    empty_windows_ = 0;
    tally_.Restart();
  }
  // 3. State.
  if (failed_cycles_ == 0) {
    SetState(LightAvailability::Connecting, "scanning for the light");
  } else {
    SetState(failed_cycles_ < 3 ? LightAvailability::Connecting : LightAvailability::Unavailable,
             fmt::format("{} connect cycles failed in a row", failed_cycles_));
  }
  connected_this_cycle_ = false;
  scan_start_ = clock_.Now();
  co_await lights::kit::RunMeshLinkCycleAsync(LinkSteps(), {transport_, &clock_, executor_}, stop);
  if (stop.IsCancellationRequested()) co_return false;
  co_return keep_running_;
}

lights::kit::MeshLinkSteps AmaranConnection::LinkSteps() {
  return {
      .scan = [this](core::CancellationToken stop) -> core::Task<std::optional<std::string>> {
        // 5. Scan.
        std::optional<std::string> device =
            co_await WaitForConnectableNodeAsync(scan_window_, stop);
        scanned_ = true;
        if (auto summary = tally_.TakeIfDue(false)) Log(*summary);
        if (foreign_mesh_.load()) {
          // 6. The lamp's own node is in another mesh now.
          SetState(LightAvailability::Unavailable,
                   "the light advertises another mesh, so this record's keys no longer reach it; "
                   "stopped looking for it");
          keep_running_ = false;
          co_return std::nullopt;
        }
        if (device) {
          empty_before_ = empty_windows_;
          empty_windows_ = 0;
        }
        co_return device;
      },
      .nothing_found = [this](core::CancellationToken) -> core::Task<void> {
        if (!keep_running_) co_return;
        // 7. Nothing connectable.
        ++empty_windows_;
        TraceFailureOnce(fmt::format(
            "nothing connectable advertised in {:.0f} s (light off, out of range, or its proxy "
            "slot held elsewhere); next scan in 0 s",
            Seconds(scan_window_)));
        ReportFailure(nullptr, core::SightingStage::Discovery);
      },
      .connect_failed = [this](const std::string& device_id,
                               core::CancellationToken stop) -> core::Task<void> {
        TraceFailureOnce("connect through '" + device_id + "' failed; retrying in 2 s");
        ReportFailure(nullptr, core::SightingStage::Connect);
        co_await Pause(clock_, kRetryPause, stop);
      },
      .keys = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<bool> {
        // 9. Client.
        const bool imported = record_.SourceAddress != 1;
        const std::string sequence_key =
            imported ? fmt::format("amaran-src-{:04X}", record_.SourceAddress) : record_.Id;
        auto session = std::make_shared<const mesh::MeshMessageCodec::Session>(
            record_.NetKey, record_.AppKey, record_.SourceAddress, 0);
        std::optional<mesh::Bytes> device_key;
        if (!record_.DeviceKey.empty()) device_key = record_.DeviceKey;
        client_ = std::make_shared<AmaranProxyClient>(up.link, session, 0, AmaranProxyClient::kTtl,
                                                      device_key, sequences_, sequence_key, clock_,
                                                      executor_);
        // 10. Proxy filter.
        core::TimePoint step = clock_.Now();
        co_await client_->SetProxyFilterAsync(1, stop);
        Log(fmt::format("sent proxy filter (reject list, no reply expected) in {:.0f} ms",
                        Ms(clock_.Now() - step)));
        // 11. Application key.
        if (!imported) {
          step = clock_.Now();
          const std::uint8_t status = co_await client_->SendConfigAwaitingStatusAsync(
              mesh::ConfigMessages::kAppKeyAdd,
              mesh::ConfigMessages::AppKeyAddParams(0, 0, record_.AppKey), record_.Unicast,
              mesh::ConfigMessages::kAppKeyStatus, kAppKeyTimeout, stop);
          Log(fmt::format("AppKey Add to 0x{:04X} answered status 0x{:02X} in {:.0f} ms",
                          record_.Unicast, status, Ms(clock_.Now() - step)));
          if (status != 0) {
            throw std::runtime_error(
                fmt::format("AppKey Add was rejected by node 0x{:04X} (status 0x{:02X}).",
                            record_.Unicast, status));
          }
        }
        // 12. Up.
        {
          std::lock_guard lock(mu_);
          current_client_ = client_;
        }
        last_failure_.reset();
        tally_.Restart();
        Log(fmt::format(
            "connected through {} '{}': src=0x{:04X} dst=0x{:04X} imported={}, link in {:.0f} ms, "
            "{:.0f} ms since the scan started, after {} empty scan windows",
            how_found_, up.device_id, record_.SourceAddress, record_.Unicast,
            imported ? "True" : "False", Ms(up.connect_time), Ms(clock_.Now() - scan_start_),
            empty_before_));
        connected_this_cycle_ = true;
        up_once_ = true;
        SetState(LightAvailability::Ready,
                 imported ? "proxy link up and filter sent (no reply is awaited)"
                          : "AppKey Add acknowledged");
        readback_ = client_->AccessReceived().Subscribe(
            [this, raw = client_.get()](const mesh::MeshProxyClient::IncomingAccess& a) {
              OnStatusAccess(raw, a);
            });
        writer_->AbandonTransient();
        // 13. Status request.
        try {
          co_await client_->SendAccessAsync(record_.Unicast, kTelinkOpcode,
                                            TelinkPayload::StatusRequest(), stop);
        } catch (const core::OperationCanceled&) {
          throw;
        } catch (...) {
          Log(fmt::format("status request to 0x{:04X} failed: {}", record_.Unicast,
                          FailureText(std::current_exception())));
        }
        co_return true;
      },
      .hold = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<void> {
        // 14. Hold.
        co_await idle_gate_->WaitUntilReleaseDueAsync(up.dropped, stop);
        stop.ThrowIfCancellationRequested();  // disposal: no release line
        // 15. Down.
        readback_ = {};
        if (up.dropped.IsCancellationRequested()) {
          Log(fmt::format("link dropped after {:.0f} s", Seconds(clock_.Now() - scan_start_)));
        } else {
          Log("link released: idle for the release time");
        }
      },
      .release = [this]() -> core::Task<void> {
        // 17. Teardown.
        readback_ = {};
        failed_cycles_ = connected_this_cycle_ ? 0 : failed_cycles_ + 1;
        {
          std::lock_guard lock(mu_);
          current_client_.reset();
        }
        if (const auto client = std::exchange(client_, nullptr)) co_await client->DisposeAsync();
      },
      .failed = [this](std::exception_ptr failure, bool,
                       core::CancellationToken stop) -> core::Task<void> {
        // 16. Cycle failure.
        TraceFailureOnce("connection error: " + FailureText(failure));
        ReportFailure(failure, core::SightingStage::Connect);
        co_await Pause(clock_, kRetryPause, stop);
      },
  };
}

core::Task<std::optional<std::string>> AmaranConnection::WaitForConnectableNodeAsync(
    core::Duration window, core::CancellationToken stop) {
  struct Slots {
    std::optional<std::string> exact, relay, restored;
    int own_rssi = 0, relay_rssi = 0;
    double relay_after_ms = 0;
  };
  auto slots = std::make_shared<Slots>();
  auto scan = std::make_shared<mesh::MeshIdentityScanWindow<std::string>>(identity_);
  const core::TimePoint start = clock_.Now();

  co_await lights::kit::ScanMeshWindowAsync(
      *transport_, clock_, window, {stop},
      [this, slots, scan, start](const net::MeshAdvertisement& ad) {
        const bool own = ad.device_id == effective_device_id_;
        tally_.Saw(ad, own);
        if (!own && ad.kind != net::MeshNodeKind::Provisioned &&
            ad.kind != net::MeshNodeKind::UnknownMeshService) {
          return false;
        }
        if (ad.is_restored_link) {
          Log("adopting restored link '" + ad.device_id +
              "' without an identity check: we already hold it");
          if (!slots->restored) slots->restored = ad.device_id;
          return true;
        }
        const mesh::Bytes data = ad.service_data.value_or(mesh::Bytes{});
        const mesh::MeshIdentityVerdict verdict =
            own ? identity_->Classify(data, record_.Unicast) : identity_->Classify(data);
        const mesh::FoldResult fold = scan->Fold(verdict);
        tally_.Judged(verdict);
        switch (verdict) {
          case mesh::MeshIdentityVerdict::Foreign:
            if (own && identity_->Classify(data) == mesh::MeshIdentityVerdict::Foreign) {
              foreign_mesh_.store(true);
            }
            if (fold.first) Log("not adopted '" + ad.device_id + "': mesh identity is not ours");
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
          default:
            if (fold.first) {
              Log("'" + ad.device_id +
                  "' published no mesh network identity; holding it as a last resort and "
                  "scanning on");
            }
            scan->RememberFallback(ad.device_id, own);
            return false;
        }
      });

  if (slots->exact) {
    how_found_ = fmt::format("its own node (rssi {} dBm, after {:.0f} ms)", slots->own_rssi,
                             Ms(clock_.Now() - start));
    co_return slots->exact;
  }
  if (slots->restored) {
    how_found_ = "restored link";
    co_return slots->restored;
  }
  if (!slots->relay) {
    if (auto fallback = scan->TryTakeFallback()) {
      Log("NO node published a mesh network identity in this whole scan window; falling back to '" +
          *fallback +
          "' on device id / node kind alone. Both mesh brands were observed publishing a Network "
          "ID on hardware, so this should not happen \u2014 see MeshNetworkIdentity.");
      how_found_ = "last-resort node without an identity";
      co_return fallback;
    }
    co_return std::nullopt;
  }
  how_found_ = fmt::format(
      "relay node of its mesh (rssi {} dBm, seen after {:.0f} ms, used after the {:.0f} s window "
      "with no exact match)",
      slots->relay_rssi, slots->relay_after_ms, Seconds(window));
  co_return slots->relay;
}

}  // namespace lumora::amaran
