// An executor the test drives: handlers run only inside RunUntilIdle or AdvanceAndRun, on the
// test's own thread, in the order they were posted. With the virtual clock this makes waiters
// run in a known order and "nothing happened" exact; the outcome of a completion can be watched
// without blocking.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

// What a watched completion ended with, once it ended.
template <class T>
class Outcome {
 public:
  struct State {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
  };

  explicit Outcome(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool Done() const { return state_->done; }
  bool Failed() const { return state_->done && state_->error != nullptr; }
  std::exception_ptr Error() const { return state_->error; }
  // The value; throws when not done or failed.
  const auto& Value() const {
    if (state_->error) std::rethrow_exception(state_->error);
    return state_->value.value();
  }

 private:
  std::shared_ptr<State> state_;
};

class TestExecutor {
 public:
  TestExecutor();
  TestExecutor(const TestExecutor&) = delete;
  TestExecutor& operator=(const TestExecutor&) = delete;

  core::Executor Get() { return io_.get_executor(); }
  boost::asio::io_context& Context() { return io_; }

  // Runs every ready handler, including those they post, until none is left; answers how many
  // ran. Bounded: a handler that keeps re-posting itself stops it after `limit` handlers.
  std::size_t RunUntilIdle(std::size_t limit = 1'000'000);

  // Moves the clock forward in steps, firing each timer at its own time and running what it
  // readied before time moves on; answers how many handlers ran.
  std::size_t AdvanceAndRun(VirtualClock& clock, core::Duration d);

  // Watches a completion from a coroutine on this executor; drain to see its outcome.
  template <class T>
  Outcome<T> Observe(core::Completion<T> completion) {
    auto state = std::make_shared<typename Outcome<T>::State>();
    core::Spawn(Get(), Fill(std::move(completion), state), [](std::exception_ptr) {});
    return Outcome<T>(state);
  }

  // Starts a task on this executor without draining; drain to see its outcome.
  template <class T>
  Outcome<T> Start(core::Task<T> task) {
    core::Completion<T> done;
    core::Spawn(Get(), std::move(task), [done](std::exception_ptr e, auto... value) {
      if (e) {
        done.TrySetException(e);
      } else {
        done.TrySetResult(std::move(value)...);
      }
    });
    return Observe(done);
  }

  // Runs a task to its end on this executor; throws when it does not end while draining.
  template <class T>
  T Run(core::Task<T> task) {
    Outcome<T> outcome = Start(std::move(task));
    RunUntilIdle();
    if (!outcome.Done()) throw std::logic_error("the task did not end");
    if constexpr (!std::is_void_v<T>) {
      return outcome.Value();
    } else {
      if (outcome.Error()) std::rethrow_exception(outcome.Error());
    }
  }

 private:
  template <class T>
  static core::Task<void> Fill(core::Completion<T> completion,
                               std::shared_ptr<typename Outcome<T>::State> state) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await completion.Wait();
        state->value.emplace(true);
      } else {
        state->value.emplace(co_await completion.Wait());
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
  }

  boost::asio::io_context io_;
};

}  // namespace lumora::testing
