// Cancellable delay on the injectable clock.
#pragma once

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

// Completes after `d` on `clock`; throws OperationCanceled when `token` is cancelled first.
// kInfinite waits for cancellation only. The waiter resumes on its own executor, by posting.
Task<void> Delay(IClock& clock, Duration d, CancellationToken token = {});

// Like Delay but answers false instead of throwing when cancelled.
Task<bool> TryDelay(IClock& clock, Duration d, CancellationToken token = {});

}  // namespace lumora::core
