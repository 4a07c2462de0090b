// A one-shot result that coroutines can wait for (a task completion source). Waiters are always
// resumed by posting to their own executor, never inline on the completing thread or inside its
// lock. Copies share one state, so a const copy can still complete it (like a handle).
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {
namespace detail {

// Waiters that are resumed with an error code: success, or operation_aborted when cancelled.
class WaiterList {
 public:
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code)>;

  struct Waiter {
    std::uint64_t id;
    Executor ex;
    Handler handler;
    CancellationRegistration reg;
  };

  static void Resume(Waiter w, boost::system::error_code ec) {
    w.reg.Reset();
    boost::asio::post(w.ex, [h = std::move(w.handler), ec]() mutable { std::move(h)(ec); });
  }
};

template <class T>
struct CompletionState {
  std::mutex mu;
  bool done = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  std::uint64_t next_id = 0;
  // A list, not a vector: erasing from a vector move-assigns the waiters behind, and Boost 1.81's
  // any_completion_handler recurses without end in its move assignment.
  std::list<WaiterList::Waiter> waiters;

  // Resolves once; false when already resolved.
  template <class Fill>
  bool Resolve(Fill fill) {
    std::list<WaiterList::Waiter> wake;
    {
      std::lock_guard lock(mu);
      if (done) return false;
      done = true;
      fill(*this);
      wake.swap(waiters);
    }
    for (auto& w : wake) WaiterList::Resume(std::move(w), {});
    return true;
  }

  // An awaitable that suspends until resolved or cancelled and answers the error code. Not a
  // coroutine itself: the state travels inside the initiation, by value.
  static auto WaitCode(std::shared_ptr<CompletionState> s, CancellationToken token) {
    auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
    return boost::asio::async_initiate<decltype(use_tuple), void(boost::system::error_code)>(
        [s, token](auto h) {
          // Once the handler is published the waiter may resume elsewhere and destroy this
          // lambda's captures, so work on stack copies from here on.
          auto st_keep = s;
          auto tok = token;
          Executor ex = boost::asio::get_associated_executor(h);
          std::unique_lock lock(st_keep->mu);
          if (st_keep->done) {
            lock.unlock();
            WaiterList::Resume({0, ex, WaiterList::Handler(std::move(h)), {}}, {});
            return;
          }
          const std::uint64_t id = ++st_keep->next_id;
          st_keep->waiters.push_back({id, ex, WaiterList::Handler(std::move(h)), {}});
          lock.unlock();
          std::weak_ptr<CompletionState> weak = st_keep;
          auto reg = tok.Register([weak, id] {
            auto st = weak.lock();
            if (!st) return;
            std::optional<WaiterList::Waiter> w;
            {
              std::lock_guard l(st->mu);
              for (auto it = st->waiters.begin(); it != st->waiters.end(); ++it) {
                if (it->id == id) {
                  w.emplace(std::move(*it));
                  st->waiters.erase(it);
                  break;
                }
              }
            }
            if (w) WaiterList::Resume(std::move(*w), boost::asio::error::operation_aborted);
          });
          std::lock_guard l(st_keep->mu);
          for (auto& w : st_keep->waiters) {
            if (w.id == id) {
              w.reg = std::move(reg);
              break;
            }
          }
        },
        use_tuple);
  }
};

}  // namespace detail

template <class T = void>
class Completion {
 public:
  Completion() : state_(std::make_shared<detail::CompletionState<T>>()) {}

  template <class U = T>
  requires(!std::is_void_v<U>) bool TrySetResult(U value) const {
    return state_->Resolve([&](auto& s) { s.value.emplace(std::move(value)); });
  }
  template <class U = T>
  requires std::is_void_v<U>
  bool TrySetResult() const {
    return state_->Resolve([](auto& s) { s.value.emplace(true); });
  }
  bool TrySetException(std::exception_ptr e) const {
    return state_->Resolve([&](auto& s) { s.error = std::move(e); });
  }
  template <class... A>
  void SetResult(A&&... a) const {
    if (!TrySetResult(std::forward<A>(a)...)) throw std::logic_error("completion already set");
  }
  void SetException(std::exception_ptr e) const {
    if (!TrySetException(std::move(e))) throw std::logic_error("completion already set");
  }

  bool SameAs(const Completion& o) const { return state_ == o.state_; }

  bool IsCompleted() const {
    std::lock_guard lock(state_->mu);
    return state_->done;
  }

  // Waits for the result; rethrows a stored exception; OperationCanceled when `token` fires first
  // (the completion itself is left as it is).
  Task<T> Wait(CancellationToken token = {}) const { return WaitOn(state_, std::move(token)); }

 private:
  // Static, holding the state by value: the coroutine may start after this handle is gone.
  static Task<T> WaitOn(std::shared_ptr<detail::CompletionState<T>> s, CancellationToken token) {
    // No structured binding here: g++ 12 mishandles them across co_await.
    const auto outcome = co_await detail::CompletionState<T>::WaitCode(s, std::move(token));
    if (std::get<0>(outcome)) throw OperationCanceled();
    std::lock_guard lock(s->mu);
    if (s->error) std::rethrow_exception(s->error);
    if constexpr (!std::is_void_v<T>) co_return *s->value;
  }

  std::shared_ptr<detail::CompletionState<T>> state_;
};

}  // namespace lumora::core
