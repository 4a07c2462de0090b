/*
 * Turns link activity, the two idle limits and the background time into one answer, the time left
 * before the link is released, and builds both waits on it. Each wait loops: it arms a fresh wake
 * signal, computes the answer, then sleeps until that signal fires. Activity events fire it from
 * outside; the release wait also uses stop tokens and a timer. Nothing is remembered between
 * passes, so each wake simply computes the answer again.
 */
#include "engine/core/links/link_idle_gate.h"

#include <algorithm>
#include <mutex>

#include "engine/core/model/argument_error.h"
#include "engine/base/runtime/completion.h"

namespace lumora::core {

// The wake signal of the current pass of a wait; handlers on other threads complete whichever
// pass is current.
struct LinkIdleGate::Waker {
  std::mutex mu;
  Completion<> current;

  // Hands out a copy that shares its state with current, so a later Fire reaches whoever awaits
  // it.
  Completion<> Fresh() {
    std::lock_guard lock(mu);
    current = Completion<>();
    return current;
  }
  void Fire() {
    Completion<> c;
    {
      std::lock_guard lock(mu);
      c = current;
    }
    // Completed outside the lock, since a waiter resumed inline may call Fresh, which takes mu
    // again. Repeated fires in one pass are harmless.
    c.TrySetResult();
  }
};

LinkIdleGate::LinkIdleGate(std::shared_ptr<LightLinkActivity> activity, IdleReleasePolicy policy,
                           LightIds light_ids, Predicate is_on, Predicate has_pending_writes)
    : activity_(std::move(activity)),
      policy_(policy),
      light_ids_(std::move(light_ids)),
      is_on_(std::move(is_on)),
      has_pending_writes_(std::move(has_pending_writes)) {
  if (!activity_) throw ArgumentNullError("activity");
  if (!light_ids_) throw ArgumentNullError("lightIds");
  if (!is_on_) throw ArgumentNullError("isOn");
}

// Order matters: a policy that holds forever and pending writes both win over the background
// limit, while claims and keep-connected do not.
std::optional<Duration> LinkIdleGate::TimeUntilRelease() const {
  if (policy_.HoldsForever()) return std::nullopt;
  if (has_pending_writes_ && has_pending_writes_()) return std::nullopt;

  std::optional<Duration> verdict;
  const std::vector<std::string> ids = light_ids_();
  if (ids.empty()) {
    verdict = Duration::zero();
  } else {
    // The most recently used light decides: idle times of 30 s and never give 30 s.
    Duration smallest = Duration::max();
    bool claimed = false;
    for (const auto& id : ids) {
      const std::optional<Duration> idle = activity_->IdleSince(id);
      if (!idle) {
        claimed = true;
        break;
      }
      smallest = std::min(smallest, *idle);
    }
    if (claimed) {
      verdict.reset();
    } else if (smallest == Duration::max()) {
      // No light was ever used, so the release is due at once, even with keep-connected on.
      verdict = Duration::zero();
    } else if (activity_->KeepConnected()) {
      verdict.reset();
    } else {
      const Duration limit = is_on_() ? policy_.IdleWhenOn : policy_.IdleWhenOff;
      // A never-release limit holds the link for idleness, whichever of the two it is.
      if (!IdleReleasePolicy::IsNever(limit)) verdict = limit - smallest;
    }
  }

  // The background can only shorten the answer: 3 s away leaves 2 s even under a claim, but an
  // idle release due in 1 s stays at 1 s.
  if (const std::optional<Duration> away = activity_->BackgroundedFor()) {
    const Duration left = kBackgroundRelease - *away;
    if (!verdict || left < *verdict) return left;
  }
  return verdict;
}

bool LinkIdleGate::Carries(const std::optional<std::string>& light_id) const {
  if (!light_id) return true;
  const std::vector<std::string> ids = light_ids_();
  return std::find(ids.begin(), ids.end(), *light_id) != ids.end();
}

Task<bool> LinkIdleGate::WaitUntilReleaseDueAsync(CancellationToken link_ended,
                                                  CancellationToken cancellation) {
  if (!link_ended.CanBeCanceled()) throw ArgumentNullError("linkEnded");
  auto waker = std::make_shared<Waker>();
  Subscription woken =
      activity_->Woken().Subscribe([this, waker](const std::optional<std::string>& id) {
        if (Carries(id)) waker->Fire();
      });
  // Both tokens merely wake the loop; its checks turn the stop into false instead of an exception.
  CancellationRegistration on_cancel = cancellation.Register([waker] { waker->Fire(); });
  CancellationRegistration on_end = link_ended.Register([waker] { waker->Fire(); });
  IClock& clock = activity_->Clock();

  for (;;) {
    if (cancellation.IsCancellationRequested() || link_ended.IsCancellationRequested()) {
      co_return false;
    }
    Completion<> wake = waker->Fresh();
    // A stop that arrived between the check and the fresh signal would be lost otherwise.
    if (cancellation.IsCancellationRequested() || link_ended.IsCancellationRequested()) {
      co_return false;
    }
    // Computed after the signal is armed, so a command arriving from here on completes that signal
    // and the wait below returns for another pass.
    const std::optional<Duration> left = TimeUntilRelease();
    Duration delay = kInfinite;
    if (!left) {
      if (!policy_.HoldsForever()) {
        if (activity_->Backgrounded()) {
          // In the background only pending writes leave no answer under such a policy, and their
          // end fires no signal here, so it is polled.
          delay = kBackgroundRecheck;
        } else if (!IdleReleasePolicy::IsNever(policy_.IdleWhenOff)) {
          delay = policy_.IdleWhenOff;
        }
      }
    } else if (*left <= Duration::zero()) {
      co_return true;
    } else {
      delay = *left;
    }
    TimerHandle timer;
    if (delay != kInfinite) timer = clock.ScheduleAfter(delay, [wake] { wake.TrySetResult(); });
    co_await wake.Wait();
    // A pass woken early must not leave its timer behind.
    timer.Cancel();
  }
}

Task<bool> LinkIdleGate::WaitForDemandAsync(CancellationToken cancellation) {
  bool waited = false;
  for (;;) {
    cancellation.ThrowIfCancellationRequested();
    auto waker = std::make_shared<Waker>();
    Completion<> wake = waker->Fresh();
    // Subscribed before the check, so demand arriving between the check and the wait is not
    // missed. No timer is needed, as only new activity can end this wait.
    Subscription woken =
        activity_->Woken().Subscribe([this, waker](const std::optional<std::string>& id) {
          if (Carries(id)) waker->Fire();
        });
    const std::optional<Duration> left = TimeUntilRelease();
    if (!left || *left > Duration::zero()) co_return waited;
    co_await wake.Wait(cancellation);
    waited = true;
  }
}

}  // namespace lumora::core
