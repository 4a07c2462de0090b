#include "engine/base/runtime/async_gate.h"

namespace lumora::core {

AsyncGate::AsyncGate() : state_(std::make_shared<State>()) {}

void AsyncGate::Lease::Release() {
  auto s = std::move(state_);
  if (!s) return;
  // Hand the permit straight to the first waiter that still wants it.
  for (;;) {
    Completion<> next;
    {
      std::lock_guard lock(s->mu);
      if (s->queue.empty()) {
        s->held = false;
        return;
      }
      next = s->queue.front();
      s->queue.pop_front();
    }
    if (next.TrySetResult()) return;
  }
}

std::optional<AsyncGate::Lease> AsyncGate::TryAcquire() {
  std::lock_guard lock(state_->mu);
  if (state_->held) return std::nullopt;
  state_->held = true;
  return Lease(state_);
}

bool AsyncGate::IsHeld() const {
  std::lock_guard lock(state_->mu);
  return state_->held;
}

Task<AsyncGate::Lease> AsyncGate::AcquireAsync(CancellationToken token) {
  token.ThrowIfCancellationRequested();
  Completion<> granted;
  {
    std::lock_guard lock(state_->mu);
    if (!state_->held) {
      state_->held = true;
      co_return Lease(state_);
    }
    state_->queue.push_back(granted);
  }
  // A cancelled waiter claims its own completion first, so the releaser skips it; if the permit
  // was handed over before the cancellation, the waiter owns it and returns it.
  auto reg = token.Register(
      [granted] { granted.TrySetException(std::make_exception_ptr(OperationCanceled())); });
  try {
    co_await granted.Wait();
  } catch (const OperationCanceled&) {
    std::lock_guard lock(state_->mu);
    std::erase_if(state_->queue, [&](const Completion<>& c) { return c.SameAs(granted); });
    throw;
  }
  co_return Lease(state_);
}

}  // namespace lumora::core
