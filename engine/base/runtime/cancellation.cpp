/*
 * Implements cancellation on one CancelState shared by a source, its copies and its tokens.
 * Register stores a callback under a fresh id, and Cancel sets the flag, takes the callbacks and
 * runs them. Registrations and timer callbacks hold the state weakly, so they do not keep it
 * alive. A linked source is a callback registered with its parents, so cancellation travels from
 * parent to child.
 */
#include "engine/base/runtime/cancellation.h"

#include <mutex>
#include <utility>

#include "engine/base/runtime/clock.h"

namespace lumora::core {

bool IsCancellation(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const OperationCanceled&) {
    return true;
  } catch (...) {
    return false;
  }
}

namespace detail {

struct CancelState : std::enable_shared_from_this<CancelState> {
  std::mutex mu;
  bool cancelled = false;
  // Incremented before use, so ids start at 1 and 0 is left for an empty registration.
  std::uint64_t next_id = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
  // Links to parents and a pending CancelAfter timer live as long as the source.
  std::vector<CancellationRegistration> parent_links;
  TimerHandle after_timer;

  // The timer would find nothing left to cancel; it leaves the clock's queue with the source.
  ~CancelState() { after_timer.Cancel(); }

  void Cancel() {
    decltype(callbacks) run;
    {
      std::lock_guard lock(mu);
      if (cancelled) return;
      // Flag and swap share one lock with Register, so a racing callback is either in the swapped
      // list or sees the flag and runs at once.
      cancelled = true;
      run.swap(callbacks);
    }
    // Runs in registration order with mu free, so a callback may query the token or reset a
    // registration without deadlock.
    for (auto& [id, fn] : run) fn();
  }
};

}  // namespace detail

CancellationRegistration& CancellationRegistration::operator=(
    CancellationRegistration&& o) noexcept {
  if (this != &o) {
    // Overwriting a live registration would leave its callback registered with no way to remove
    // it.
    Reset();
    state_ = std::move(o.state_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

void CancellationRegistration::Reset() {
  if (auto s = state_.lock()) {
    std::function<void()> drop;  // destroyed outside the lock
    {
      std::lock_guard lock(s->mu);
      auto& cbs = s->callbacks;
      for (auto it = cbs.begin(); it != cbs.end(); ++it) {
        if (it->first == id_) {
          drop = std::move(it->second);
          cbs.erase(it);
          break;
        }
      }
    }
  }
  state_.reset();
  id_ = 0;
}

bool CancellationToken::IsCancellationRequested() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mu);
  return state_->cancelled;
}

CancellationRegistration CancellationToken::Register(std::function<void()> fn) const {
  if (!state_ || !fn) return {};
  {
    std::lock_guard lock(state_->mu);
    if (!state_->cancelled) {
      const auto id = ++state_->next_id;
      state_->callbacks.emplace_back(id, std::move(fn));
      return CancellationRegistration(state_, id);
    }
  }
  // Reached when cancellation has already come; there is nothing to unregister, so the
  // registration is empty.
  fn();
  return {};
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancelState>()) {}

CancellationSource CancellationSource::Linked(std::initializer_list<CancellationToken> tokens) {
  return Linked(std::vector<CancellationToken>(tokens));
}

CancellationSource CancellationSource::Linked(const std::vector<CancellationToken>& tokens) {
  CancellationSource src;
  std::weak_ptr<detail::CancelState> weak = src.state_;
  for (const auto& t : tokens) {
    auto reg = t.Register([weak] {
      if (auto s = weak.lock()) s->Cancel();
    });
    // Locked only after Register returns: a parent already cancelled runs the callback inline, and
    // that locks this same mutex in Cancel.
    std::lock_guard lock(src.state_->mu);
    src.state_->parent_links.push_back(std::move(reg));
  }
  return src;
}

bool CancellationSource::IsCancellationRequested() const {
  std::lock_guard lock(state_->mu);
  return state_->cancelled;
}

void CancellationSource::Cancel() const { state_->Cancel(); }

void CancellationSource::CancelAfter(IClock& clock, Duration after) const {
  // Returns before touching after_timer, so a limit set earlier stays armed.
  if (after == kInfinite) return;
  std::weak_ptr<detail::CancelState> weak = state_;
  auto timer = clock.ScheduleAfter(after, [weak] {
    if (auto s = weak.lock()) s->Cancel();
  });
  TimerHandle previous;
  {
    std::lock_guard lock(state_->mu);
    previous = std::exchange(state_->after_timer, timer);
  }
  // The newest limit replaces the last: 5s followed by 30s cancels after 30s, unless the first
  // timer has already fired.
  previous.Cancel();
}

}  // namespace lumora::core
