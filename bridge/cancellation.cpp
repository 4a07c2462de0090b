/*
 * Lets a source, its tokens and their registrations share one CancelState, which turns cancelled
 * once and then runs its callbacks. Sources and tokens own the state, while registrations, parent
 * links and the timer hold it weakly and do nothing once it is gone. Callbacks run with no state
 * lock held, because they may call back into this code.
 */
#include "bridge/cancellation.h"

#include <utility>

namespace lumora::bridge {

namespace detail {

struct CancelState {
  std::mutex mutex;
  bool cancelled = false;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  // Registrations with the parents of a linked source; they end with the source.
  std::vector<CancelRegistration> links;

  void Cancel() {
    std::map<std::uint64_t, std::function<void()>> to_run;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
      cancelled = true;
      // Emptying the map under the lock settles which callbacks run. A Reset arriving after this
      // finds no entry, so it neither stops its callback nor waits for it to finish.
      to_run.swap(callbacks);
    }
    for (auto& [id, callback] : to_run) callback();
  }
};

}  // namespace detail

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancelRegistration::Reset() {
  if (auto state = state_.lock()) {
    std::function<void()> dropped;  // destroyed outside the lock
    std::lock_guard lock(state->mutex);
    auto it = state->callbacks.find(id_);
    if (it != state->callbacks.end()) {
      dropped = std::move(it->second);
      state->callbacks.erase(it);
    }
  }
  state_.reset();
  id_ = 0;
}

bool CancelToken::IsCancelled() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

void CancelToken::ThrowIfCancelled() const {
  if (IsCancelled()) throw Canceled();
}

CancelRegistration CancelToken::Register(std::function<void()> callback) const {
  if (!state_) return {};
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) {
      auto id = state_->next_id++;
      state_->callbacks.emplace(id, std::move(callback));
      return CancelRegistration(state_, id);
    }
  }
  // Reached only when the token was already cancelled. The callback has not been moved from on
  // this path, and the lock is released by now.
  callback();
  return {};
}

CancelSource::CancelSource() : state_(std::make_shared<detail::CancelState>()) {}

CancelSource CancelSource::Linked(const std::vector<CancelToken>& parents) {
  CancelSource source;
  std::weak_ptr<detail::CancelState> weak = source.state_;
  std::vector<CancelRegistration> links;
  for (const auto& parent : parents) {
    links.push_back(parent.Register([weak] {
      if (auto state = weak.lock()) state->Cancel();
    }));
  }
  // Taken only after the loop: a parent that is already cancelled runs its callback inside
  // Register, which locks this same mutex through Cancel.
  std::lock_guard lock(source.state_->mutex);
  source.state_->links = std::move(links);
  return source;
}

CancelSource::~CancelSource() {
  if (timer_) timer_->cancel();
  // A moved-from source has no state. Otherwise the links are swapped out under the lock and
  // destroyed after it, since each one locks its parent's state; tokens that outlive the source
  // stop following the parents here.
  if (state_) {
    std::vector<CancelRegistration> links;
    {
      std::lock_guard lock(state_->mutex);
      links.swap(state_->links);
    }
  }
}

bool CancelSource::IsCancelled() const { return Token().IsCancelled(); }

void CancelSource::Cancel() { state_->Cancel(); }

void CancelSource::CancelAfter(const boost::asio::any_io_executor& executor,
                               std::chrono::steady_clock::duration limit) {
  timer_ = std::make_unique<boost::asio::steady_timer>(executor, limit);
  std::weak_ptr<detail::CancelState> weak = state_;
  timer_->async_wait([weak](const boost::system::error_code& error) {
    if (error) return;  // the source went first
    if (auto state = weak.lock()) state->Cancel();
  });
}

}  // namespace lumora::bridge
