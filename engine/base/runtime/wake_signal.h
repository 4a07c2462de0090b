// The wake signal of a connection's service loop: a counting semaphore that carries no data. A
// release only makes the loop look at its queue again.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class WakeSignal {
 public:
  void Release();
  // True when a release was taken, false when the time ran out first; OperationCanceled when the
  // token fires first.
  Task<bool> WaitAsync(IClock& clock, Duration timeout, CancellationToken token);
  // Waits with no time limit, so no clock is needed.
  Task<void> WaitAsync(CancellationToken token);

 private:
  std::mutex mu_;
  std::int64_t count_ = 0;
  std::optional<Completion<>> waiter_;
};

}  // namespace lumora::core
