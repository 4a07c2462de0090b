// A single-threaded executor on virtual time for the Tuya driver's tests: Run() runs every
// ready handler until nothing is left, Advance() moves the clock timer by timer and runs what
// each timer woke, so "nothing happened" is exact and no test sleeps.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <stdexcept>

#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class TuyaTestLoop {
 public:
  core::Executor Executor() { return io_.get_executor(); }
  VirtualClock& Clock() { return clock_; }

  void Run() {
    for (int i = 0; i < 100000; ++i) {
      io_.restart();
      if (io_.poll() == 0) return;
    }
    throw std::runtime_error("the loop never went idle");
  }

  void Advance(core::Duration d) {
    const core::TimePoint target = clock_.Now() + d;
    Run();
    while (const auto next = clock_.NextDue()) {
      if (*next > target) break;
      clock_.AdvanceTo(*next);
      Run();
    }
    clock_.AdvanceTo(target);
    Run();
  }

  // Runs the task to its end on the loop, advancing time only when told by `step`.
  template <class T>
  T Await(core::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    core::Spawn(Executor(), std::move(task), [&](std::exception_ptr e, auto... value) {
      error = e;
      if constexpr (!std::is_void_v<T>) {
        if (!e) result.emplace(std::move(value)...);
      }
      done = true;
    });
    Run();
    if (!done) throw std::runtime_error("the task did not finish on the idle loop");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
  }

 private:
  boost::asio::io_context io_;
  VirtualClock clock_;
};

}  // namespace lumora::testing
