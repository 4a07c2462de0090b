// A value that arrives once and that any number of tasks wait for; waiters resume by posting,
// never inside the call that sets the value. Used on the bridge's I/O thread only.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "bridge/cancellation.h"
#include "bridge/waker.h"

namespace lumora::bridge {

template <class T = std::monostate>
class Completion {
 public:
  explicit Completion(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // The first value wins; later ones are ignored and answer false.
  bool TrySet(T value = T{}) {
    if (value_) return false;
    value_ = std::move(value);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : waiters) waiter->Wake();
    return true;
  }

  bool IsSet() const { return value_.has_value(); }

  // The value, once set; throws Canceled when `token` is cancelled first.
  boost::asio::awaitable<T> Wait(CancelToken token) {
    if (value_) co_return *value_;
    token.ThrowIfCancelled();
    auto waker = Waker::Make(executor_);
    waiters_.push_back(waker);
    {
      auto registration = token.Register([waker] { waker->Wake(); });
      co_await waker->Wait();
    }
    if (value_) co_return *value_;
    std::erase(waiters_, waker);
    throw Canceled();
  }

 private:
  boost::asio::any_io_executor executor_;
  std::optional<T> value_;
  std::vector<std::shared_ptr<Waker>> waiters_;
};

}  // namespace lumora::bridge
