// The wake-up slot of one suspended task: Wake resumes it by posting, also when it comes before
// the task has started to wait, and an optional deadline wakes it on its own.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>

namespace lumora::bridge {

class Waker : public std::enable_shared_from_this<Waker> {
 public:
  explicit Waker(
      const boost::asio::any_io_executor& executor,
      std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max())
      : timer_(executor, deadline) {}

  static std::shared_ptr<Waker> Make(const boost::asio::any_io_executor& executor) {
    return std::make_shared<Waker>(executor);
  }

  // Safe from any thread: the wake-up itself runs on the waker's executor.
  void Wake() {
    boost::asio::dispatch(timer_.get_executor(), [self = shared_from_this()] {
      self->woken_ = true;
      self->timer_.cancel();
    });
  }

  bool Woken() const { return woken_; }

  // True when woken, false when the deadline passed first.
  boost::asio::awaitable<bool> Wait() {
    while (!woken_) {
      boost::system::error_code error;
      co_await timer_.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
      if (!error && !woken_) co_return false;
    }
    co_return true;
  }

 private:
  boost::asio::steady_timer timer_;
  bool woken_ = false;
};

}  // namespace lumora::bridge
