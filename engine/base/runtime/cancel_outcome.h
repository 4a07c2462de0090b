// The hand-written "a cancellation goes on, anything else is handled here" catch blocks in one
// place. Each awaits its work and tells a cancellation apart from a failure: the caller's
// cancellation always goes on as it came; a cancellation the caller did not ask for (the work's
// own time limit) is the answer.
#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

// The work's failure, none when it ended; every cancellation goes on.
inline Task<std::exception_ptr> FailureOf(Task<void> work) {
  std::exception_ptr failure;
  try {
    co_await std::move(work);
  } catch (...) {
    failure = std::current_exception();
  }
  if (IsCancellation(failure)) std::rethrow_exception(failure);
  co_return failure;
}

// The work's result, none when it was cancelled other than by `caller` (its own limit ran out).
template <class T>
Task<std::optional<T>> WithinLimit(Task<T> work, CancellationToken caller) {
  try {
    co_return co_await std::move(work);
  } catch (const OperationCanceled&) {
    if (caller.IsCancellationRequested()) throw;
  }
  co_return std::nullopt;
}

// The work's result, none when it was cancelled.
template <class T>
Task<std::optional<T>> UnlessCancelled(Task<T> work) {
  return WithinLimit(std::move(work), {});
}

// Whether the work ended before it was cancelled other than by `caller`; its result is dropped.
template <class T>
Task<bool> EndedWithinLimit(Task<T> work, CancellationToken caller) {
  try {
    co_await std::move(work);
    co_return true;
  } catch (const OperationCanceled&) {
    if (caller.IsCancellationRequested()) throw;
  }
  co_return false;
}

// Whether the work ended; a cancellation, whoever asked for it, only ends the wait.
template <class T>
Task<bool> EndedUnlessCancelled(Task<T> work) {
  return EndedWithinLimit(std::move(work), {});
}

}  // namespace lumora::core
