// The rule by which a driver's send loop puts a failed write back into its queue: anything but a
// cancellation is retried, after a short pause so that a failing link is not hammered.
#pragma once

#include <exception>
#include <functional>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

struct FailedWrite {
  static constexpr Duration kRequeueDelay = std::chrono::milliseconds(250);

  // False for a cancellation (OperationCanceled), true for every other failure.
  static bool ShouldRequeue(std::exception_ptr error);

  // For a cancellation answers false and puts nothing back. Otherwise calls `put_back`, waits
  // 250 ms on `clock` (cancellation throws OperationCanceled), calls `signal` once to wake the
  // send loop and answers true. Missing functions are argument errors naming "putBack" and
  // "signal".
  static Task<bool> RequeueAsync(std::exception_ptr error, std::function<void()> put_back,
                                 std::function<void()> signal, IClock& clock,
                                 CancellationToken cancellation);
};

}  // namespace lumora::core
