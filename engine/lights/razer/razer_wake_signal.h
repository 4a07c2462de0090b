// The wake signal of a Razer connection's service loop: a counting semaphore that carries no
// data. A release only makes the loop look at its queue again.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::razer {

class RazerWakeSignal {
 public:
  void Release();
  // True when a release was taken, false when the time ran out first; OperationCanceled when the
  // token fires first.
  core::Task<bool> WaitAsync(core::IClock& clock, core::Duration timeout,
                             core::CancellationToken token);

 private:
  std::mutex mu_;
  std::int64_t count_ = 0;
  std::optional<core::Completion<>> waiter_;
};

}  // namespace lumora::razer
