/*
 * Passes one slot from holder to holder: Acquire takes it at once or queues a waiter, and Release,
 * run when a lease is destroyed or overwritten, hands it to the front waiter. held_ stays true
 * through that handover, so a task asking between the grant and the waiter's resumption has to
 * queue.
 */
#include "bridge/async_gate.h"

#include <algorithm>

namespace lumora::bridge {

AsyncGate::Lease& AsyncGate::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    if (gate_) gate_->Release();
    gate_ = std::exchange(other.gate_, nullptr);
  }
  return *this;
}

AsyncGate::Lease::~Lease() {
  if (gate_) gate_->Release();
}

boost::asio::awaitable<AsyncGate::Lease> AsyncGate::Acquire(CancelToken token) {
  if (!held_ && queue_.empty()) {
    held_ = true;
    co_return Lease(this);
  }
  token.ThrowIfCancelled();
  auto waiter = std::make_shared<Waiter>();
  waiter->waker = Waker::Make(executor_);
  queue_.push_back(waiter);
  {
    auto registration = token.Register([waker = waiter->waker] { waker->Wake(); });
    co_await waiter->waker->Wait();
  }
  // A slot handed over before the cancellation arrived is kept: the caller owns it now.
  if (waiter->granted) co_return Lease(this);
  // Woken without a grant means cancelled; if the entry stayed queued, Release would later grant
  // the slot to a task that had already left.
  std::erase(queue_, waiter);
  throw Canceled();
}

void AsyncGate::Release() {
  if (queue_.empty()) {
    held_ = false;
    return;
  }
  auto next = queue_.front();
  queue_.pop_front();
  next->granted = true;
  next->waker->Wake();
}

}  // namespace lumora::bridge
