// A counting semaphore for coroutines: a fixed number of slots, waiters served first come, first
// served. A waiter cancelled as its slot was handed over gives the slot back.
#pragma once

#include <deque>
#include <mutex>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class AsyncSlots {
 public:
  explicit AsyncSlots(int count) : free_(count) {}

  // Takes a slot; OperationCanceled when the token fires first.
  Task<void> AcquireAsync(CancellationToken token);
  void Release();

 private:
  std::mutex mu_;
  int free_;
  std::deque<Completion<>> waiters_;
};

}  // namespace lumora::core
