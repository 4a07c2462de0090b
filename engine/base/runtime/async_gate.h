// A one-permit asynchronous semaphore. Waiters get the permit in arrival order and are resumed by
// posting; a cancelled waiter leaves the queue without taking the permit.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class AsyncGate {
  struct State;

 public:
  // Holds the permit; releasing hands it to the next waiter.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& o) noexcept : state_(std::move(o.state_)) {}
    Lease& operator=(Lease&& o) noexcept {
      if (this != &o) {
        Release();
        state_ = std::move(o.state_);
      }
      return *this;
    }
    ~Lease() { Release(); }
    void Release();
    bool Held() const { return state_ != nullptr; }

   private:
    friend class AsyncGate;
    explicit Lease(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
  };

  AsyncGate();
  Task<Lease> AcquireAsync(CancellationToken token = {});
  std::optional<Lease> TryAcquire();
  bool IsHeld() const;

 private:
  struct State {
    std::mutex mu;
    bool held = false;
    std::deque<Completion<>> queue;
  };
  std::shared_ptr<State> state_;
};

}  // namespace lumora::core
