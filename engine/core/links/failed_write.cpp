#include "engine/core/links/failed_write.h"

#include "engine/core/model/argument_error.h"
#include "engine/base/runtime/delay.h"

namespace lumora::core {

bool FailedWrite::ShouldRequeue(std::exception_ptr error) {
  if (!error) return true;
  try {
    std::rethrow_exception(error);
  } catch (const OperationCanceled&) {
    return false;
  } catch (...) {
    // Every other failure is worth another attempt.
    return true;
  }
}

Task<bool> FailedWrite::RequeueAsync(std::exception_ptr error, std::function<void()> put_back,
                                     std::function<void()> signal, IClock& clock,
                                     CancellationToken cancellation) {
  if (!put_back) throw ArgumentNullError("putBack");
  if (!signal) throw ArgumentNullError("signal");
  if (!ShouldRequeue(error)) co_return false;
  put_back();
  co_await Delay(clock, kRequeueDelay, cancellation);
  signal();
  co_return true;
}

}  // namespace lumora::core
