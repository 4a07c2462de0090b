// Runs blocking device work on the executor handed in for it (the runtime's blocking pool) and
// resumes the caller on its own executor with the result or the failure.
#pragma once

#include <boost/asio/post.hpp>
#include <exception>
#include <type_traits>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::hid {

template <class F>
core::Task<std::invoke_result_t<F>> RunBlocking(core::Executor blocking, F fn) {
  using R = std::invoke_result_t<F>;
  core::Completion<R> done;
  boost::asio::post(blocking, [done, fn = std::move(fn)]() mutable {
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

}  // namespace lumora::hid
