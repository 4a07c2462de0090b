// A one-slot lock for tasks: waiters take the slot in the order they asked for it, and a
// cancelled wait leaves the queue. Used on the bridge's I/O thread only.
#pragma once

#include <deque>
#include <memory>
#include <utility>

#include "bridge/cancellation.h"
#include "bridge/waker.h"

namespace lumora::bridge {

class AsyncGate {
 public:
  // Holds the slot until destroyed.
  class Lease {
   public:
    Lease() = default;
    explicit Lease(AsyncGate* gate) : gate_(gate) {}
    Lease(Lease&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

   private:
    AsyncGate* gate_ = nullptr;
  };

  explicit AsyncGate(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  boost::asio::awaitable<Lease> Acquire(CancelToken token);

 private:
  struct Waiter {
    std::shared_ptr<Waker> waker;
    bool granted = false;
  };

  void Release();

  boost::asio::any_io_executor executor_;
  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> queue_;
};

}  // namespace lumora::bridge
