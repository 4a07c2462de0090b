/*
 * Suspends a coroutine until a clock timer fires or a token is cancelled. The timer and
 * cancellation callbacks share one heap-held state, and the first to complete it takes the handler
 * and posts it to the waiter's executor. An error code carries the outcome back to the coroutine,
 * which turns it into an exception or, in the bool variant, false.
 */
#include "engine/base/runtime/delay.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <optional>

namespace lumora::core {
namespace {

using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

struct DelayOp {
  std::mutex mu;
  bool done = false;
  Executor ex;
  std::optional<Handler> handler;
  TimerHandle timer;
  CancellationRegistration reg;

  void Complete(boost::system::error_code ec) {
    std::optional<Handler> h;
    CancellationRegistration r;
    {
      std::lock_guard lock(mu);
      // Both callbacks may get here; the handler can be moved out and invoked only once.
      if (done) return;
      done = true;
      h = std::move(handler);
      r = std::move(reg);
    }
    r.Reset();
    boost::asio::post(ex, [h = std::move(*h), ec]() mutable { std::move(h)(ec); });
  }
};

}  // namespace

Task<void> Delay(IClock& clock, Duration d, CancellationToken token) {
  token.ThrowIfCancellationRequested();
  // The token is checked first, so a zero delay with a cancelled token still throws.
  if (d <= Duration::zero()) co_return;
  auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
  // No structured binding here: g++ 12 mishandles them across co_await.
  const auto outcome =
      co_await boost::asio::async_initiate<decltype(use_tuple), void(boost::system::error_code)>(
          [&clock, d, token](auto h) {
            // The timer may fire and resume the waiter before this returns, destroying the
            // captures; keep what is still needed on the stack.
            auto tok = token;
            auto op = std::make_shared<DelayOp>();
            op->ex = boost::asio::get_associated_executor(h);
            op->handler.emplace(std::move(h));
            op->timer = clock.ScheduleAfter(d, [op] { op->Complete({}); });
            // Registered after the timer is stored, since a token already cancelled runs this
            // callback at once and it uses the timer.
            auto reg = tok.Register([op] {
              if (op->timer.Cancel()) op->Complete(boost::asio::error::operation_aborted);
            });
            std::lock_guard lock(op->mu);
            // If already completed, nobody would take the registration out again, so the local one
            // drops it after the lock is released.
            if (!op->done) op->reg = std::move(reg);
          },
          use_tuple);
  if (std::get<0>(outcome)) throw OperationCanceled();
}

Task<bool> TryDelay(IClock& clock, Duration d, CancellationToken token) {
  try {
    co_await Delay(clock, d, token);
    co_return true;
  } catch (const OperationCanceled&) {
    co_return false;
  }
}

}  // namespace lumora::core
