// The engine's thread pools: a small I/O pool that runs every coroutine, and a blocking pool for
// file and device work that must never hold an I/O thread.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <exception>
#include <memory>
#include <type_traits>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class Runtime {
 public:
  // io_threads 0 picks a small pool from the core count.
  explicit Runtime(std::size_t io_threads = 0, std::size_t blocking_threads = 2);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor GetExecutor() const;
  // A strand over the I/O pool: handlers on it never run concurrently.
  Executor MakeStrand() const;
  Executor BlockingExecutor() const;

  // Runs fn on the blocking pool and resumes the caller on its own executor with the result.
  template <class F>
  Task<std::invoke_result_t<F>> RunBlocking(F fn);

  // Stops both pools and joins their threads; work not yet run is dropped.
  void Shutdown();

 private:
  boost::asio::thread_pool io_;
  boost::asio::thread_pool blocking_;
};

// Runs fn on `ex` (a blocking pool, or a thread of its own) and resumes the caller on its own
// executor with the result, or with the exception fn threw.
template <class F>
Task<std::invoke_result_t<F>> RunOn(Executor ex, F fn) {
  using R = std::invoke_result_t<F>;
  Completion<R> done;
  boost::asio::post(ex, [done, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        done.TrySetResult();
      } else {
        done.TrySetResult(fn());
      }
    } catch (...) {
      done.TrySetException(std::current_exception());
    }
  });
  co_return co_await done.Wait();
}

template <class F>
Task<std::invoke_result_t<F>> Runtime::RunBlocking(F fn) {
  return RunOn(BlockingExecutor(), std::move(fn));
}

// Runs a task to its end from a thread outside the pools (an `lm_` export, a test). Never call it
// on an I/O pool thread: it would wait for itself.
template <class T>
T BlockOn(const Executor& ex, Task<T> task) {
  return Spawn(ex, std::move(task), boost::asio::use_future).get();
}

}  // namespace lumora::core
