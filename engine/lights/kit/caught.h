// A step's result or whatever it threw (a cancellation too), kept for a coroutine that must await
// more before it handles the failure: a coroutine cannot await inside a catch block.
#pragma once

#include <exception>
#include <utility>

#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

// `value` stays default-made when the step failed.
template <class T>
struct Caught {
  T value{};
  std::exception_ptr failure;
};

template <class T>
core::Task<Caught<T>> CatchAsync(core::Task<T> step) {
  Caught<T> caught;
  try {
    caught.value = co_await std::move(step);
  } catch (...) {
    caught.failure = std::current_exception();
  }
  co_return caught;
}

}  // namespace lumora::lights::kit
