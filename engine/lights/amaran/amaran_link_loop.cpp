#include "engine/lights/amaran/amaran_link_loop.h"

#include <fmt/format.h>

#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/amaran/amaran_log_text.h"

namespace lumora::amaran {
namespace {

using core::LightAvailability;

constexpr core::Duration kRetryPause = std::chrono::seconds(2);

double Ms(core::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Seconds(core::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

AmaranLinkLoop::AmaranLinkLoop(IAmaranLinkOwner& owner, Texts texts, Parts parts,
                               core::IClock& clock)
    : owner_(owner),
      texts_(std::move(texts)),
      parts_(std::move(parts)),
      clock_(clock),
      tally_(parts_.per_light_tally, clock),
      scope_(parts_.executor) {}

std::shared_ptr<AmaranProxyClient> AmaranLinkLoop::CurrentClient() const {
  std::lock_guard lock(mu_);
  return current_client_;
}

void AmaranLinkLoop::Start(std::string what) {
  {
    std::lock_guard lock(mu_);
    if (started_ || scope_.IsDisposing()) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), std::move(what));
}

void AmaranLinkLoop::Log(const std::string& text) const {
  core::Trace::WriteLine(texts_.prefix + " " + text);
}

void AmaranLinkLoop::LogWithoutIdentity(const std::string& device_id) const {
  Log("'" + device_id +
      "' published no mesh network identity; holding it as a last resort and scanning on");
}

std::optional<std::string> AmaranLinkLoop::LastResort(std::optional<std::string> fallback,
                                                      std::string_view alone,
                                                      std::string& how) const {
  if (!fallback) return std::nullopt;
  Log(fmt::format(
      "NO node published a mesh network identity in this whole scan window; falling back to '{}' "
      "on {} alone. Both mesh brands were observed publishing a Network ID on hardware, so this "
      "should not happen \u2014 see MeshNetworkIdentity.",
      *fallback, alone));
  how = "last-resort node without an identity";
  return fallback;
}

void AmaranLinkLoop::SetState(LightAvailability state, const std::string& reason) {
  const LightAvailability old = state_.load();
  if (old == state) return;
  Log(std::string("state ") + core::ToString(old) + " -> " + core::ToString(state) + ": " + reason);
  state_.store(state);
  state_changed_.Raise();
}

void AmaranLinkLoop::TraceFailureOnce(const std::string& text) {
  if (last_failure_ == text) return;
  last_failure_ = text;
  Log(text);
}

core::Task<void> AmaranLinkLoop::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  try {
    for (;;) {
      stop.ThrowIfCancellationRequested();
      if (!co_await CycleAsync(stop)) co_return;
    }
  } catch (const core::OperationCanceled&) {
  }
}

core::Task<bool> AmaranLinkLoop::CycleAsync(core::CancellationToken stop) {
  if (core::LinkIdleGate* gate = parts_.idle_gate) {
    if (up_once_ && failed_cycles_ == 0) {
      SetState(LightAvailability::Ready, "link released; the next command reconnects it");
    }
    if (scanned_ && state_.load() != LightAvailability::Ready) {
      const std::optional<core::Duration> left = gate->TimeUntilRelease();
      if (left && *left <= core::Duration::zero()) {
        if (auto summary = tally_.TakeIfDue(true)) Log(*summary);
        Log(std::string("stopped scanning while ") + core::ToString(state_.load()) +
            ": nobody has asked for " + texts_.nobody_asked +
            " within the release time; opening the flyout or a command resumes it");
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
    SetState(LightAvailability::Connecting, texts_.scanning);
  } else {
    SetState(failed_cycles_ < 3 ? LightAvailability::Connecting : LightAvailability::Unavailable,
             fmt::format("{} connect cycles failed in a row", failed_cycles_));
  }
  connected_this_cycle_ = false;
  scan_start_ = clock_.Now();
  co_await lights::kit::RunMeshLinkCycleAsync(LinkSteps(),
                                              {parts_.transport, &clock_, parts_.executor}, stop);
  if (stop.IsCancellationRequested()) co_return false;
  co_return keep_running_;
}

lights::kit::MeshLinkSteps AmaranLinkLoop::LinkSteps() {
  return {
      .scan = [this](core::CancellationToken stop) -> core::Task<std::optional<std::string>> {
        std::optional<std::string> device = co_await owner_.FindNodeAsync(how_found_, stop);
        scanned_ = true;
        if (auto summary = tally_.TakeIfDue(false)) Log(*summary);
        if (!owner_.GoOnAfterScan()) {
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
        ++empty_windows_;
        TraceFailureOnce(texts_.nothing_found);
        owner_.ReportFailure(nullptr, texts_.nothing_found_stage);
      },
      .connect_failed = [this](const std::string& device_id,
                               core::CancellationToken stop) -> core::Task<void> {
        TraceFailureOnce("connect through '" + device_id + "' failed; retrying in 2 s");
        owner_.ReportFailure(nullptr, core::SightingStage::Connect);
        co_await core::TryDelay(clock_, kRetryPause, stop);
      },
      .keys = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<bool> {
        const Keys& keys = parts_.keys;
        auto session = std::make_shared<const mesh::MeshMessageCodec::Session>(
            keys.net_key, keys.app_key, keys.source, 0);
        std::optional<mesh::Bytes> device_key;
        if (!keys.device_key.empty()) device_key = keys.device_key;
        client_ = std::make_shared<AmaranProxyClient>(up.link, session, 0, AmaranProxyClient::kTtl,
                                                      device_key, parts_.sequences,
                                                      parts_.sequence_key, clock_, parts_.executor);
        const core::TimePoint step = clock_.Now();
        co_await client_->SetProxyFilterAsync(1, stop);
        Log(fmt::format("sent proxy filter (reject list, no reply expected) in {:.0f} ms",
                        Ms(clock_.Now() - step)));
        const std::string reason = co_await owner_.ConfigureAsync(*client_, stop);

        statuses_ = client_->AccessReceived().Subscribe(
            [this, raw = client_.get()](const mesh::MeshProxyClient::IncomingAccess& a) {
              const std::shared_ptr<AmaranProxyClient> current = CurrentClient();
              if (!current || current.get() != raw || a.opcode != kTelinkOpcode) return;
              if (auto status = TelinkPayload::DecodeStatus(a.parameters)) {
                owner_.OnStatus(current, a.source, *status);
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
            "connected through {} '{}': {}link in {:.0f} ms, {:.0f} ms since the scan started, "
            "after {} empty scan windows",
            how_found_, up.device_id, texts_.up_detail, Ms(up.connect_time),
            Ms(clock_.Now() - scan_start_), empty_before_));
        SetState(LightAvailability::Ready, reason);
        co_await owner_.UpAsync(client_, stop);
        co_return true;
      },
      .hold = [this](const lights::kit::MeshLinkUp& up,
                     core::CancellationToken stop) -> core::Task<void> {
        if (core::LinkIdleGate* gate = parts_.idle_gate) {
          co_await gate->WaitUntilReleaseDueAsync(up.dropped, stop);
        } else {
          co_await core::TryDelay(clock_, core::kInfinite, up.dropped);
        }
        stop.ThrowIfCancellationRequested();  // disposal: no release line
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
        owner_.ReportFailure(failure, core::SightingStage::Connect);
        co_await core::TryDelay(clock_, kRetryPause, stop);
      },
  };
}

}  // namespace lumora::amaran
