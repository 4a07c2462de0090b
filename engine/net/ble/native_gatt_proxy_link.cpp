/*
 * Turns the host's accept-or-refuse write into a coroutine that loops until a write is accepted,
 * the link ends or the token is cancelled. Each pass publishes a fresh completion in wake_, calls
 * the host and, when refused, sleeps until a readiness report, the retry timer or Close completes
 * it. After a close, the next pass meets the flag in ArmWake, which throws the matching error.
 */
#include "engine/net/ble/native_gatt_proxy_link.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "engine/core/log/trace.h"

namespace lumora::net {
namespace {

long long RoundMs(core::Duration d) {
  return std::llround(std::chrono::duration<double, std::milli>(d).count());
}

// Seconds with at most one decimal, as "5" or "2.5".
std::string FormatSeconds(core::Duration d) {
  // Rounds to whole tenths, then splits them: 1500 ms is 15 tenths and gives "1.5", 5 s is 50 and
  // gives "5".
  const double tenths = std::round(std::chrono::duration<double>(d).count() * 10.0);
  const auto whole = static_cast<long long>(tenths) / 10;
  const auto rest = static_cast<long long>(tenths) % 10;
  return rest == 0 ? fmt::format("{}", whole) : fmt::format("{}.{}", whole, rest);
}

// Cancels the retry timer however the wait ends.
struct TimerGuard {
  core::TimerHandle timer;
  ~TimerGuard() { timer.Cancel(); }
};

}  // namespace

NativeGattProxyLink::NativeGattProxyLink(std::int32_t handle, std::int32_t mtu,
                                         std::string device_id, std::weak_ptr<IBleLinkHost> host,
                                         core::IClock& clock, BleLinkTimings timings)
    : handle_(handle),
      mtu_(mtu),
      device_id_(std::move(device_id)),
      host_(std::move(host)),
      clock_(clock),
      timings_(timings) {}

void NativeGattProxyLink::ArmWake(const core::Completion<int>& wake) {
  std::lock_guard lock(mu_);
  if (disposed_.load()) throw BleLinkDisposedError();
  if (dead_.load()) throw BleLinkIoError(kDisconnectedText);
  wake_ = wake;
}

core::Task<void> NativeGattProxyLink::WriteAsync(std::vector<std::uint8_t> bytes,
                                                 core::CancellationToken token) {
  // Keeps the link alive across the waits even if its owner drops the last reference.
  auto self = shared_from_this();
  std::optional<core::TimePoint> first_refusal;
  bool waited_without_signal = false;
  for (;;) {
    token.ThrowIfCancellationRequested();
    // A fresh signal before the host call: readiness reported during or right after the call
    // lands on it.
    core::Completion<int> wake;
    ArmWake(wake);
    // An expired host counts as a refusal, so the write goes on retrying until dead_after has
    // passed.
    auto host = host_.lock();
    const bool accepted = host && host->InvokeWrite(handle_, bytes);
    if (accepted) {
      if (waited_without_signal) {
        core::Trace::WriteLine(
            fmt::format("[ble {}] write landed on a retry after {} ms with no ready signal",
                        handle_, RoundMs(clock_.Now() - *first_refusal)));
      }
      co_return;
    }
    const core::TimePoint now = clock_.Now();
    // The limit runs from the first refusal: by default, refusals before 5000 ms wait again and
    // one at 5000 ms ends the link.
    if (!first_refusal) first_refusal = now;
    if (now - *first_refusal < timings_.dead_after) {
      TimerGuard retry{
          clock_.ScheduleAfter(timings_.retry_wait, [wake] { wake.TrySetResult(kRetry); })};
      const int reason = co_await wake.Wait(token);
      token.ThrowIfCancellationRequested();
      if (reason == kRetry && !waited_without_signal) {
        waited_without_signal = true;
        core::Trace::WriteLine(
            fmt::format("[ble {}] write refused and no ready signal in {} ms; retrying", handle_,
                        RoundMs(timings_.retry_wait)));
      }
      continue;
    }
    core::Trace::WriteLine(
        fmt::format("[ble {}] writes refused for {} s; treating the link as dead", handle_,
                    FormatSeconds(timings_.dead_after)));
    if (host) {
      host->Disconnect(handle_);
      host->OnLinkReleased(handle_);
    }
    RaiseDisconnected();
    throw BleLinkIoError(kStoppedAcceptingText);
  }
}

void NativeGattProxyLink::Close(std::atomic<bool>& flag) {
  core::Completion<int> wake;
  {
    // Because flag and signal share the lock, a write arming right now either sees the flag or has
    // its signal taken here.
    std::lock_guard lock(mu_);
    flag.store(true);
    wake = wake_;
  }
  // Completed outside the lock, since a resumed write takes mu_ again in ArmWake.
  wake.TrySetResult(kClosed);
}

void NativeGattProxyLink::RaiseDisconnected() {
  Close(dead_);
  // Only the first caller can raise, so a host report that follows a dead-link disconnect adds no
  // second event.
  if (disconnect_raised_.exchange(true) || disposed_.load()) return;
  disconnected_.Raise();
}

void NativeGattProxyLink::Dispose() {
  if (disposed_.exchange(true)) return;
  core::Trace::WriteLine(fmt::format("[ble {}] released by its owner", handle_));
  // The flag is already set; this call takes the lock and wakes a waiting write, which then fails
  // in ArmWake.
  Close(disposed_);
  if (auto host = host_.lock()) {
    host->Disconnect(handle_);
    host->OnLinkReleased(handle_);
  }
}

void NativeGattProxyLink::SignalWriteReady() {
  core::Completion<int> wake;
  {
    std::lock_guard lock(mu_);
    wake = wake_;
  }
  wake.TrySetResult(kReady);
}

void NativeGattProxyLink::DeliverNotification(const std::vector<std::uint8_t>& bytes) {
  if (disposed_.load()) return;
  notified_.Raise(bytes);
}

}  // namespace lumora::net
