/*
 * Answers whether the last power change left the device in an expected state: at once from the
 * kept outcome while nothing is pending, else through one completion that waiting callers share
 * until `Complete` settles it.
 */
#include "engine/lights/kit/power_delivery.h"

namespace lumora::lights::kit {

core::Task<bool> PowerDelivery::Answer(bool answer) { co_return answer; }

core::Task<bool> PowerDelivery::Wait(core::Completion<std::optional<bool>> waiter, bool expected_on,
                                     core::CancellationToken token) {
  const std::optional<bool> outcome = co_await waiter.Wait(token);
  // An outcome of none gives false for either expected state.
  co_return outcome.has_value() && *outcome == expected_on;
}

core::Task<bool> PowerDelivery::ConfirmAsync(bool expected_on, core::CancellationToken token) {
  // Decided now, under the caller's lock; only the waiting happens in the task.
  if (!pending_) return Answer(last_outcome_.has_value() && *last_outcome_ == expected_on);
  if (!waiter_) waiter_.emplace();
  return Wait(*waiter_, expected_on, std::move(token));
}

void PowerDelivery::Complete(std::optional<bool> outcome) {
  pending_ = false;
  last_outcome_ = outcome;
  if (waiter_) {
    waiter_->TrySetResult(outcome);
    // Dropped once settled, so callers of the next pending change wait on a fresh completion.
    waiter_.reset();
  }
}

}  // namespace lumora::lights::kit
