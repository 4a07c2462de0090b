// Cancellation: one source/token pair used everywhere an operation can be stopped.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/base/runtime/task.h"

namespace lumora::core {

class IClock;

// Thrown by an operation that stopped because its token was cancelled.
class OperationCanceled : public std::runtime_error {
 public:
  OperationCanceled() : std::runtime_error("The operation was canceled.") {}
};

// Whether a caught failure is an OperationCanceled; false for none.
bool IsCancellation(const std::exception_ptr& failure);

namespace detail {
struct CancelState;
}

// Keeps a callback registered with a token; destroying it unregisters. A callback that is already
// running on another thread may still finish after the registration is gone, so callbacks hold
// what they touch by shared ownership.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  CancellationRegistration(CancellationRegistration&& o) noexcept { *this = std::move(o); }
  CancellationRegistration& operator=(CancellationRegistration&& o) noexcept;
  CancellationRegistration(const CancellationRegistration&) = delete;
  CancellationRegistration& operator=(const CancellationRegistration&) = delete;
  ~CancellationRegistration() { Reset(); }
  void Reset();

 private:
  std::weak_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

// Observes cancellation. A default token is never cancelled.
class CancellationToken {
 public:
  CancellationToken() = default;
  bool IsCancellationRequested() const;
  bool CanBeCanceled() const { return state_ != nullptr; }
  void ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceled();
  }
  // Runs fn once when cancellation is requested, on the cancelling thread; at once (inline) when
  // already cancelled. Keep fn short and never block in it.
  [[nodiscard]] CancellationRegistration Register(std::function<void()> fn) const;

  static CancellationToken None() { return {}; }

 private:
  friend class CancellationSource;
  explicit CancellationToken(std::shared_ptr<detail::CancelState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::CancelState> state_;
};

// Requests cancellation. Copies share one state.
class CancellationSource {
 public:
  CancellationSource();
  // A source that is also cancelled when any of the given tokens is.
  static CancellationSource Linked(std::initializer_list<CancellationToken> tokens);
  static CancellationSource Linked(const std::vector<CancellationToken>& tokens);

  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const;
  void Cancel() const;
  // Cancels after the duration on the given clock, unless cancelled before. kInfinite: never.
  void CancelAfter(IClock& clock, Duration after) const;

 private:
  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace lumora::core
