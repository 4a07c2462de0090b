/*
 * Starts the members on the caller's executor and lets their completion handlers record the
 * outcomes, while the caller waits on a single Completion.
 */
#include "engine/base/runtime/when.h"

#include <stdexcept>

namespace lumora::core {

Task<void> WhenAll(std::vector<Task<void>> tasks) {
  struct Shared {
    std::mutex mu;
    std::size_t remaining;
    std::vector<std::exception_ptr> errors;
    Completion<> all;
  };
  if (tasks.empty()) co_return;
  auto ex = co_await boost::asio::this_coro::executor;
  auto sh = std::make_shared<Shared>();
  // The full count and all error slots are set before the first member starts, since one may end
  // while others are still being started.
  sh->remaining = tasks.size();
  sh->errors.resize(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Spawn(ex, std::move(tasks[i]), [sh, i](std::exception_ptr e) {
      bool last;
      {
        std::lock_guard lock(sh->mu);
        sh->errors[i] = e;
        last = --sh->remaining == 0;
      }
      if (last) sh->all.TrySetResult();
    });
  }
  co_await sh->all.Wait();
  for (auto& e : sh->errors) {
    if (e) std::rethrow_exception(e);
  }
}

Task<WhenAnyResult> WhenAny(std::vector<Task<void>> tasks) {
  if (tasks.empty()) throw std::invalid_argument("WhenAny needs at least one task");
  auto ex = co_await boost::asio::this_coro::executor;
  Completion<WhenAnyResult> first;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // Each handler owns a copy of the completion, so members that finish after WhenAny has
    // returned still have a valid one.
    Spawn(ex, std::move(tasks[i]), [first, i](std::exception_ptr e) {
      first.TrySetResult(WhenAnyResult{i, e});
    });
  }
  co_return co_await first.Wait();
}

}  // namespace lumora::core
