/*
 * Sorts failed writes into retry or drop, and carries out the retry.
 */
#include "engine/core/links/failed_write.h"

#include "engine/base/runtime/delay.h"
#include "engine/core/model/argument_error.h"

namespace lumora::core {

bool FailedWrite::ShouldRequeue(std::exception_ptr error) {
  // Every failure but a cancellation is worth another attempt.
  return !IsCancellation(error);
}

Task<bool> FailedWrite::RequeueAsync(std::exception_ptr error, std::function<void()> put_back,
                                     std::function<void()> signal, IClock& clock,
                                     CancellationToken cancellation) {
  // Checked before the error is looked at, so a missing function is reported even for a
  // cancellation.
  if (!put_back) throw ArgumentNullError("putBack");
  if (!signal) throw ArgumentNullError("signal");
  if (!ShouldRequeue(error)) co_return false;
  // Done before the pause, so a cancelled wait leaves the write in the queue, merely unsignalled.
  put_back();
  co_await Delay(clock, kRequeueDelay, cancellation);
  signal();
  co_return true;
}

}  // namespace lumora::core
